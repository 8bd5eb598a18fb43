#include "dsp/dynamics/SpectralDynamics.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dsp/common/Numbers.h"
#include "dsp/dynamics/SpectralBinKernels.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/common/Denormals.h"
#include "dsp/common/Levels.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "dsp/fft/Windows.h"

namespace vorn::dsp {

namespace {


// One engine of FFT size 2N: the first partition covers the whole N-sample impulse.
inline ConvolverSettings ConvolverSettingsFor(int n) {
  ConvolverSettings s;
  s.blockSizeHint = 4 * n;
  s.allowedLatency = 1;
  return s;
}

// Quality index -> frame length and level calibration. The calibration keeps a bin-centred sine at
// the same detected level whatever the frame length (+3 dB per doubling of N).
struct QualityRow {
  int frameLength;
  double levelCalibration;
};
constexpr QualityRow kQualityTable[CSpectralDynamics::kQualityCount] = {
    {512, 0.7328245331389042},    // Eco      -2.7 dB
    {1024, 1.035142166679344},    // Normal   +0.3 dB
    {2048, 1.4621771744567185},   // High     +3.3 dB
    {4096, 2.0653801558105296},   // Ultra    +6.3 dB
    {8192, 2.917427014001167},    // Ultra 2  +9.3 dB
    {16384, 4.120975190973303},   // Ultra 3 +12.3 dB
    {256, 0.5188000389289611},    // Eco Eco  -5.7 dB
};
constexpr QualityRow kUnknownQuality = {512, 0.5188000389289611};

// With the rate link on, higher rates move the index up so that a frame keeps roughly its duration.
constexpr int kRemapUpTo96k[CSpectralDynamics::kQualityCount] = {1, 2, 3, 4, 5, 5, 0};
constexpr int kRemapUpTo192k[CSpectralDynamics::kQualityCount] = {2, 3, 4, 5, 5, 5, 1};
constexpr int kRemapOutOfRange = 3;

constexpr double kOversampledBy4Calibration = 0.5011872336272722;  // -6 dB
constexpr double kOversampledBy2Calibration = 0.7079457843841379;  // -3 dB

constexpr double kDefaultThreshold = 0.0316227766016838;  // -30 dB
constexpr double kDefaultSelectivity = 0.7225;
constexpr double kLowestReductionDb = -90.0;
constexpr double kLowestReductionFloor = 3.16227766016838e-05;
constexpr double kSmallestCustomFactor = 0.0010000000000000002;
constexpr double kDefaultTimeFraction = 0.1;

// Slope probes: log10 of 100 Hz upward in steps of (log10(16000) - 2) / 200.
constexpr int kSlopeProbes = 200;
constexpr double kSlopeFirstProbe = 2.0;
constexpr double kSlopeProbeStep = 0.011020599913279625;
constexpr double kLog10Of1k = 3.0;
constexpr double kLog10Of2k = 3.3010299956639813;
constexpr double kLowestTableHz = 10.0;
constexpr double kHighestTableHz = 22000.0;

constexpr double kMeterReleaseASeconds = 0.3;
constexpr double kMeterAttackBSeconds = 0.01;
constexpr double kMeterReleaseBSeconds = 0.6;
constexpr double kSlopeSmoothingSeconds = 3.0;

inline double SlopeProbe(int k) { return kSlopeFirstProbe + k * kSlopeProbeStep; }

// The bin a probe reads: at low processing rates the upper probes lie above the top bin and read it.
inline int SlopeProbeBin(double p, double binHz, int h) {
  return static_cast<int>(std::min(std::pow(10.0, p) / binHz, static_cast<double>(h)));
}

// Least-squares line y = a + b p through the slope probes (level(k, p) for probe k at p); returns the
// fitted level at 2 kHz over the one at 1 kHz, or a negative number when the fit at 1 kHz is not
// positive.
template <typename Level>
double FittedOctaveRatio(Level level) {
  double sp = 0.0, sy = 0.0, spy = 0.0, spp = 0.0;
  for (int k = 0; k < kSlopeProbes; ++k) {
    const double p = SlopeProbe(k);
    const double y = level(k, p);
    sp += p;
    sy += y;
    spy += p * y;
    spp += p * p;
  }
  const double n = kSlopeProbes;
  const double b = (n * spy - sp * sy) / (n * spp - sp * sp);
  const double a = (sy - b * sp) / n;
  const double atOneK = a + kLog10Of1k * b;
  if (!(atOneK > 0.0)) return -1.0;
  return std::fabs((a + kLog10Of2k * b) / atOneK);
}

}  // namespace

void GainReductionMeter::Step(double v) {
  if (v > value) {
    value = v + (value - v) * attackCoefficient;
    holdCounter = 0;
    state = kAttackHold;
  } else if (state == kRelease) {
    value = v + (value - v) * releaseCoefficient;
  } else if (state == kAttackHold) {
    if (holdCounter++ >= holdFrames) {
      state = kRelease;
      value = v + (value - v) * releaseCoefficient;
    }
  }
  value = SnapDenormal(value);
}

CSpectralDynamics::CSpectralDynamics() { impulse_.sampleRate = 44100.0; }

CSpectralDynamics::~CSpectralDynamics() { FreeBuffers(); }

double CSpectralDynamics::FrameCoefficient(double seconds, double framesPerSecond) {
  if (!(seconds > 0.0) || !(framesPerSecond > 0.0)) return 0.0;  // zero time: instant
  return std::pow(10.0, -1.0 / (seconds * framesPerSecond));
}

bool CSpectralDynamics::SetQuality(double sampleRate, int qualityIndex, int oversamplingFactor,
                                   QualityLink link) {
  // A rate that is not a positive number has no bins to speak of.
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return false;
  const double rate = std::trunc(sampleRate);
  int index = qualityIndex;
  const bool inTable = index >= 0 && index < kQualityCount;
  if (rate >= 48001.0 && link == QualityLink::kFollowRate) {
    if (rate <= 96000.0)
      index = inTable ? kRemapUpTo96k[index] : kRemapOutOfRange;
    else if (rate <= 192000.0)
      index = inTable ? kRemapUpTo192k[index] : kRemapOutOfRange;
  }
  // Unchanged settings change nothing, unless the last attempt left the processor without buffers.
  if (initialised_ && sampleRate == sampleRate_ && index == qualityIndex_ &&
      oversamplingFactor == oversamplingFactor_)
    return false;

  qualityIndex_ = index;
  levelCalibration_ = 1.0;
  reductionScale_ = 1.0;
  const QualityRow row = (index >= 0 && index < kQualityCount) ? kQualityTable[index] : kUnknownQuality;
  const bool built = Init(sampleRate, row.frameLength);
  levelCalibration_ = row.levelCalibration;
  oversamplingFactor_ = oversamplingFactor;
  if (oversamplingFactor == 4) levelCalibration_ *= kOversampledBy4Calibration;
  if (oversamplingFactor == 2) levelCalibration_ *= kOversampledBy2Calibration;
  return built;
}

void CSpectralDynamics::SetMeterCoefficients() {
  // These time constants count steps at fs / (N/2), twice the real frame rate, so every one of them
  // acts twice as long as its number says (meter A's 0.3 s release takes 0.6 s, its hold about 2 s,
  // the slope smoother's 3 s acts as 6 s). The meters and readouts are tuned to that: keep it.
  const double meterStepsPerSecond = sampleRate_ / halfN_;
  GainReductionMeter& a = meters_[0];
  a.attackCoefficient = 0.0;
  a.releaseCoefficient = FrameCoefficient(kMeterReleaseASeconds, meterStepsPerSecond);
  a.holdFrames = static_cast<int>(std::trunc(meterStepsPerSecond));
  GainReductionMeter& b = meters_[1];
  b.attackCoefficient = FrameCoefficient(kMeterAttackBSeconds, meterStepsPerSecond);
  b.releaseCoefficient = FrameCoefficient(kMeterReleaseBSeconds, meterStepsPerSecond);
  b.holdFrames = 0;
  slopeCoefficients_[0] = slopeCoefficients_[1] = FrameCoefficient(kSlopeSmoothingSeconds, meterStepsPerSecond);
  // Sized by Init; a change of rate alone rewrites it in place.
  const double binHz = sampleRate_ / frameLength_;
  for (int k = 0; k < static_cast<int>(slopeProbeBins_.size()); ++k)
    slopeProbeBins_[k] = SlopeProbeBin(SlopeProbe(k), binHz, halfN_);
}

bool CSpectralDynamics::Init(double sampleRate, int n) {
  if (n == frameLength_ && initialised_) {
    if (sampleRate == sampleRate_) return true;
    sampleRate_ = sampleRate;
    SetMeterCoefficients();
    UpdateTiltTable();  // the 1 kHz pivot bin moves with the rate
    return true;
  }
  sampleRate_ = sampleRate;
  framePosition_ = 0;
  frameLength_ = n;
  halfN_ = n / 2;
  FreeBuffers();
  InitPermutedFftTables(n);

  const std::size_t bins = static_cast<std::size_t>(halfN_) + 1;
  for (int c = 0; c < 2; ++c) {
    audioFrame_[c].assign(n, 0.0);
    detectionFrame_[c].assign(n, 0.0);
    magnitudes_[c].assign(bins, 0.0);
    curve_[c].assign(bins, 1.0);
    smoothed_[c].assign(bins, 1.0);
    bins_[c].assign(bins, SpectralBinState{});
  }
  spectrum_.assign(2 * static_cast<std::size_t>(n), 0.0);
  monoSpectrum_.assign(2 * static_cast<std::size_t>(n), 0.0);
  monoMagnitudes_.assign(bins, 0.0);
  slopeProbeBins_.assign(kSlopeProbes, 0);
  for (auto& buffer : scratch_) buffer.assign(bins, 0.0);
  channel0Apart_ = false;  // both channels start from the same gains
  tiltTable_.assign(bins, 1.0);
  permutedBin_.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) permutedBin_[k] = FftPermutedIndex(n, k);
  mirrorBin_.resize(bins);
  for (int k = 0; k <= halfN_; ++k) mirrorBin_[k] = permutedBin_[(n - k) & (n - 1)];
  window_ = MakeWindow(n, WindowShape::kHannSquared, false);

  // Defaults; the owner writes its settings again after every full initialisation.
  threshold = kDefaultThreshold;
  thresholdDb = -30.0;
  bypass = false;
  tilt = 0.0;
  channelLink = 0.0;
  strength = 1.0;
  ResetPeakLevel();
  // Uses the oversampling factor stored so far (-1 before the first SetQuality completes, which gives
  // a cutoff above 1: no smoothing until the owner writes its own).
  selectivityCutoff = std::pow(kDefaultSelectivity, 1.0 / oversamplingFactor_);
  maxReductionDb = kLowestReductionDb;
  maxReductionFloor = kLowestReductionFloor;
  limitActive = false;
  SetBinTimeConstants(kDefaultTimeFraction, kDefaultTimeFraction);

  SetMeterCoefficients();
  for (auto& m : meters_) {
    m.value = 0.0;
    m.holdCounter = 0;
    m.state = GainReductionMeter::kIdle;
    m.reductionForm = 1;
  }
  gainReductionA_.store(1.0, std::memory_order_relaxed);
  gainReductionB_.store(1.0, std::memory_order_relaxed);
  smoothedSlopeRatio_ = 1.0;
  measuredSlope_.store(0.0, std::memory_order_relaxed);
  customThresholdSlope_.store(0.0, std::memory_order_relaxed);
  slopeEstimationOn = false;
  centreShift_ = true;
  UpdateTiltTable();

  // The starting impulse is a unit sample at the centre: a pure delay of N/2.
  impulse_.SetNumChannels(2);
  impulse_.SetLength(n);
  for (int c = 0; c < 2; ++c) {
    double* h = impulse_.Channel(c);
    if (!h) continue;
    std::fill_n(h, n, 0.0);
    h[halfN_] = 1.0;
  }
  // Without engines (the memory for them ran out) the processor stays uninitialised and passes
  // nothing: ProcessBlock leaves the output alone.
  initialised_ = convolver_.SetImpulse(&impulse_, ConvolverSettingsFor(n));
  convolver_.Reset();
  return initialised_;
}

void CSpectralDynamics::FreeBuffers() {
  for (int c = 0; c < 2; ++c) {
    std::vector<double>().swap(audioFrame_[c]);
    std::vector<double>().swap(detectionFrame_[c]);
    std::vector<double>().swap(magnitudes_[c]);
    std::vector<double>().swap(curve_[c]);
    std::vector<double>().swap(smoothed_[c]);
    std::vector<SpectralBinState>().swap(bins_[c]);
  }
  std::vector<double>().swap(window_);
  std::vector<double>().swap(spectrum_);
  std::vector<double>().swap(monoSpectrum_);
  std::vector<double>().swap(monoMagnitudes_);
  std::vector<int>().swap(slopeProbeBins_);
  std::vector<int>().swap(mirrorBin_);
  for (auto& buffer : scratch_) std::vector<double>().swap(buffer);
  std::vector<double>().swap(tiltTable_);
  std::vector<int>().swap(permutedBin_);
}

void CSpectralDynamics::SetMaximumReduction(double db) {
  maxReductionDb = std::clamp(db, kLowestReductionDb, 0.0);
  maxReductionFloor = DbToAmp(maxReductionDb);
  limitActive = maxReductionDb > kLowestReductionDb;
}

void CSpectralDynamics::SetBinTimeConstants(double attackFraction, double releaseFraction) {
  if (frameLength_ <= 0) return;
  const double framesPerSecond = sampleRate_ / frameLength_;
  const int h = halfN_;
  for (int i = 0; i <= h; ++i) {
    const double u = static_cast<double>(i) / h;
    const double fastMs = std::pow(10.0, 1.0 - u);                                        // 10 ms .. 1 ms
    const double slowMs = std::pow(10.0, 3.3010299956639813 - 0.48811663902112556 * u);  // 2 s .. 0.65 s
    const double attack = FrameCoefficient((fastMs + attackFraction * (slowMs - fastMs)) / 1000.0, framesPerSecond);
    const double release = FrameCoefficient((fastMs + releaseFraction * (slowMs - fastMs)) / 1000.0, framesPerSecond);
    for (auto& states : bins_) {
      states[i].attackCoefficient = attack;
      states[i].releaseCoefficient = release;
    }
  }
}

SpectralBinState* CSpectralDynamics::BinStates(int channel) {
  if (channel < 0 || channel > 1 || bins_[channel].empty()) return nullptr;
  return bins_[channel].data();
}

const SpectralBinState* CSpectralDynamics::BinStates(int channel) const {
  if (channel < 0 || channel > 1 || bins_[channel].empty()) return nullptr;
  return bins_[channel].data();
}

const double* CSpectralDynamics::SmoothedCurve(int channel) const {
  if (channel < 0 || channel > 1 || smoothed_[channel].empty()) return nullptr;
  return smoothed_[channel].data();
}

int CSpectralDynamics::GetLatency() const {
  if (frameLength_ <= 0) return 0;
  return convolver_.GetLatency() + (centreShift_ ? halfN_ : 0);
}

void CSpectralDynamics::UpdateTiltTable() {
  tiltTableTilt_ = tilt;
  if (tiltTable_.empty()) return;
  // The bin of 1 kHz is the pivot; the tilt is 6 dB per doubling of the bin index times tilt/6.
  const double binHz = sampleRate_ / frameLength_;
  const double pivot = std::max(1.0, std::trunc(std::min(1000.0 / binHz, 1e9)));
  const double exponent = tilt / 6.0;
  for (int i = 0; i <= halfN_; ++i)
    tiltTable_[i] = exponent == 0.0 ? 1.0 : std::pow(std::max(i, 1) / pivot, exponent);
}

void CSpectralDynamics::SetCustomThreshold(int count, const double* frequencies, const double* levels) {
  ResetPeakLevel();
  bool usable = count >= 1 && frequencies && levels;
  double largest = 0.0;
  for (int e = 0; usable && e < count; ++e) {
    if (!std::isfinite(frequencies[e]) || !std::isfinite(levels[e])) usable = false;
    else largest = std::max(largest, levels[e]);
  }
  if (!usable || !(largest > 0.0)) {
    // Tables come from files and from audio analysis: one without a positive level cannot shape a
    // threshold, so it leaves the threshold flat instead of filling it with NaN and infinity.
    for (auto& states : bins_)
      for (auto& s : states) s.customThresholdFactor = 1.0;
    customThresholdReferenceDb_.store(0.0, std::memory_order_relaxed);
    customThresholdSlope_.store(0.0, std::memory_order_relaxed);
    return;
  }

  // The level of the last entry at or below f; below the table, the first entry's level.
  auto lookup = [&](double f) {
    f = std::clamp(f, kLowestTableHz, kHighestTableHz);
    double level = levels[0];
    for (int e = 0; e < count && frequencies[e] <= f; ++e) level = levels[e];
    return level;
  };

  if (frameLength_ > 0) {
    for (int i = 0; i <= halfN_; ++i) {
      const double factor = std::max(kSmallestCustomFactor, lookup(i * sampleRate_ / frameLength_) / largest);
      bins_[0][i].customThresholdFactor = factor;
      bins_[1][i].customThresholdFactor = factor;
    }
  }
  customThresholdReferenceDb_.store(std::log(largest) * kAmpToDbFactor, std::memory_order_relaxed);
  const double ratio = FittedOctaveRatio([&](int, double p) { return lookup(std::pow(10.0, p)); });
  customThresholdSlope_.store(ratio < 0.0 ? 0.0 : AmpToDb(ratio), std::memory_order_relaxed);
}

double CSpectralDynamics::EstimateSlope(const double* magnitudes, int h, double scale) {
  if (frameLength_ <= 0 || h < 0) return 0.0;
  const double binHz = sampleRate_ / frameLength_;
  // The processor's own top bin has its probe bins in a table (set-up computes them the same way).
  const bool tabled = h == halfN_ && slopeProbeBins_.size() == static_cast<std::size_t>(kSlopeProbes);
  const double ratio = FittedOctaveRatio([&](int k, double p) {
    return magnitudes[tabled ? slopeProbeBins_[k] : SlopeProbeBin(p, binHz, h)] * scale;
  });
  const double rho = ratio < 0.0 ? 1.0 : ratio;
  // A frame that yields no number (non-finite input) leaves the smoothed ratio alone.
  if (std::isfinite(rho)) {
    const double c = rho > smoothedSlopeRatio_ ? slopeCoefficients_[0] : slopeCoefficients_[1];
    smoothedSlopeRatio_ = rho + (smoothedSlopeRatio_ - rho) * c;
  }
  return AmpToDb(std::fabs(smoothedSlopeRatio_));
}

double CSpectralDynamics::SmoothGainCurve(const double* curve, double* out, int count, double cutoff, double q,
                                          double strength) {
  const double* curves[1] = {curve};
  double* outs[1] = {out};
  double smallest[1];
  SmoothCurves<1>(curves, outs, count, cutoff, q, strength, smallest);
  return smallest[0];
}

// K curves side by side: their recursions are independent, so running them in one loop lets the
// processor overlap them.
template <int K>
void CSpectralDynamics::SmoothCurves(const double* const* curves, double* const* outs, int count, double cutoff,
                                     double q, double strength, double* smallest) {
  for (int c = 0; c < K; ++c) smallest[c] = 1.0;
  // The smoothing works in scratch space of N/2 + 1 bins, the longest curve there is.
  count = std::min(count, static_cast<int>(scratch_[0].size()));
  if (count <= 0) return;
  if (cutoff >= 1.0) {
    for (int c = 0; c < K; ++c) {
      for (int j = 0; j < count; ++j) {
        double g = 1.0 - (1.0 - curves[c][j]) * strength;
        if (limitActive) g = std::max(g, maxReductionFloor);
        outs[c][j] = g;
        smallest[c] = std::min(smallest[c], g);
      }
    }
    return;
  }

  // Low-pass across bins (audio-EQ cookbook), run forward then backward for zero phase: direct form I
  // with the band filter's 1e-24 offsets, term for term as CBiquadSection::TickDirectFormI adds them,
  // but with the K states in registers for the whole pass (the band filter's section record keeps its
  // state in memory, written every step).
  const double w = kPi * std::max(cutoff, 0.001);
  const double cs = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  const double na1 = -2.0 * cs / a0, na2 = (1.0 - alpha) / a0;
  const double nb0 = (1.0 - cs) / 2.0 / a0, nb1 = (1.0 - cs) / a0, nb2 = (1.0 - cs) / 2.0 / a0;
  const double offsets = nb0 * kSectionAntiDenormal + kSectionAntiDenormal;
  double x1[K], x2[K], y1[K], y2[K];
  auto prime = [&](int c, double v) { x1[c] = x2[c] = y1[c] = y2[c] = v; };
  auto tick = [&](int c, double x) {
    const double older = nb1 * x1[c] + nb2 * x2[c] - na2 * y2[c] + offsets;
    const double y = nb0 * x + (older - na1 * y1[c]);
    x2[c] = x1[c];
    x1[c] = x + kSectionAntiDenormal;
    y2[c] = y1[c];
    y1[c] = y;
    return y;
  };

  double peak[K], smoothedPeak[K];
  double* forward[K];
  for (int c = 0; c < K; ++c) {
    forward[c] = scratch_[c].data();
    peak[c] = 0.0;
    smoothedPeak[c] = 0.0;
    for (int j = 0; j < count; ++j) {
      outs[c][j] = 1.0 - curves[c][j];  // reduction amounts
      peak[c] = std::max(peak[c], outs[c][j]);
    }
    prime(c, outs[c][0]);
  }
  for (int j = 0; j < count; ++j)
    for (int c = 0; c < K; ++c) forward[c][j] = tick(c, outs[c][j]);
  for (int c = 0; c < K; ++c) prime(c, forward[c][count - 1]);
  for (int j = count - 1; j >= 0; --j) {
    for (int c = 0; c < K; ++c) {
      outs[c][j] = tick(c, forward[c][j]);
      smoothedPeak[c] = std::max(smoothedPeak[c], outs[c][j]);
    }
  }
  for (int c = 0; c < K; ++c) {
    // Smoothing flattens a narrow dip; rescaling keeps its deepest reduction.
    const double rescale = smoothedPeak[c] > 0.0 ? peak[c] / smoothedPeak[c] : 1.0;
    for (int j = 0; j < count; ++j) {
      const double r = outs[c][j] * rescale * strength;
      double g = r < 1.0 ? 1.0 - r : 0.0;
      if (limitActive) g = std::max(g, maxReductionFloor);
      outs[c][j] = g;
      smallest[c] = std::min(smallest[c], g);
    }
  }
}

void CSpectralDynamics::ProcessBlock(const double* const* audio, const double* const* detection,
                                     double* const* output, int frames, int channels, double mix) {
  if (!initialised_ || frames <= 0 || channels > 2) return;
  // With fewer than two channels nothing is exchanged, but the frame clock still runs, so frames
  // stay on the grid of the samples the host has passed.
  const bool exchange = channels == 2;
  ScopedFlushDenormals flushDenormals;
  const int n = frameLength_;
  double* frame[2] = {audioFrame_[0].data(), audioFrame_[1].data()};
  const double* detect[2] = {detectionFrame_[0].data(), detectionFrame_[1].data()};
  int done = 0;
  while (done < frames) {
    if (framePosition_ == n) {
      ProcessFrame(frame, detect, frame, n, mix);
      framePosition_ = 0;
    }
    const int chunk = std::min(n - framePosition_, frames - done);
    for (int c = 0; exchange && c < 2; ++c) {
      const double* in = audio[c] + done;
      double* out = output[c] + done;
      double* buffered = frame[c] + framePosition_;
      // Input and output may be the same buffer: read each sample before writing its place.
      for (int i = 0; i < chunk; ++i) {
        const double x = in[i];
        out[i] = buffered[i];
        buffered[i] = x;
      }
      std::copy_n(detection[c] + done, chunk, detectionFrame_[c].data() + framePosition_);
    }
    framePosition_ += chunk;
    done += chunk;
  }
}

void CSpectralDynamics::StartGridAfter(int samples) {
  // Untouched since the frames were cleared, the buffers hold silence: a clock that starts inside the
  // first frame gives what a clock that had taken silence until there gives.
  if (!initialised_ || framePosition_ != 0 || samples <= 0) return;
  framePosition_ = (frameLength_ - samples % frameLength_) % frameLength_;
}

void CSpectralDynamics::SwitchTwin(bool twin) {
  // Leaving: channel 0 continues from where the computed channel is. Its vectors have the same sizes,
  // so nothing is allocated.
  if (!twin) {
    bins_[0] = bins_[1];
    curve_[0] = curve_[1];
    smoothed_[0] = smoothed_[1];
  }
  channel0Apart_ = twin && !GainsMatch();
  convolver_.SetTwin(twin ? 1 : -1);
  twinActive_ = twin;
}

bool CSpectralDynamics::GainsMatch() const {
  // Both channels' coefficients and threshold factors are always written alike. The gains of two
  // histories on one signal converge, but rounding can keep them a few units in the last place apart
  // for good on a steady signal: a difference far below anything a readout shows counts as none.
  constexpr double kMatch = 1e-12;
  const SpectralBinState* a = bins_[0].data();
  const SpectralBinState* b = bins_[1].data();
  for (std::size_t i = 0; i < bins_[0].size(); ++i)
    if (!(std::fabs(a[i].smoothedGain - b[i].smoothedGain) <= kMatch)) return false;
  return true;
}

void CSpectralDynamics::ProcessFrame(double* const* audio, const double* const* detection, double* const* output,
                                     int n, double mix) {
  const int h = halfN_;
  const int* perm = permutedBin_.data();
  double* z = spectrum_.data();
  if (twinChannels != twinActive_) SwitchTwin(twinChannels);
  const bool twin = twinActive_;
  // Twins compute channel 1 alone and hand its gains to both outputs. Channel 0 still runs in its
  // shadow while it is not channel 1's copy: after a switch from two distinct channels its gains
  // come from another history, and a frame may still hold two distinct detection signals from before
  // the switch. The shadow's gains never reach the output, but the readouts (meters, peak) are those
  // of both channels, as without twins.
  const bool sameDetection = !twin || std::memcmp(detection[0], detection[1], sizeof(double) * n) == 0;
  const bool shadow = twin && (channel0Apart_ || !sameDetection);
  const int first = twin && !shadow ? 1 : 0;  // the channels whose gains are computed: first..1

  // Both detection channels (cross-mixed by the link) go through one transform as real and imaginary
  // part and are told apart by symmetry afterwards.
  const double link = channelLink;
  // Twins with the slope estimate on: the mono audio takes the place of the detection signal's second
  // copy, so one transform serves both.
  const bool monoPacked = twin && slopeEstimationOn;
  // Two distinct channels, cross-mixed by the link, as the real and imaginary parts of dst.
  auto packLinked = [&](double* dst) {
    for (int i = 0; i < n; ++i) {
      const double d0 = detection[0][i], d1 = detection[1][i];
      dst[2 * i] = (1.0 - link) * d0 + link * d1;
      dst[2 * i + 1] = (1.0 - link) * d1 + link * d0;
    }
  };
  if (monoPacked) {
    // Channel 1's own mix, so a frame that still holds two distinct channels from before the switch
    // measures what channel 1 would.
    for (int i = 0; i < n; ++i) {
      const double d0 = detection[0][i], d1 = detection[1][i];
      z[2 * i] = (1.0 - link) * d1 + link * d0;
      z[2 * i + 1] = (audio[0][i] + audio[1][i]) * 0.5;
    }
  } else {
    packLinked(z);
  }
  PermutedComplexFft(z, n, FftDirection::kForward);
  // |X| of the signal in the real parts and of the one in the imaginary parts (none of the first for
  // twins that only need their one detection signal). Channel 0's shadow reads channel 1's while both
  // detection signals are one, so that its gains converge on channel 1's; else its own.
  const bool ownMagnitudes0 = !twin || (shadow && !sameDetection);
  double* realMagnitudes = twin ? (monoPacked ? magnitudes_[1].data() : nullptr) : magnitudes_[0].data();
  if (ownMagnitudes0 && !monoPacked) realMagnitudes = magnitudes_[0].data();
  double* imaginaryMagnitudes = monoPacked ? monoMagnitudes_.data() : magnitudes_[1].data();
  spectralbins::PairMagnitudes(z, perm, mirrorBin_.data(), h + 1, realMagnitudes, imaginaryMagnitudes);
  if (ownMagnitudes0 && monoPacked) {
    // The audio took channel 0's place in the transform: channel 0 gets one of its own, packed as
    // two distinct channels are (the mono spectrum's buffer is free while the audio rides along).
    double* w = monoSpectrum_.data();
    packLinked(w);
    PermutedComplexFft(w, n, FftDirection::kForward);
    spectralbins::PairMagnitudes(w, perm, mirrorBin_.data(), h + 1, magnitudes_[0].data(), scratch_[0].data());
  }
  const double* magnitudes0 = ownMagnitudes0 ? magnitudes_[0].data() : magnitudes_[1].data();

  // Audio the owner runs unheard (holdReadouts) leaves the readouts where they are.
  if (!holdReadouts) {
    double slope = 0.0;
    if (slopeEstimationOn) {
      if (!monoPacked) {
        double* ms = monoSpectrum_.data();
        for (int i = 0; i < n; ++i) {
          ms[2 * i] = (audio[0][i] + audio[1][i]) * 0.5;
          ms[2 * i + 1] = 0.0;
        }
        PermutedComplexFft(ms, n, FftDirection::kForward);
        for (int b = 0; b <= h; ++b) {
          const int p = perm[b];
          monoMagnitudes_[b] = std::sqrt(ms[2 * p] * ms[2 * p] + ms[2 * p + 1] * ms[2 * p + 1]);
        }
      }
      slope = EstimateSlope(monoMagnitudes_.data(), h, 1.0 / n);
    }
    measuredSlope_.store(slope, std::memory_order_relaxed);
  }

  if (tilt != tiltTableTilt_) UpdateTiltTable();
  const double* tiltGain = tiltTable_.data();
  const double levelScale = levelCalibration_ / n;
  const double wet = mix, dry = 1.0 - mix;
  double largest[2] = {0.0, 0.0};
  for (int c = first; c < 2; ++c) {
    spectralbins::GainStep step;
    step.magnitudes = c == 0 ? magnitudes0 : magnitudes_[1].data();
    step.tilt = tiltGain;
    step.states = bins_[c].data();
    step.curve = curve_[c].data();
    step.count = h + 1;
    step.levelScale = levelScale;
    step.threshold = threshold;
    step.customThresholdOn = customThresholdOn;
    step.strength = strength;
    step.bypass = bypass;
    step.wet = wet;
    step.dry = dry;
    largest[c] = spectralbins::Run(step);
  }

  const double* curves[2] = {curve_[0].data(), curve_[1].data()};
  double* smoothed[2] = {smoothed_[0].data(), smoothed_[1].data()};
  double smallest[2];
  if (twin) {
    SmoothCurves<1>(curves + 1, smoothed + 1, h + 1, selectivityCutoff, 0.5, reductionScale_, smallest + 1);
    if (shadow) {
      SmoothCurves<1>(curves, smoothed, h + 1, selectivityCutoff, 0.5, reductionScale_, smallest);
      channel0Apart_ = !GainsMatch();
    } else {
      smallest[0] = smallest[1];
    }
  } else {
    SmoothCurves<2>(curves, smoothed, h + 1, selectivityCutoff, 0.5, reductionScale_, smallest);
  }
  const double r0 = smallest[0], r1 = smallest[1];

  if (!holdReadouts) {
    const double deepest = std::fabs(std::min(r0, r1));
    const double reduction = deepest < 1.0 ? 1.0 - deepest : 0.0;
    for (auto& m : meters_) m.Step(reduction);
    gainReductionA_.store(1.0 - meters_[0].value, std::memory_order_relaxed);
    gainReductionB_.store(1.0 - meters_[1].value, std::memory_order_relaxed);
    const double peak = first == 1 ? largest[1] : std::max(largest[0], largest[1]);
    if (peak > GetPeakLevel()) peakLevel_.store(peak, std::memory_order_relaxed);
  }

  // Both gain spectra are real and even, so one inverse transform of (G0 + i G1) / N yields both
  // impulses: channel 0 in the real parts, channel 1 in the imaginary parts.
  const double invN = 1.0 / n;
  const double* g0 = smoothed_[0].data();
  const double* g1 = smoothed_[1].data();
  for (int b = 0; b <= h; ++b) {
    // Twins: the one impulse alone, in the imaginary parts where channel 1's belongs.
    const double v0 = twin ? 0.0 : g0[b] * invN, v1 = g1[b] * invN;
    const int p = perm[b];
    z[2 * p] = v0;
    z[2 * p + 1] = v1;
    if (b > 0 && b < h) {
      const int m = perm[n - b];
      z[2 * m] = v0;
      z[2 * m + 1] = v1;
    }
  }
  PermutedComplexFft(z, n, FftDirection::kInverse);

  // Centre the zero-phase impulse (a linear-phase filter of delay N/2) and window it.
  double* h0 = impulse_.Channel(0);
  double* h1 = impulse_.Channel(1);
  if (h0 && h1) {
    const double* w = window_.data();
    for (int i = 0; i < n; ++i) {
      const int dst = centreShift_ ? (i + h) & (n - 1) : i;
      const double gain = bypass ? 1.0 : w[dst];
      if (!twin) h0[dst] = z[2 * i] * gain;
      h1[dst] = z[2 * i + 1] * gain;
    }
  }

  // Init built the engines for exactly this impulse size, so the update is always taken; were it
  // refused, the previous frame's impulse would keep filtering, which is still a sound output.
  [[maybe_unused]] const bool taken = convolver_.UpdateImpulse(&impulse_, ConvolverSettingsFor(n));
  assert(taken);
  const double* in[2] = {audio[0], audio[1]};
  convolver_.Add(in, n, 2);
  const int ready = std::min(convolver_.Avail(n), n);
  double** filtered = convolver_.GetOutputs();
  for (int c = 0; c < 2; ++c) {
    double* out = output[c];
    std::fill_n(out, n - ready, 0.0);
    const double* src = filtered[c];
    for (int i = 0; i < ready; ++i) {
      const double y = src[i];
      out[n - ready + i] = std::fabs(y) < DBL_MIN ? 0.0 : y;
    }
  }
  convolver_.Advance(ready);
}

}  // namespace vorn::dsp
