#pragma once
// What the block chain does with the small parts of ChainParts.h on the audio path, and the design
// of the display-listen band-pass: the listen filter's sections, the recording fade-in, the editor
// tick and the learn countdown.
//
// Real-time contract: nothing here allocates, locks or calls the system; all of it is safe on the
// audio thread. DesignDisplayListenBand runs once per gesture event.

#include "plugin/ChainParts.h"

// One sample through the two sections of a display-listen path (0 or 1). Both sections offset their
// input and state by 1e-24 so that silence never leaves denormals behind.
inline double ProcessDisplayListenPath(DisplayListenFilter& filter, int path, double x) {
  DisplayListenFilter::Section& s1 = filter.section[path][0];
  DisplayListenFilter::Section& s2 = filter.section[path][1];
  const double w = s1.b * (x + 1e-24) - (s1.a1 * s1.w1 + s1.a2 * s1.w2) + 1e-24;
  const double y = w - s1.w2;
  s1.w2 = s1.w1;
  s1.w1 = w;
  const double v = s2.b * (s1.g * y + 1e-24) - (s2.a1 * s2.w1 + s2.a2 * s2.w2) + 1e-24;
  const double out = s2.g * (v - s2.w2);
  s2.w2 = s2.w1;
  s2.w1 = v;
  return out;
}

// The same coefficients into all four sections; the states stay.
void SetDisplayListenCoefficients(DisplayListenFilter& filter, double a1, double a2, double b, double g);

// What a display-listen gesture designs from the cursor: the band shown on the display and the
// coefficients of DisplayListenFilter.
struct DisplayListenDesign {
  double q = 0.7;
  double centre = 1000.0, lower = 20.0, upper = 22000.0;  // Hz
  double a1 = 0.0, a2 = 0.0, b = 0.0, g = 1.0;
};
// The cursor level (dB, held within +-30) sets the width: Q = 0.7 at 0 dB, narrower upwards. The centre
// is held within 50 Hz and 20 kHz, and below 0.45 fs so that the bilinear map stays stable at low rates.
DisplayListenDesign DesignDisplayListenBand(double cursorHz, double cursorDb, double sampleRate);

// Recording fade-in: length floor(0.1 * rate), position 0, exponent 2, floor 0.
void ConfigureFadeIn(RecordingFadeIn& fade, double sampleRate);
// The factor for the next sample; the fraction is taken in double, so the fade is a curve, not a step.
double NextFadeInFactor(RecordingFadeIn& fade);

// The editor tick's period: floor(1/60 s) of samples.
int TickPeriodFor(double sampleRate);
// Learn phase length: floor(5 s) of samples.
int LearnPhaseLengthFor(double sampleRate);

// The two learn phases. A phase whose length changes ends (remaining 0, done); an unchanged one keeps
// counting.
void SetLearnPhaseLengths(LearnPhase (&phase)[2], double sampleRate);
// Phase 1 from its full length, phase 2 done (the learn command starts a run so).
void StartLearnPhases(LearnPhase (&phase)[2]);
// Both phases ended (a run the user cancels).
void StopLearnPhases(LearnPhase (&phase)[2]);

struct LearnEvents {
  double controlValue = -1.0;  // < 0: no change for the learn-progress controls
  bool phase1Done = false;
  bool learnDone = false;
};
// One block of n samples while a learn run is in progress.
LearnEvents AdvanceLearnPhases(LearnPhase (&phase)[2], int n);
