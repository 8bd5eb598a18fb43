#pragma once
// The spectral dynamics processor: the heart of the dynamic equaliser.
//
// It collects frames of N samples of a two-channel audio signal and a two-channel detection signal.
// For every frame it measures each bin's level in the detection spectrum, compares it with a flat or
// custom-shaped threshold, derives a per-bin gain (T/E)^strength where the level exceeds the threshold,
// smooths the gains over time (per-bin attack and release) and across frequency (selectivity), turns
// the gain curve into a linear-phase impulse (inverse FFT, centred, Hann-squared window) and filters
// the audio frame with it through a CPartitionedConvolver.
//
// Real-time contract:
// - SetQuality (and Init, which it calls) allocates every buffer, the convolver's queues included,
//   and must run on the set-up thread. SetCustomThreshold allocates nothing but walks every bin; it
//   runs under the owner's lock like all set-up.
// - ProcessBlock allocates nothing, takes no lock and is safe on the audio thread, from the first
//   frame after SetQuality on.
// - The latency is N + N/2 samples at the processing rate: one frame of buffering plus the centre of
//   the linear-phase impulse. GetLatency() reports exactly that; the convolver's own GetLatency()
//   (N) already stands for the frame buffering, so an owner adding the half frame itself must not add
//   the frame twice.
// - The meter, peak-level and slope readouts are atomics: an editor may read them without the lock.

#include <atomic>
#include <memory>
#include <vector>

#include "dsp/dynamics/PartitionedConvolver.h"

namespace vorn::dsp {

struct SpectralBinState {
  double attackCoefficient = 0.0;   // per frame, used while the gain falls
  double releaseCoefficient = 0.0;  // per frame, used while the gain rises
  double smoothedGain = 1.0;
  double customThresholdFactor = 1.0;
};

// Gain-reduction envelope with attack, hold and release, working on reduction amounts (1 - gain).
struct GainReductionMeter {
  enum State { kIdle = 0, kAttackHold = 1, kRelease = 4 };
  double attackCoefficient = 0.0;
  double releaseCoefficient = 0.0;
  int holdFrames = 0;
  int holdCounter = 0;
  double value = 0.0;
  int state = kIdle;
  int reductionForm = 1;

  // One frame: v is the reduction amount measured in this frame.
  void Step(double v);
};

class CSpectralDynamics {
public:
  // Quality indices after remapping.
  static constexpr int kQualityCount = 7;

  CSpectralDynamics();
  ~CSpectralDynamics();
  CSpectralDynamics(const CSpectralDynamics&) = delete;
  CSpectralDynamics& operator=(const CSpectralDynamics&) = delete;

  // Picks the frame length and level calibration for a quality index at a processing rate (with
  // kFollowRate, rates above 48 kHz move the index up so the frame keeps its duration) and
  // re-initialises. True when it re-initialised; false when rate, remapped index and factor were
  // unchanged, when the rate is not a positive number (nothing changes), or when the buffers could
  // not be built (the processor then passes nothing until a later SetQuality succeeds).
  enum class QualityLink { kFixed, kFollowRate };
  bool SetQuality(double sampleRate, int qualityIndex, int oversamplingFactor, QualityLink link);
  void FreeBuffers();

  // Threshold shape from a table of ascending frequencies (Hz) and linear levels; each bin takes the
  // level of the last entry at or below its frequency (the first entry's level below the table),
  // relative to the table's largest level. A table that is empty, holds a non-finite number or has no
  // positive level is refused: every factor becomes 1 (a flat threshold), slope and reference 0.
  void SetCustomThreshold(int count, const double* frequencies, const double* levels);

  // Exchanges `frames` samples of audio and detection with the frame buffers; output = input delayed
  // by N + N/2 and filtered. The owner passes two channels; with fewer nothing is exchanged and the
  // output is left alone, but the frame position advances (and frames are processed) as if samples
  // had come; more than two channels return at once. mix is 0..1. Does nothing before the first
  // SetQuality.
  void ProcessBlock(const double* const* audio, const double* const* detection, double* const* output,
                    int frames, int channels, double mix);
  // The owner's first `samples` samples come ahead of its signal (a converter's start-up, which holds
  // silence and the pre-ringing of the signal's first samples): the frame grid starts after them, so
  // the frames lie on the signal where they lie without them, and the samples ahead are processed as
  // the end of a frame of silence before it. Acts only before the first sample after the frames were
  // cleared (SetQuality with a new frame length, or the first one); later calls change nothing.
  void StartGridAfter(int samples);

  // Least-squares slope of the spectrum magnitudes (natural order, bins 0..h, scaled) over 200
  // log-spaced points from 100 Hz to 16 kHz, smoothed over time; dB per octave.
  double EstimateSlope(const double* magnitudes, int h, double scale);
  // Smooths a gain curve of up to N/2 + 1 bins across frequency (cutoff < 1: forward and backward low-pass of the reduction
  // amounts, rescaled to keep the deepest reduction), applies the strength and the reduction floor.
  // Returns the smallest output gain (at most 1).
  double SmoothGainCurve(const double* curve, double* out, int count, double cutoff, double q, double strength);

  // --- Settings the owner writes directly (it zeroes the peak level when it changes them). ---
  double threshold = 0.0316227766016838;  // linear; 0 for a threshold dB at or below -144
  double thresholdDb = -30.0;
  bool bypass = false;             // gains forced to 1 and the impulse left unwindowed
  double tilt = 0.0;               // dB per octave about 1 kHz
  double selectivityCutoff = 2.0;  // >= 1 disables the smoothing across frequency
  double channelLink = 0.0;        // 0..0.5
  double strength = 1.0;           // exponent of the gain law
  double maxReductionDb = -90.0;
  double maxReductionFloor = 3.16227766016838e-05;
  bool limitActive = false;
  bool slopeEstimationOn = false;
  bool customThresholdOn = false;
  // Both channels carry one signal (audio and detection alike) and the owner keeps one output: the
  // second channel is computed alone, from its own inputs, and both outputs are its result. Channel 1,
  // so that a switch from two distinct channels continues the state whose output the owner kept (a
  // frame that straddles the switch is still channel 1's); switching back hands channel 1's state to
  // channel 0. The readouts stay those of both channels: while channel 0's gains are not channel 1's
  // (after a switch from two distinct channels) it keeps being computed beside, for them alone.
  bool twinChannels = false;
  // The owner runs audio nobody hears (a host bypass), only to keep the state current: gains,
  // histories and tails move on as always, while the readouts (gain-reduction meters, peak level,
  // measured slope and its smoothing) stay where they are.
  bool holdReadouts = false;

  // Sets maximum reduction dB (clamped to -90..0), its floor and whether the limit is active.
  void SetMaximumReduction(double db);
  // Per-bin attack and release coefficients from the two settings as fractions 0..1: each bin's time
  // constant lies between a fast one (10 ms at DC to 1 ms at the top bin) and a slow one (2 s to 0.65 s).
  void SetBinTimeConstants(double attackFraction, double releaseFraction);
  // Bin states 0..N/2 of a detection channel (0 or 1); null before the first SetQuality.
  SpectralBinState* BinStates(int channel);
  const SpectralBinState* BinStates(int channel) const;

  // --- Readouts. ---
  double GetGainReductionA() const { return gainReductionA_.load(std::memory_order_relaxed); }
  double GetGainReductionB() const { return gainReductionB_.load(std::memory_order_relaxed); }
  double GetPeakLevel() const { return peakLevel_.load(std::memory_order_relaxed); }
  void ResetPeakLevel() { peakLevel_.store(0.0, std::memory_order_relaxed); }
  double GetMeasuredSlope() const { return measuredSlope_.load(std::memory_order_relaxed); }
  double GetCustomThresholdSlope() const { return customThresholdSlope_.load(std::memory_order_relaxed); }
  double GetCustomThresholdReferenceDb() const { return customThresholdReferenceDb_.load(std::memory_order_relaxed); }

  double GetSampleRate() const { return sampleRate_; }
  int GetFrameLength() const { return frameLength_; }
  int GetHalfFrameLength() const { return halfN_; }
  bool GetCentreShift() const { return centreShift_; }
  int GetQualityIndex() const { return qualityIndex_; }
  double GetOversamplingFactor() const { return oversamplingFactor_; }
  double GetLevelCalibration() const { return levelCalibration_; }
  // Processing-rate samples from input to output: N + N/2 (0 before the first SetQuality).
  int GetLatency() const;
  const CPartitionedConvolver& Convolver() const { return convolver_; }
  // The gain curve of the last frame after smoothing across frequency, bins 0..N/2 (for tests/display).
  const double* SmoothedCurve(int channel) const;
  const GainReductionMeter& Meter(int which) const { return meters_[which]; }

private:
  // Called by SetQuality. With the frame length unchanged only the rate-dependent coefficients move;
  // otherwise every buffer, state, default and the impulse are rebuilt.
  bool Init(double sampleRate, int n);
  template <int K>
  void SmoothCurves(const double* const* curves, double* const* outs, int count, double cutoff, double q,
                    double strength, double* smallest);
  void ProcessFrame(double* const* audio, const double* const* detection, double* const* output, int n, double mix);
  void SetMeterCoefficients();
  void SwitchTwin(bool twin);
  bool GainsMatch() const;  // channel 0's smoothed gains are channel 1's, up to rounding
  void UpdateTiltTable();
  static double FrameCoefficient(double seconds, double framesPerSecond);

  int framePosition_ = 0;
  int frameLength_ = -1;
  int halfN_ = 0;
  double sampleRate_ = -1.0;
  int qualityIndex_ = -1;
  double oversamplingFactor_ = -1.0;
  double levelCalibration_ = 1.0;
  double reductionScale_ = 1.0;
  bool initialised_ = false;
  bool centreShift_ = false;
  bool twinActive_ = false;
  bool channel0Apart_ = false;  // twins: channel 0's gains differ from channel 1's

  std::vector<double> audioFrame_[2];
  std::vector<double> detectionFrame_[2];
  std::vector<double> window_;
  std::vector<double> spectrum_;       // N complex: both detection channels packed, then the impulse pair
  std::vector<double> monoSpectrum_;   // N complex: audio mono sum, only while slope estimation is on
  std::vector<double> magnitudes_[2];  // |X| of bins 0..H per detection channel
  std::vector<double> monoMagnitudes_;
  std::vector<int> slopeProbeBins_;    // the bin each slope probe reads, for bins 0..N/2
  std::vector<double> curve_[2];       // gains of bins 0..H before smoothing across frequency
  std::vector<double> smoothed_[2];    // after
  std::vector<double> scratch_[2];     // H+1 each, the smoother's forward passes
  std::vector<int> permutedBin_;       // where the forward transform leaves bin k
  std::vector<int> mirrorBin_;         // where it leaves bin -k, for k = 0..N/2
  std::vector<double> tiltTable_;
  double tiltTableTilt_ = 0.0;
  std::vector<SpectralBinState> bins_[2];
  GainReductionMeter meters_[2];

  std::atomic<double> gainReductionA_{1.0};
  std::atomic<double> gainReductionB_{1.0};
  std::atomic<double> peakLevel_{0.0};
  std::atomic<double> measuredSlope_{0.0};
  std::atomic<double> customThresholdSlope_{0.0};
  std::atomic<double> customThresholdReferenceDb_{0.0};
  double slopeCoefficients_[2] = {0.0, 0.0};  // rising, falling
  double smoothedSlopeRatio_ = 1.0;

  CImpulseResponse impulse_;
  CPartitionedConvolver convolver_;
};

}  // namespace vorn::dsp
