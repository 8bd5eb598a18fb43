#pragma once
// One meter channel: turns a stream of sample pairs into one level (peak, RMS, K-weighted loudness
// or VU ballistics), followed by an attack/hold/release envelope and a running maximum.
//
// Real-time contract: Init allocates (window and look-ahead buffers) and belongs to the set-up
// thread, under the plug-in mutex. Process and Reset allocate nothing and are audio-thread safe.
// The editor reads GetLevel, GetMaximum and GetLevelOffsetFactor from any thread without a lock;
// they are atomics, so a reader sees either the old or the new value, never a torn one.
//
// Levels are linear amplitudes (1.0 = full scale). The level offset factor is for the readers: the
// detector never applies it itself.

#include <atomic>
#include <vector>

namespace vorn::dsp {

enum DetectorMode : int {
  kDetectorRmsSum = 0,       // RMS of a^2 + b^2
  kDetectorRmsMean = 1,      // RMS of (a^2 + b^2) / 2
  kDetectorLoudnessM = 2,    // K-weighted mean square, window chosen by the caller ("EBU ML")
  kDetectorLoudnessS = 3,    // K-weighted mean square, window chosen by the caller ("EBU SL")
  kDetectorVu = 4,
  kDetectorPeak = 6,
};

// Sliding mean square of a^2 + b^2 over N samples with a running sum. A new value is published every
// hop, a hop being reached when the hop counter exceeds (1 - overlap) * N.
class CMeanSquareWindow {
public:
  // Allocates; clears everything. lengthInSamples is at least 1.
  void Configure(int lengthInSamples, double windowSeconds, double overlap, bool halving);
  void Clear();

  // 1 when a new mean square became available with a full window, else 0.
  int AddSample(double a, double b);

  double Current() const { return current_; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  int Length() const { return length_; }
  bool NewResult() const { return newResult_; }

private:
  std::vector<double> buffer_{0.0};
  int length_ = 1;
  double windowSeconds_ = 0.4;
  double overlap_ = 0.75;
  double hopThreshold_ = 0.25;
  double sum_ = 0.0;
  // Sum of the values written since the position last wrapped. At the wrap the window holds exactly
  // these values, so the running sum restarts from it and rounding drift cannot build up over hours.
  double freshSum_ = 0.0;
  int position_ = 0;
  int hopCounter_ = 0;
  bool filled_ = false;
  bool halving_ = false;
  double current_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  bool newResult_ = false;
};

class CLevelDetector {
public:
  CLevelDetector();

  // Times in seconds except lookAheadMs. Keeps the envelope, the running maximum and the outputs;
  // clears the window, the VU stages, the K-weighting states and the look-ahead lines.
  void Init(double windowTime, double attackTime, double holdTime, double releaseTime, double offsetDb,
            double sampleRate, int mode, double lookAheadMs);

  // One sample pair. linkMode: 0 both channels; 1 and 3 the first; 2 and 4 the second.
  void Process(double a, double b, int linkMode);
  // n sample pairs, exactly as n calls of Process; levels (n values, or null) receives the level after
  // each pair. The outputs an editor reads are published once, at the end of the block.
  void ProcessBlock(const double* a, const double* b, int n, int linkMode, double* levels);

  // Clears the envelope, maximum, outputs and every filter, window and VU state.
  void Reset();

  double GetLevel() const { return level_.load(std::memory_order_relaxed); }
  double GetMaximum() const { return maximum_.load(std::memory_order_relaxed); }
  double GetLevelOffsetFactor() const { return levelOffsetFactor_.load(std::memory_order_relaxed); }
  int GetMode() const { return mode_; }
  const CMeanSquareWindow& GetWindow() const { return window_; }

private:
  struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    double Run(double x);
    void Clear() { x1 = x2 = y1 = y2 = 0.0; }
  };
  struct KWeighting {
    Biquad shelf, highPass;
    double Run(double x);
  };
  struct DelayLine {
    std::vector<double> buffer;
    int length = 0;
    int position = 0;
    double Exchange(double x);
  };

  void ConfigureKWeighting(double sampleRate);
  void ClearStages();
  double Detect(double a, double b);
  // The attack, hold and release envelope over n detection values detect(i), with its state in
  // registers; publishes the level and the maximum at the end.
  template <class DetectFn>
  void RunEnvelope(int n, const DetectFn& detect, double* levels);

  int mode_ = 0;
  double attack_ = 0.0, release_ = 0.0;
  int holdLength_ = 0, holdCounter_ = 0;
  int envelopeState_ = 0;  // 0 rising, 1 holding, 2 releasing
  double envelope_ = 0.0, runningMaximum_ = 0.0;
  std::atomic<double> level_{0.0};
  std::atomic<double> maximum_{0.0};
  std::atomic<double> levelOffsetFactor_{1.0};

  KWeighting kWeighting_[2];
  CMeanSquareWindow window_;
  // The loudness conversion only changes when the window publishes a new mean square.
  double lastMeanSquare_ = -1.0, lastLoudnessAmp_ = 0.0;

  double vuCoefficient_ = 0.0, vuS1_ = 0.0, vuS2_ = 0.0, vuOutput_ = 0.0, vuMaxOutput_ = 0.0;
  double vuScale_ = 2.356194490192345, vuGain_ = 1.0;

  DelayLine lookAhead_[2];
};

}  // namespace vorn::dsp
