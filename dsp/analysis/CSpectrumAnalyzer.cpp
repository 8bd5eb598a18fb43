#include "dsp/analysis/CSpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/common/Numbers.h"
#include "dsp/fft/AnalysisFft.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "dsp/analysis/PreferredFrequencyTable.h"
#include "dsp/fft/Windows.h"

namespace vorn::dsp {

namespace {

constexpr int kFrameCountRestart = 2147483645;


// floor(x) as a bin index inside 0 .. bins - 1 (NaN counts as 0).
int ClampedBin(double x, int bins) {
  if (!(x > 0.0)) return 0;
  if (x >= bins - 1) return bins - 1;
  return static_cast<int>(x);
}

// Window gain by frame size, so that the display reads the same level at either resolution.
double WindowGain(int frameSize) {
  if (frameSize == 16384) return 2.8183829312644537;  // +9 dB
  if (frameSize == 32768) return std::pow(10.0, 12.0 / 20.0);
  return std::pow(10.0, 6.0 / 20.0);
}

}  // namespace

void MapSpectrumToBands(const double* spectrum, int bins, const double* bandFrequencies, int bands, double* out,
                        double sampleRate) {
  if (!spectrum || !bandFrequencies || !out || bins < 1 || bands < 1 || !(sampleRate > 0.0)) return;
  const double binsPerHz = (bins - 1) / (0.5 * sampleRate);
  for (int i = 0; i < bands; ++i) {
    const double lo = bandFrequencies[std::max(i - 1, 0)];
    const double f = bandFrequencies[i];
    const double hi = bandFrequencies[std::min(i + 1, bands - 1)];
    const int j = ClampedBin(lo * binsPerHz, bins);
    const int u = ClampedBin(hi * binsPerHz, bins);
    if (u - j >= 2) {
      double sum = 0.0;
      for (int k = j; k <= u; ++k) sum += spectrum[k];
      out[i] = sum / (u - j + 1);
      continue;
    }
    // Too few bins for a mean: interpolate at the band's frequency between the two bins around it.
    // A straight line through two bins below it would be extrapolated past the second one and can
    // go negative on a steep skirt, which the display's dB conversion turns into NaN.
    const double x = f * binsPerHz;
    if (!(x < bins - 1)) {
      out[i] = spectrum[bins - 1];
    } else if (!(x > 0.0)) {
      out[i] = spectrum[0];
    } else {
      const int k = static_cast<int>(x);
      const double t = x - k;
      out[i] = std::max(spectrum[k] + (spectrum[k + 1] - spectrum[k]) * t, 0.0);
    }
  }
}

CSpectrumAnalyzer::CSpectrumAnalyzer()
    : window_(&SharedWindow(0, WindowShape::kBlackmanHarris7, true, 1.0)),
      mean_(MakeZeroedArray(kMaxBins)),
      smoothed_(MakeZeroedArray(kMaxBins)),
      peak_(MakeZeroedArray(kMaxBins)),
      bandFrequencies_(kMaxPreferredBands, 0.0),
      displayMean_(kMaxPreferredBands, 0.0),
      displaySmoothed_(kMaxPreferredBands, 0.0),
      displayPeak_(kMaxPreferredBands, 0.0) {}

void CSpectrumAnalyzer::Configure(double sampleRate, int binCount, int delayInSamples) {
  channels_ = 2;
  sampleRate_ = sampleRate >= 1.0 && sampleRate <= 1e7 ? sampleRate : 44100.0;
  bins_ = IsPowerOfTwo(binCount) && binCount >= 16 && binCount <= kMaxBins ? binCount : 4096;
  bandResolution_ = kDisplayBandResolution;
  ringLength_ = std::max(1, 2 * static_cast<int>(sampleRate_));
  ready_.store(false);
  // The new length first: Allocate's Reset clears the part of the delay that length uses.
  delayLength_ = std::clamp(delayInSamples, 0, kDelayCapacity);
  Allocate();
  rise_ = 0.0;
  // The fall per frame of the smoothed spectrum: q / 100 s per decade, q in integer arithmetic.
  const int q = bins_ * (bins_ / 4096) / (kOverlap * 60);
  fall_ = std::pow(10.0, q / (-0.01 * sampleRate_));
  delayPosition_ = 0;
  ready_.store(true);
}

void CSpectrumAnalyzer::SetSmoothing(double fallCoefficient, double riseCoefficient) {
  fall_ = fallCoefficient;
  rise_ = riseCoefficient;
}

void CSpectrumAnalyzer::SetDelayLength(int delayInSamples) {
  const int length = std::clamp(delayInSamples, 0, kDelayCapacity);
  if (length == delayLength_) return;
  delayLength_ = length;
  delayPosition_ = 0;
  // Samples past the length are never read: only the part in use needs to be silence.
  if (delay_) std::fill_n(delay_.get(), delayLength_, 0.0);
}

void CSpectrumAnalyzer::Allocate() {
  frameSize_ = 2 * bins_;
  InitPermutedFftTables(frameSize_);  // the analysis FFT shares these; build them here, not on the editor tick
  if (!delay_) delay_ = MakeZeroedArray(kDelayCapacity);
  // A new rate resizes the ring where it is: the pages the audio thread wrote at the old rate stay
  // in place rather than another block being faulted in and cleared. Zeros, as for a new one.
  if (ringSize_ != ringLength_) {
    ResizeArray(ring_, static_cast<size_t>(ringLength_));
    ringSize_ = ringLength_;
  }
  std::fill_n(ring_.get(), ringSize_, 0.0);
  frame_.assign(static_cast<size_t>(frameSize_), 0.0);
  work_.assign(static_cast<size_t>(frameSize_) + 2, 0.0);
  magnitude_.assign(static_cast<size_t>(bins_), 0.0);
  // The spectra keep their addresses (the display reads them without a lock): Reset clears them.
  window_ = &SharedWindow(frameSize_, WindowShape::kBlackmanHarris7, true, WindowGain(frameSize_));
  BuildBandList(bandResolution_);
  Reset();
}

void CSpectrumAnalyzer::BuildBandList(int bandResolution) {
  // The arrays already hold the longest list; only their contents change.
  bandCount_ = GetPreferredBands(bandResolution, bandFrequencies_.data());
}

void CSpectrumAnalyzer::Reset() {
  frameCount_ = 1;
  writePosition_ = readPosition_ = fill_ = 0;
  std::fill(frame_.begin(), frame_.end(), 0.0);
  std::fill(magnitude_.begin(), magnitude_.end(), 0.0);
  std::fill_n(mean_.get(), bins_, 0.0);
  std::fill_n(smoothed_.get(), bins_, 0.0);
  std::fill_n(peak_.get(), bins_, 0.0);
  std::fill(displayMean_.begin(), displayMean_.end(), 0.0);
  std::fill(displaySmoothed_.begin(), displaySmoothed_.end(), 0.0);
  std::fill(displayPeak_.begin(), displayPeak_.end(), 0.0);
  if (delay_) std::fill_n(delay_.get(), delayLength_, 0.0);
  delayPosition_ = 0;
}

void CSpectrumAnalyzer::PushSample(double x) {
  if (fill_ >= ringSize_) return;  // full (or not allocated): drop
  if (delayLength_ > 0) {
    const double delayed = delay_[delayPosition_];
    delay_[delayPosition_] = x;
    if (++delayPosition_ >= delayLength_) delayPosition_ = 0;
    x = delayed;
  }
  ring_[writePosition_] = x;
  if (++writePosition_ >= ringLength_) writePosition_ = 0;
  ++fill_;
}

void CSpectrumAnalyzer::Feed(double** in, int n, int channels, int side, bool midSide) {
  if (!in || channels_ < channels || side >= channels || side < 0 || n < 1) return;
  for (int i = 0; i < n; ++i) {
    double x;
    if (!midSide) {
      x = in[side][i];
    } else if (channels >= 2) {
      x = side == 0 ? (in[0][i] + in[1][i]) * 0.5 : (in[0][i] - in[1][i]) * 0.5;
    } else {
      x = in[0][i];
    }
    PushSample(x);
  }
}

void CSpectrumAnalyzer::SkipSamples(int count) {
  // Moves `count` unread samples through the frame's history without analysing them, so the next
  // analysed frame is still made of consecutive audio.
  const int history = frameSize_ - bins_ / kOverlap;
  auto fromRing = [&](int offset, double* dst, int n) {
    for (int i = 0; i < n; ++i) dst[i] = ring_[(readPosition_ + offset + i) % ringLength_];
  };
  if (count >= history) {
    fromRing(count - history, frame_.data(), history);
  } else {
    std::memmove(frame_.data(), frame_.data() + count, sizeof(double) * (history - count));
    fromRing(0, frame_.data() + history - count, count);
  }
  readPosition_ = (readPosition_ + count) % ringLength_;
}

void CSpectrumAnalyzer::AnalyseFrame() {
  const int hop = bins_ / kOverlap;
  const int n = frameSize_;
  double* frame = frame_.data();
  for (int i = 0; i < hop; ++i) {
    frame[n - hop + i] = ring_[readPosition_];
    if (++readPosition_ >= ringLength_) readPosition_ = 0;
  }
  double* work = work_.data();
  const double* window = window_->data();
  for (int j = 0; j < n; ++j) work[j] = frame[j] * window[j];
  work[n] = work[n + 1] = 0.0;
  AnalysisRealFft(work, n, FftDirection::kForward);
  std::memmove(frame, frame + hop, sizeof(double) * (n - hop));

  const int c = frameCount_;
  for (int k = 0; k < bins_; ++k) {
    const double m = std::sqrt(work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1]);
    magnitude_[k] = m;
    mean_[k] = c >= 2 ? ((c - 1) * mean_[k] + m) / c : m;
    peak_[k] = std::max(peak_[k], m);
    const double s = smoothed_[k];
    smoothed_[k] = m - (m - s) * (m > s ? rise_ : fall_);
  }
  frameCount_ = c >= kFrameCountRestart ? 1 : c + 1;
}

void CSpectrumAnalyzer::Compute() {
  newData_ = false;
  const int hop = bins_ / kOverlap;
  if (hop < 1 || fill_ <= hop) return;
  newData_ = true;
  int frames = fill_ / hop;
  fill_ %= hop;
  if (frames > kMaxFramesPerCompute) {
    SkipSamples((frames - kMaxFramesPerCompute) * hop);
    frames = kMaxFramesPerCompute;
  }
  for (int f = 0; f < frames; ++f) AnalyseFrame();
}

void CSpectrumAnalyzer::MapToDisplay() {
  if (!ready_.load() || !newData_) return;
  const int bands = bandCount_;
  MapSpectrumToBands(mean_.get(), bins_, bandFrequencies_.data(), bands, displayMean_.data(), sampleRate_);
  MapSpectrumToBands(smoothed_.get(), bins_, bandFrequencies_.data(), bands, displaySmoothed_.data(), sampleRate_);
  MapSpectrumToBands(peak_.get(), bins_, bandFrequencies_.data(), bands, displayPeak_.data(), sampleRate_);
}

}  // namespace vorn::dsp
