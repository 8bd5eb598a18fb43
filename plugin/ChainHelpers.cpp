/*
 * Small helpers for the plug-in chain: a listen band-pass designed around a display cursor, a
 * squared fade-in over 0.1 s of recording, rate-to-sample conversions for the tick and the learn
 * phases, and a two-phase learn sequencer. The learn functions share one two-element LearnPhase
 * array. StartLearnPhases arms phase 0, and AdvanceLearnPhases counts both phases down per block
 * and arms phase 1 when phase 0 ends. SetLearnPhaseLengths or StopLearnPhases end them.
 */
#include "plugin/ChainHelpers.h"

#include <algorithm>
#include <cmath>

void SetDisplayListenCoefficients(DisplayListenFilter& filter, double a1, double a2, double b, double g) {
  // The same four coefficients go into every section of every path.
  for (auto& path : filter.section)
    for (DisplayListenFilter::Section& s : path) {
      s.a1 = a1;
      s.a2 = a2;
      s.b = b;
      s.g = g;
    }
}

DisplayListenDesign DesignDisplayListenBand(double cursorHz, double cursorDb, double sampleRate) {
  DisplayListenDesign d;
  double x = 0.0;
  // The clamp value equals 30 times the scale factor, so x is continuous at ±30 dB. A NaN fails
  // cursorDb == cursorDb and keeps x at 0.
  if (cursorDb < -30.0)
    x = -3.453877639491;
  else if (cursorDb > 30.0)
    x = 3.453877639491;
  else if (cursorDb == cursorDb)
    x = cursorDb * 0.1151292546497;
  // Examples: 0 dB gives q = 0.7 and +20 dB gives q ≈ 7. The clamps bound q between about 0.022
  // and 22.1.
  d.q = 0.7 * std::exp(x);

  double fc = cursorHz;
  // Written as a negated >= so that a NaN frequency is also moved to 50 Hz.
  if (!(fc >= 50.0)) fc = 50.0;
  if (fc > 20000.0) fc = 20000.0;
  // At fs / 2 the prewarped map gives m = 0 and beyond it m < 0: the band-pass turns unstable. The
  // 20 kHz ceiling keeps away from that only above 40 kHz.
  const double nyquistGuard = 0.45 * sampleRate;
  // Example: at 44.1 kHz the guard is 19845 Hz, so a 20 kHz cursor is lowered to it.
  if (fc > nyquistGuard) fc = nyquistGuard;

  const double half = 0.5 / d.q;
  // h is the band's half-width in decades. For q = 0.7 it is about 0.319, so a 1 kHz centre gives
  // edges near 479 Hz and 2087 Hz before the 20 Hz and 22 kHz clamps.
  const double h = std::log(std::sqrt(half * half + 1.0) + half) * 2.8853900817779268 / 6.0;
  const double lf = std::log10(fc);
  d.centre = fc;
  d.lower = std::max(std::pow(10.0, lf - h), 20.0);
  d.upper = std::min(std::pow(10.0, lf + h), 22000.0);

  const double k = (1.0 / d.q) * 0.999 + 0.001;
  // Example: fc = fs / 4 gives m = 1. With q = 0.7 (k ≈ 1.428) this yields a1 = 0, a2 ≈ 0.167 and
  // b ≈ 0.417.
  const double m = 1.0 / std::tan(M_PI * fc / sampleRate);
  const double a0 = (k + m) * m + 1.0;
  d.a1 = 2.0 * (1.0 - m * m) / a0;
  d.a2 = ((m - k) * m + 1.0) / a0;
  d.b = k * m / a0;
  d.g = 1.0;
  return d;
}

void ConfigureFadeIn(RecordingFadeIn& fade, double sampleRate) {
  // Truncated to whole samples: 4800 at 48 kHz.
  fade.length = int(0.1 * sampleRate);
  fade.position = 0;
  fade.exponent = 2.0;
  fade.floor = 0.0;
}

double NextFadeInFactor(RecordingFadeIn& fade) {
  // Past the end the factor stays 1. A length of 0 also lands here, so it never divides by zero.
  if (fade.position >= fade.length) return 1.0;
  ++fade.position;
  // Position is counted before dividing, so at 48 kHz the first factor is (1/4800)^2 and the last
  // is exactly 1.
  return std::max(std::pow(double(fade.position) / double(fade.length), fade.exponent), fade.floor);
}

// At 48 kHz this gives 800 samples, and the 5000 ms below gives 240000.
int TickPeriodFor(double sampleRate) { return int(16.666666666666668 * 0.001 * sampleRate); }

int LearnPhaseLengthFor(double sampleRate) { return int(5000.0 * 0.001 * sampleRate); }

void SetLearnPhaseLengths(LearnPhase (&phase)[2], double sampleRate) {
  const int length = LearnPhaseLengthFor(sampleRate);
  for (LearnPhase& p : phase) {
    // A phase whose length is unchanged keeps running; a changed length stops it, so a rate change
    // cancels a learn in progress.
    if (p.length == length) continue;
    p.length = length;
    p.remaining = 0;
    p.done = true;
    p.started = false;
  }
}

void StartLearnPhases(LearnPhase (&phase)[2]) {
  phase[0].remaining = phase[0].length;
  phase[0].done = false;
  // Phase 1 stays idle until phase 0 ends and arms it.
  phase[1].remaining = 0;
  phase[1].done = true;
  phase[1].started = false;
}

void StopLearnPhases(LearnPhase (&phase)[2]) {
  for (LearnPhase& p : phase) {
    p.remaining = 0;
    p.done = true;
    p.started = false;
  }
}

LearnEvents AdvanceLearnPhases(LearnPhase (&phase)[2], int n) {
  LearnEvents e;
  // In double: with integers "remaining / length < 0.5" would hold from the first block on.
  auto pastHalf = [](const LearnPhase& p) { return p.length > 0 && double(p.remaining) / double(p.length) < 0.5; };
  LearnPhase& p1 = phase[0];
  if (!p1.done) {
    p1.remaining -= n;
    p1.started = true;
    if (p1.remaining <= 0) {
      p1.remaining = 0;
      p1.done = true;
      p1.started = false;
      // Phase 1 starts at its full length, and the same call goes on to subtract n from it below.
      phase[1].remaining = phase[1].length;
      phase[1].done = false;
      // Progress values: 0.4 through phase 0's second half, 0.6 at its end, 0.8 through phase 1's
      // second half and 1.0 when done. A later value in the same call overwrites an earlier one.
      e.controlValue = 0.6;
      e.phase1Done = true;
    } else if (pastHalf(p1)) {
      e.controlValue = 0.4;
    }
  }
  LearnPhase& p2 = phase[1];
  if (!p2.done) {
    p2.remaining -= n;
    p2.started = true;
    if (p2.remaining <= 0) {
      p2.remaining = 0;
      p2.done = true;
      p2.started = false;
      e.controlValue = 1.0;
      e.learnDone = true;
    } else if (pastHalf(p2)) {
      e.controlValue = 0.8;
    }
  }
  return e;
}
