#pragma once
// The small signal pieces of the plug-in's block chain: alignment delay lines, the over indicators of
// the main meters, the loudness matcher ("Tovra Lite"), the display-listen band-pass, the recording
// fade-in, the editor tick and the learn countdown.
//
// Real-time contract: constructors allocate (a delay line its whole capacity at once); every other
// call allocates nothing, takes no lock and is safe on the audio thread. Set-up calls (SetLength,
// Setup, Configure, Design) belong to the owner's set-up or parameter handling, under the plug-in
// mutex, never concurrently with processing.

#include <cstdint>
#include <memory>

// A fixed-capacity delay: writing a sample returns the one written `length` samples earlier. Length 0
// passes samples through. A change of length starts over from a cleared buffer at position 0, so a
// shorter line never reads or writes beyond its new end and a longer one never plays stale samples.
class SampleDelayLine {
 public:
  static constexpr int kCapacity = 32768;

  SampleDelayLine();
  SampleDelayLine(const SampleDelayLine&) = delete;
  SampleDelayLine& operator=(const SampleDelayLine&) = delete;

  // Lengths are held within 0..kCapacity.
  void SetLength(int length);
  int GetLength() const { return length_; }
  int GetPosition() const { return position_; }
  void Clear();

  double Process(double x) {
    if (length_ == 0) return x;
    const double y = buffer_[position_];
    buffer_[position_] = x;
    if (++position_ >= length_) position_ = 0;
    return y;
  }

 private:
  std::unique_ptr<double[]> buffer_;
  int length_ = 0;
  int position_ = 0;
};

// Clip light of a main meter: rises at once when the meter's level passes full scale, holds for a few
// seconds, then falls off. The editor reads `value` without a lock.
struct OverIndicator {
  enum State : int32_t { kIdle = 0, kHolding = 1, kReleasing = 4 };
  double attack = 0.0;   // 0: instant
  double release = 0.0;  // per sample
  int holdLength = 0;    // samples
  int holdCounter = 0;
  double value = 0.0;
  int32_t state = kIdle;

  // Coefficients and hold length for a rate; the state stays.
  void Configure(double sampleRate);
  void Clear() {
    value = 0.0;
    holdCounter = 0;
    state = kIdle;
  }
  // One sample: `level` is the meter's current level times its level offset factor.
  void Update(double level);
};

// "Tovra Lite": a gain that brings the processed signal's loudness back to the (latency-aligned)
// input's, within +-12 dB, counted at 6 dB per doubling of the smoothed powers.
class LoudnessMatcher {
 public:
  static constexpr int kDelayCapacity = 32768;
  static constexpr double kLevelFactor = 8.656170245333781;  // 6 / ln 2

  LoudnessMatcher();
  LoudnessMatcher(const LoudnessMatcher&) = delete;
  LoudnessMatcher& operator=(const LoudnessMatcher&) = delete;

  // mode 0 off, 1 fast (0.6 s), 2 slow (3 s); any other mode counts as off. The input power is delayed
  // by `delay` samples (0..capacity); a changed delay starts from a cleared line.
  void Setup(int mode, int delay, double sampleRate);
  // The gain for one sample pair. When both smoothed powers are zero the level difference is not a
  // number and the gain is 0.
  double Process(double in0, double in1, double out0, double out1);

  int GetMode() const { return mode_; }
  int GetDelay() const { return delayLength_; }
  double GetInputPower() const { return inputPower_; }
  double GetOutputPower() const { return outputPower_; }
  double GetCoefficient() const { return inputAttack_; }

 private:
  int mode_ = 0;
  double inputAttack_ = 0.0, inputRelease_ = 0.0, inputPower_ = 0.0;
  double outputAttack_ = 0.0, outputRelease_ = 0.0, outputPower_ = 0.0;
  std::unique_ptr<double[]> delay_;
  int delayLength_ = 0;
  int delayPosition_ = 0;
};

// The band-pass a gesture on an empty part of the display switches into the output so the user hears
// the region around the cursor: per channel two cascaded sections b (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2).
class DisplayListenFilter {
 public:
  struct Section {
    double w1 = 0.0, w2 = 0.0;
    double a1 = 0.0, a2 = 0.0, b = 0.0, g = 1.0;
  };

  // The same coefficients into all four sections; states stay.
  void SetCoefficients(double a1, double a2, double b, double g);
  // The default band-pass at 1000 Hz for a rate (bandwidth 1 / 0.5005).
  void SetDefault(double sampleRate);
  void ClearStates();
  // Path 0 or 1, one sample.
  double ProcessSample(int path, double x) {
    Section& s1 = sections_[path][0];
    Section& s2 = sections_[path][1];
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
  const Section& GetSection(int path, int i) const { return sections_[path][i]; }

 private:
  Section sections_[2][2];
};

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

// Quadratic fade-in over the first 0.1 s of a threshold recording.
struct RecordingFadeIn {
  int length = 0;  // floor(0.1 * rate)
  int position = 0;
  double exponent = 2.0;
  double floorValue = 0.0;

  void Configure(double sampleRate) {
    length = int(0.1 * sampleRate);
    position = 0;
    exponent = 2.0;
    floorValue = 0.0;
  }
  // The factor for the next sample; fractions in double, so the fade is a curve, not a step.
  double Next();
};

// The audio thread raises the editor's new-data flag once per period (1/60 s) of processed audio;
// what is left over carries into the next block, so blocks of any size keep the rate.
struct EditorTick {
  int period = 735;
  int counter = 0;

  void Configure(double sampleRate) {
    period = TickPeriodFor(sampleRate);
    counter = 0;
  }
  // True when the period was reached within these n samples.
  bool Advance(int n);
  static int TickPeriodFor(double sampleRate);
};

// The two 5-second phases of a learn run. Advance reports what the learn-progress controls and the
// editor should see; the owner hands the values on.
class LearnCountdown {
 public:
  struct Phase {
    int length = 0;
    int remaining = 0;
    bool done = true;
    bool started = false;
  };
  struct Events {
    double controlValue = -1.0;  // < 0: no change for the learn-progress controls
    bool phase1Done = false;
    bool learnDone = false;
  };

  static int PhaseLengthFor(double sampleRate);
  // A phase whose length changes ends (remaining 0, done); an unchanged one keeps counting.
  void SetLength(double sampleRate);
  // Starts phase 1 from its full length with phase 2 done (the learn command does this).
  void Start();
  // Ends both phases (a learn run the user cancels).
  void Stop();
  // One block of n samples while the learn run is in progress.
  Events Advance(int n);

  Phase phase[2];
};
