#pragma once
// Small processing parts of the plug-in's block chain: the alignment delay line, the over
// indicator, the loudness matcher ("Tovra Lite"), the display-listen band-pass and the learn phases.
//
// Real-time contract: Create and LoudnessMatcher::Create allocate (set-up thread, under the
// plug-in mutex); everything else allocates nothing and is safe on the audio thread.

#include <cstdint>
#include <memory>

#include "dsp/common/ZeroedArray.h"

// A delay of `length` samples in a ring of fixed capacity. Length 0 passes samples through.
class SampleDelayLine {
 public:
  static constexpr int kCapacity = 32768;

  void Create(int capacity = kCapacity);
  // length is limited to 0 .. capacity. A change of length restarts the ring: position 0 and a
  // cleared buffer, so a shorter ring can never be read or written past its end, and the first
  // samples out after the change are silence, not a splice of old material.
  void SetLength(int length);
  void Clear();
  double Process(double x) {
    if (length_ <= 0) return x;
    const double y = buffer_[position_];
    buffer_[position_] = x;
    if (++position_ >= length_) position_ = 0;
    return y;
  }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  int Position() const { return position_; }

 private:
  vorn::dsp::ZeroedArray buffer_;
  int capacity_ = 0;
  int length_ = 0;
  int position_ = 0;
};

// The red "over" lamp of a main meter: lit at once when the meter's level passes full scale, held
// for holdLength samples, then released.
struct OverIndicator {
  enum State { kIdle = 0, kHolding = 1, kReleasing = 4 };
  double attack = 0.0;   // 0: instant
  double release = 0.0;  // 10^(-1 / (0.1 * rate))
  int holdLength = 0;    // floor(3 * rate) samples
  int holdCounter = 0;
  double value = 0.0;
  int state = kIdle;

  // Sets the coefficients and the hold length for a rate; the state is kept.
  void Configure(double sampleRate);
  void ClearState() {
    value = 0.0;
    holdCounter = 0;
    state = kIdle;
  }
  // One sample; over: the meter's level times its offset factor is above 1.
  void Step(bool over) {
    const double t = over ? 1.0 : 0.0;
    if (t > value) {
      value = t + (value - t) * attack;
      holdCounter = 0;
      state = kHolding;
      return;
    }
    if (state == kHolding) {
      // holdLength samples held after the one that lit the lamp; the next one starts the release.
      if (holdCounter < holdLength) {
        ++holdCounter;
        return;
      }
      state = kReleasing;
    }
    if (state == kReleasing) value = t + (value - t) * release;
  }
  // n samples, exactly as n calls of Step with over = levels[i] * offsetFactor > 1.
  void StepLevels(const double* levels, int n, double offsetFactor);
};

// Matches the output loudness to the input's: both powers are smoothed (0.6 s fast, 3 s slow) and
// the output is scaled by their level difference, limited to +-12 dB.
class LoudnessMatcher {
 public:
  static constexpr int kDelayCapacity = SampleDelayLine::kCapacity;
  static constexpr double kLevelFactor = 8.656170245333781;  // 6 / ln 2: 6 dB per doubling

  void Create() { delay_.Create(kDelayCapacity); }
  // mode 0 off, 1 fast, 2 slow; delay: the plug-in latency, by which the input power is delayed
  // (limited to the capacity). The smoothed powers restart from 0; the delay restarts only when its
  // length changes.
  void Setup(int mode, int delay, double sampleRate);
  // The gain for one sample pair.
  double Process(double in0, double in1, double out0, double out1);

  int Mode() const { return mode_; }
  double Coefficient() const { return inAttack_; }
  const SampleDelayLine& Delay() const { return delay_; }
  double levelFactor = kLevelFactor;

 private:
  int mode_ = 0;
  double inAttack_ = 0.0, inRelease_ = 0.0, inPower_ = 0.0;
  double outAttack_ = 0.0, outRelease_ = 0.0, outPower_ = 0.0;
  SampleDelayLine delay_;
};

// Two cascaded second-order band-pass sections per channel, switched into the output while the user
// listens to a region of the analyser display.
struct DisplayListenFilter {
  struct Section {
    double w1 = 0.0, w2 = 0.0;
    double a1 = 0.0, a2 = 0.0, b = 0.0;
    double g = 1.0;
  };
  Section section[2][2];  // [channel][stage]

  void ClearStates();
  // Every section := the default band-pass around 1 kHz for the rate, gain 1; states cleared.
  void SetDefault(double sampleRate);
  // All four sections always share their coefficients, so two paths whose states are equal bit for bit
  // give equal output for equal input.
  bool PathStatesEqual() const;
  void CopyPathState(int to, int from);
};

// One phase of the learn run, counted down by the audio thread.
struct LearnPhase {
  int length = 0;  // samples
  int remaining = 0;
  bool done = true;
  bool started = false;
};

// The quadratic fade-in at the start of a threshold recording.
struct RecordingFadeIn {
  int length = 0;  // floor(0.1 * rate)
  int position = 0;
  double exponent = 2.0;
  double floor = 0.0;
};
