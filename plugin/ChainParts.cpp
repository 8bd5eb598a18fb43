#include "plugin/ChainParts.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDbToAmp = 0.11512925464970228;

// 10^(-1 / (t * rate)): the factor by which the distance to a target shrinks per sample so that it
// falls to a tenth in t seconds; t = 0 is instant.
double TimeConstantCoefficient(double seconds, double sampleRate) {
  const double steps = seconds * sampleRate;
  if (!(steps > 0.0)) return 0.0;
  return std::pow(10.0, -1.0 / steps);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

SampleDelayLine::SampleDelayLine() : buffer_(new double[kCapacity]()) {}

void SampleDelayLine::SetLength(int length) {
  length = std::clamp(length, 0, kCapacity);
  if (length == length_) return;
  length_ = length;
  Clear();
}

void SampleDelayLine::Clear() {
  std::fill(buffer_.get(), buffer_.get() + kCapacity, 0.0);
  position_ = 0;
}

// ---------------------------------------------------------------------------------------------------

void OverIndicator::Configure(double sampleRate) {
  attack = TimeConstantCoefficient(0.0, sampleRate);
  release = TimeConstantCoefficient(0.1, sampleRate);
  holdLength = int(3.0 * sampleRate);
}

void OverIndicator::Update(double level) {
  const double t = level > 1.0 ? 1.0 : 0.0;
  if (t > value) {
    value = t + (value - t) * attack;
    holdCounter = 0;
    state = kHolding;
    return;
  }
  if (state == kHolding) {
    if (holdCounter < holdLength) {
      ++holdCounter;
      return;
    }
    state = kReleasing;
  }
  if (state == kReleasing) {
    value = t + (value - t) * release;
    if (value < 1e-15) value = 0.0;  // the light is off long before; keep the value out of the denormals
  }
}

// ---------------------------------------------------------------------------------------------------

LoudnessMatcher::LoudnessMatcher() : delay_(new double[kDelayCapacity]()) {}

void LoudnessMatcher::Setup(int mode, int delay, double sampleRate) {
  mode_ = (mode == 1 || mode == 2) ? mode : 0;
  const double seconds = mode_ == 2 ? 3.0 : 0.6;
  const double c = TimeConstantCoefficient(seconds, sampleRate);
  inputAttack_ = inputRelease_ = outputAttack_ = outputRelease_ = c;
  delay = std::clamp(delay, 0, kDelayCapacity);
  if (delay != delayLength_) {
    delayLength_ = delay;
    delayPosition_ = 0;
    std::fill(delay_.get(), delay_.get() + kDelayCapacity, 0.0);
  }
}

double LoudnessMatcher::Process(double in0, double in1, double out0, double out1) {
  if (mode_ == 0) return 1.0;
  double pin = in0 * in0 + in1 * in1;
  if (delayLength_ != 0) {
    const double delayed = delay_[delayPosition_];
    delay_[delayPosition_] = pin;
    if (++delayPosition_ >= delayLength_) delayPosition_ = 0;
    pin = delayed;
  }
  const double pout = out0 * out0 + out1 * out1;
  inputPower_ = pin + (inputPower_ - pin) * (pin > inputPower_ ? inputAttack_ : inputRelease_);
  outputPower_ = pout + (outputPower_ - pout) * (pout > outputPower_ ? outputAttack_ : outputRelease_);
  // ln sqrt(ein) - ln sqrt(eout) as one log: 0/0 is not a number (gain 0), x/0 is +inf and 0/x gives
  // -inf, both clamped, exactly as the difference of two logs would be.
  double d = kLevelFactor * 0.5 * std::log(inputPower_ / outputPower_);
  if (std::isnan(d)) return 0.0;
  d = std::clamp(d, -12.0, 12.0);
  return std::exp(d * kDbToAmp);
}

// ---------------------------------------------------------------------------------------------------

void DisplayListenFilter::SetCoefficients(double a1, double a2, double b, double g) {
  for (auto& path : sections_)
    for (Section& s : path) {
      s.a1 = a1;
      s.a2 = a2;
      s.b = b;
      s.g = g;
    }
}

void DisplayListenFilter::SetDefault(double sampleRate) {
  const double m = 1.0 / std::tan(3141.592653589793 / sampleRate);
  const double d = 0.5005;
  const double o = (m + d) * m + 1.0;
  SetCoefficients(2.0 * (1.0 - m * m) / o, ((m - d) * m + 1.0) / o, d * m / o, 1.0);
}

void DisplayListenFilter::ClearStates() {
  for (auto& path : sections_)
    for (Section& s : path) s.w1 = s.w2 = 0.0;
}

DisplayListenDesign DesignDisplayListenBand(double cursorHz, double cursorDb, double sampleRate) {
  DisplayListenDesign d;
  double x = 0.0;
  if (cursorDb < -30.0)
    x = -3.453877639491;
  else if (cursorDb > 30.0)
    x = 3.453877639491;
  else if (cursorDb == cursorDb)
    x = cursorDb * 0.1151292546497;
  d.q = 0.7 * std::exp(x);

  double fc = cursorHz;
  if (!(fc >= 50.0)) fc = 50.0;
  if (fc > 20000.0) fc = 20000.0;
  // Above 0.45 fs the prewarped map folds over (m <= 0 at fs / 2) and the band-pass turns unstable.
  const double nyquistGuard = 0.45 * sampleRate;
  if (fc > nyquistGuard) fc = nyquistGuard;

  const double half = 0.5 / d.q;
  const double h = std::log(std::sqrt(half * half + 1.0) + half) * 2.8853900817779268 / 6.0;
  const double lf = std::log10(fc);
  d.centre = fc;
  d.lower = std::max(std::pow(10.0, lf - h), 20.0);
  d.upper = std::min(std::pow(10.0, lf + h), 22000.0);

  const double k = (1.0 / d.q) * 0.999 + 0.001;
  const double m = 1.0 / std::tan(M_PI * fc / sampleRate);
  const double a0 = (k + m) * m + 1.0;
  d.a1 = 2.0 * (1.0 - m * m) / a0;
  d.a2 = ((m - k) * m + 1.0) / a0;
  d.b = k * m / a0;
  d.g = 1.0;
  return d;
}

// ---------------------------------------------------------------------------------------------------

double RecordingFadeIn::Next() {
  if (position >= length) return 1.0;
  ++position;
  return std::max(std::pow(double(position) / double(length), exponent), floorValue);
}

// ---------------------------------------------------------------------------------------------------

int EditorTick::TickPeriodFor(double sampleRate) { return int(16.666666666666668 * 0.001 * sampleRate); }

bool EditorTick::Advance(int n) {
  counter += n;
  if (period <= 0 || counter < period) return false;
  counter %= period;
  return true;
}

// ---------------------------------------------------------------------------------------------------

int LearnCountdown::PhaseLengthFor(double sampleRate) { return int(5000.0 * 0.001 * sampleRate); }

void LearnCountdown::SetLength(double sampleRate) {
  const int length = PhaseLengthFor(sampleRate);
  for (Phase& p : phase) {
    if (p.length == length) continue;
    p.length = length;
    p.remaining = 0;
    p.done = true;
    p.started = false;
  }
}

void LearnCountdown::Start() {
  phase[0].remaining = phase[0].length;
  phase[0].done = false;
  phase[1].remaining = 0;
  phase[1].done = true;
  phase[1].started = false;
}

void LearnCountdown::Stop() {
  for (Phase& p : phase) {
    p.remaining = 0;
    p.done = true;
    p.started = false;
  }
}

LearnCountdown::Events LearnCountdown::Advance(int n) {
  Events e;
  // Fractions in double: with integers "remaining / length < 0.5" would hold from the first block on.
  auto half = [](const Phase& p) { return p.length > 0 && double(p.remaining) / double(p.length) < 0.5; };
  Phase& p1 = phase[0];
  if (!p1.done) {
    p1.remaining -= n;
    p1.started = true;
    if (p1.remaining <= 0) {
      p1.remaining = 0;
      p1.done = true;
      p1.started = false;
      phase[1].remaining = phase[1].length;
      phase[1].done = false;
      e.controlValue = 0.6;
      e.phase1Done = true;
    } else if (half(p1)) {
      e.controlValue = 0.4;
    }
  }
  Phase& p2 = phase[1];
  if (!p2.done) {
    p2.remaining -= n;
    p2.started = true;
    if (p2.remaining <= 0) {
      p2.remaining = 0;
      p2.done = true;
      p2.started = false;
      e.controlValue = 1.0;
      e.learnDone = true;
    } else if (half(p2)) {
      e.controlValue = 0.8;
    }
  }
  return e;
}
