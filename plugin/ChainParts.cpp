#include "plugin/ChainParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SampleDelayLine::Create(int capacity) {
  capacity_ = std::max(0, capacity);
  // Zeros that are not written: a line uses the part its length needs, and Clear only clears that.
  buffer_ = vorn::dsp::MakeZeroedArray(static_cast<size_t>(capacity_));
  length_ = 0;
  position_ = 0;
}

void SampleDelayLine::SetLength(int length) {
  length = std::clamp(length, 0, capacity_);
  if (length == length_) return;
  length_ = length;
  Clear();
}

void SampleDelayLine::Clear() {
  position_ = 0;
  // Process never reads past the length, and a new length clears again.
  if (buffer_) std::fill_n(buffer_.get(), length_, 0.0);
}

void OverIndicator::Configure(double sampleRate) {
  attack = 0.0;  // instant; written out rather than as 10^(-1 / (0 * rate))
  release = std::pow(10.0, -1.0 / (0.1 * sampleRate));
  holdLength = static_cast<int>(std::floor(3.0 * sampleRate));
}

void OverIndicator::StepLevels(const double* levels, int n, double offsetFactor) {
  OverIndicator o = *this;  // the state in registers for the block
  for (int i = 0; i < n; ++i) o.Step(levels[i] * offsetFactor > 1.0);
  *this = o;
}

void LoudnessMatcher::Setup(int mode, int delay, double sampleRate) {
  mode_ = mode;
  const double seconds = mode == 2 ? 3.0 : 0.6;
  const double c = std::pow(10.0, -1.0 / (seconds * sampleRate));
  inAttack_ = inRelease_ = outAttack_ = outRelease_ = c;
  inPower_ = outPower_ = 0.0;
  delay_.SetLength(std::min(delay, delay_.Capacity()));
}

double LoudnessMatcher::Process(double in0, double in1, double out0, double out1) {
  if (mode_ == 0) return 1.0;
  double pin = in0 * in0 + in1 * in1;
  if (delay_.Length() != 0) pin = delay_.Process(pin);
  const double pout = out0 * out0 + out1 * out1;
  inPower_ = pin + (inPower_ - pin) * (pin > inPower_ ? inAttack_ : inRelease_);
  outPower_ = pout + (outPower_ - pout) * (pout > outPower_ ? outAttack_ : outRelease_);
  // ln sqrt(ein) - ln sqrt(eout) as one log per sample: 0/0 is not a number (gain 0), x/0 gives +inf
  // and 0/x -inf, both clamped below, exactly as the difference of the two logs would.
  double d = levelFactor * 0.5 * std::log(inPower_ / outPower_);
  if (std::isnan(d)) return 0.0;
  d = std::clamp(d, -12.0, 12.0);
  return std::exp(d * 0.11512925464970228);
}

void DisplayListenFilter::ClearStates() {
  for (auto& channel : section)
    for (Section& s : channel) s.w1 = s.w2 = 0.0;
}

void DisplayListenFilter::SetDefault(double sampleRate) {
  const double m = 1.0 / std::tan(3141.592653589793 / sampleRate);
  const double d = 0.5005;
  const double o = (m + d) * m + 1.0;
  for (auto& channel : section)
    for (Section& s : channel) {
      s.w1 = s.w2 = 0.0;
      s.a1 = 2.0 * (1.0 - m * m) / o;
      s.a2 = ((m - d) * m + 1.0) / o;
      s.b = d * m / o;
      s.g = 1.0;
    }
}

bool DisplayListenFilter::PathStatesEqual() const {
  const double p0[4] = {section[0][0].w1, section[0][0].w2, section[0][1].w1, section[0][1].w2};
  const double p1[4] = {section[1][0].w1, section[1][0].w2, section[1][1].w1, section[1][1].w2};
  return std::memcmp(p0, p1, sizeof p0) == 0;
}

void DisplayListenFilter::CopyPathState(int to, int from) {
  for (int k = 0; k < 2; ++k) {
    section[to][k].w1 = section[from][k].w1;
    section[to][k].w2 = section[from][k].w2;
  }
}
