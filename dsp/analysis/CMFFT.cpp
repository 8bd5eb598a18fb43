/*
 * Implements the CMFFT spectrum analyser. Analyse writes each summed input sample into the upper
 * half of frame_. Every N samples, AnalyseFrame windows the whole 2N frame into work_, transforms
 * it, shifts the upper half down for the next overlapping frame, and updates the per-bin spectra.
 * Init rebuilds every buffer and the band frequency list from halfFrame_ and bandResolution_.
 * SetNumInputs, SetSampleRate and the size, resolution and mode settings all call Init, while
 * ClearStatistics only zeroes the spectra in place. ComputeBandValues picks two spectra by
 * spectrumMode_ and hands them to AverageBinsIntoBands.
 */
#include "dsp/analysis/CMFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/fft/AnalysisFft.h"
#include "dsp/common/Denormals.h"
#include "dsp/fft/PermutedComplexFft.h"
#include "dsp/analysis/PreferredFrequencyTable.h"
#include "dsp/fft/Windows.h"

namespace vorn::dsp {

CPluginProcessor::~CPluginProcessor() = default;

namespace {

constexpr double kWindowGain = 2.51188643150958;  // +8 dB
constexpr int kMaxHalfFrame = 1 << 20;

// A setting from a double, truncated, without the undefined conversion of out-of-range values.
int TruncateSetting(double value, int lo, int hi) {
  // NaN fails both comparisons and becomes lo; TruncateSetting(4096.7, 2, 1 << 20) gives 4096.
  if (!(value >= lo)) return lo;
  if (value >= hi) return hi;
  return static_cast<int>(value);
}

// kBandsNone, kBandsOctave and any unknown value all give one division per octave, so they build
// the same band list.
int DivisionsPerOctave(int bandResolution) {
  switch (bandResolution) {
    case kBandsThird: return 3;
    case kBandsSixth: return 6;
    case kBandsTwelfth: return 12;
    case kBands24th: return 24;
    default: return 1;
  }
}

// v as n zeros. A vector of the right size is cleared where it is: the owner sets its instance up
// through several calls in a row, and a fresh allocation for each would fault in and clear the same
// amount of new memory every time. Any other size gets a new vector of exactly n, never more.
void ZeroBuffer(std::vector<double>& v, size_t n) {
  if (v.size() == n) {
    std::fill(v.begin(), v.end(), 0.0);
  } else {
    std::vector<double>(n, 0.0).swap(v);
  }
}

}  // namespace

void AverageBinsIntoBands(const double* spectrum, int bins, const double* bandFrequencies, int bands, double* out,
                          double sampleRate) {
  if (!spectrum || !bandFrequencies || !out || bins < 2 || bands < 1 || !(sampleRate > 0.0)) return;
  const double nyquist = sampleRate / 2;
  const double binWidth = nyquist / (bins - 1);  // bin bins - 1 stands for rate / 2
  // Below zero or NaN maps to bin 0 and above Nyquist to the last bin; at 48000 Hz with 4096 bins
  // the width is 24000 / 4095 ≈ 5.86 Hz, so 1000 Hz reads bin 170.
  auto binAt = [&](double f) {
    const double b = std::floor(f / binWidth);
    if (!(b > 0.0)) return 0;
    return b >= bins - 1 ? bins - 1 : static_cast<int>(b);
  };
  for (int i = 0; i < bands; ++i) {
    // The last band has no upper neighbour and uses its own frequency.
    const double upper = bandFrequencies[i + 1 < bands ? i + 1 : bands - 1];
    if (upper > nyquist) continue;  // left unchanged, the end bands too
    if (i == 0 || i == bands - 1) {
      out[i] = spectrum[binAt(bandFrequencies[i])];
      continue;
    }
    int lo = binAt(bandFrequencies[std::max(i - 1, 0)]);
    int hi = binAt(upper);
    // Swapping keeps the sum loop running if the list is not ascending.
    if (hi < lo) std::swap(lo, hi);
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k) sum += spectrum[k];
    out[i] = sum / (hi - lo + 1);
  }
}

CMFFT::CMFFT() { Init(); }

CMFFT::~CMFFT() { FreeBuffers(); }

void CMFFT::FreeBuffers() {
  for (std::vector<double>* v : {&work_, &frame_, &bandFrequencies_, &current_, &maximumHold_, &peak_,
                                 &average_, &smoothed_, &sum_, &bandValuesA_, &bandValuesB_, &bandFrequenciesOut_}) {
    std::vector<double>().swap(*v);
  }
}

void CMFFT::Init() {
  const size_t n = static_cast<size_t>(halfFrame_);
  frameLength_ = 2 * halfFrame_;
  InitPermutedFftTables(frameLength_);  // shared by the analysis FFT: build them at set-up, not while analysing
  framePosition_ = 0;
  // The two slots past the frame are cleared again before each transform.
  ZeroBuffer(work_, 2 * n + 2);
  for (std::vector<double>* v : {&current_, &maximumHold_, &peak_, &average_, &smoothed_, &sum_}) ZeroBuffer(*v, n);
  // Frames are counted from 1, so the first analysed frame divides its sum by 1 and the average
  // equals that magnitude.
  frameCounter_ = 1;
  window_ = &SharedWindow(frameLength_, WindowShape::kBlackmanHarris4, true, kWindowGain);
  // Only the frame of the summed input is ever used, whatever the input count.
  ZeroBuffer(frame_, 2 * n);

  const int c = DivisionsPerOctave(bandResolution_);
  // Each step is one c-th of an octave in log10 units, so band k sits at 10 * 2^(k / c) Hz. The
  // quotient below works out to e = 11 for every c, which gives 12 octave bands from 10 Hz to
  // 20480 Hz or 34 third-octave bands.
  const double d = 0.30102999566398125 / c;
  const int e = static_cast<int>(std::floor(3.31135115757134 / (c * d)));
  bandCount_ = e != 0 ? c * e + 1 : 0;
  const size_t bands = static_cast<size_t>(bandCount_);
  ZeroBuffer(bandFrequencies_, bands);
  for (int k = 0; k < bandCount_; ++k) bandFrequencies_[k] = std::pow(10.0, d * k + 1.0);
  // The top band is pinned to 22000 Hz whatever the series gives.
  if (bandCount_ > 0) bandFrequencies_[bandCount_ - 1] = 22000.0;
  ZeroBuffer(bandValuesA_, bands);
  ZeroBuffer(bandValuesB_, bands);
  // This is a copy for readers; later copy-assignments at the same size reuse its storage.
  bandFrequenciesOut_ = bandFrequencies_;
  newData_ = 0;
}

void CMFFT::SetNumInputs(int count) {
  inputCount_ = count;
  Init();
}

void CMFFT::SetNumOutputs(int count) { outputCount_ = count; }

void CMFFT::SetSampleRate(double rate) {
  sampleRate_ = rate;
  Init();
}

void CMFFT::ClearStatistics() {
  for (std::vector<double>* v : {&current_, &maximumHold_, &peak_, &average_, &smoothed_, &sum_, &bandValuesA_,
                                 &bandValuesB_}) {
    std::fill(v->begin(), v->end(), 0.0);
  }
  bandFrequenciesOut_ = bandFrequencies_;  // same size: no allocation
  frameCounter_ = 1;
  newData_ = 0;
}

void CMFFT::SetParam(int id, double value) {
  switch (id) {
    case kMfftParamHalfFrame:
      halfFrame_ = TruncateSetting(value, 2, kMaxHalfFrame);
      Init();
      break;
    case kMfftParamBandResolution:
      bandResolution_ = TruncateSetting(value, -1, 1000);
      Init();
      break;
    case kMfftParamSpectrumMode:
      // Modes outside 0..3 make ComputeBandValues return without touching the band values.
      spectrumMode_ = TruncateSetting(value, -1, 1000);
      Init();
      break;
    case kMfftParamReset:
      ClearStatistics();  // keeps the half-filled frame
      break;
    default:
      break;
  }
}

double CMFFT::GetParam(int id) {
  switch (id) {
    case kMfftParamHalfFrame: return halfFrame_;
    case kMfftParamBandResolution: return bandResolution_;
    case kMfftParamSpectrumMode: return spectrumMode_;
    default: return 0.0;
  }
}

double CMFFT::GetInfo(int id) {
  switch (id) {
    case kMfftInfoBandResolution: return bandResolution_;
    case kMfftInfoHalfFrame: return halfFrame_;
    case kMfftInfoNewData: return newData_;
    case kMfftInfoBandCount: return bandCount_;
    default: return 0.0;
  }
}

double* CMFFT::GetBuffer(int id) {
  switch (id) {
    case kMfftBufferAverage:
    case kMfftBufferAverage2: return average_.data();
    case kMfftBufferMaximumHold: return maximumHold_.data();
    case kMfftBufferBandFrequencies: return bandFrequenciesOut_.data();
    case kMfftBufferBandValuesA: return bandValuesA_.data();
    case kMfftBufferBandValuesB: return bandValuesB_.data();
    default: return nullptr;
  }
}

int CMFFT::GetName(char* out) {
  // This writes five bytes including the terminator, so out must hold at least five.
  std::memcpy(out, "MFFT", 5);
  return 1;
}

void CMFFT::ProcessBlock(double** inputs, double** outputs, int frames) { Analyse(inputs, outputs, frames, true); }

void CMFFT::AnalyseBlock(double** inputs, double** outputs, int frames) { Analyse(inputs, outputs, frames, false); }

void CMFFT::Analyse(double** inputs, double** outputs, int frames, bool bandValues) {
  // Each input is copied to its output unless the pointers are the same, as in an in-place call.
  if (outputs != nullptr) {
    for (int c = 0; c < inputCount_; ++c) {
      if (outputs[c] != inputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(double) * std::max(frames, 0));
    }
  }
  const int n = halfFrame_;
  for (int i = 0; i < frames; ++i) {
    double x = 0.0;  // the sum of the channels, not their mean
    for (int c = 0; c < inputCount_; ++c) x += inputs[c][i];
    frame_[n + framePosition_] = x;
    // With N = 4096, frames complete after samples 4096, 8192 and so on. The first frame's lower
    // half is still the zeros from Init.
    if (++framePosition_ >= n) {
      framePosition_ = 0;
      AnalyseFrame();
      if (bandValues && bandResolution_ != kBandsNone) ComputeBandValues();
      newData_ = 1;
    }
  }
}

void CMFFT::AnalyseFrame() {
  const int n = halfFrame_;
  // Smoothing per frame of N samples; for the sizes in use it follows the magnitude almost at once.
  double a = std::pow(10.0, -n / (0.01 * sampleRate_));
  // On underflow or a zero rate the smoother takes the new magnitude outright.
  if (!(a > 1e-300) || !std::isfinite(a)) a = 0.0;
  double* work = work_.data();
  const double* window = window_->data();
  // The window is applied to a copy, so frame_ keeps raw samples for the shift below.
  for (int j = 0; j < frameLength_; ++j) work[j] = frame_[j] * window[j];
  work[frameLength_] = work[frameLength_ + 1] = 0.0;
  AnalysisRealFft(work, frameLength_, FftDirection::kForward);
  // The shift must come after the copy into work, since it overwrites the half the next frame
  // reuses.
  std::memcpy(frame_.data(), frame_.data() + n, sizeof(double) * n);

  const double counter = frameCounter_;
  for (int k = 0; k < n; ++k) {
    // Bins 0 to N - 1 are read as interleaved real and imaginary pairs.
    const double m = std::sqrt(work[2 * k] * work[2 * k] + work[2 * k + 1] * work[2 * k + 1]);
    current_[k] = m;
    sum_[k] += m;
    average_[k] = sum_[k] / counter;
    smoothed_[k] = SnapDenormal((smoothed_[k] - m) * a + m);
    maximumHold_[k] = std::max(maximumHold_[k], m);
    // A peak that is not exceeded falls to a quarter each frame, about 12 dB.
    peak_[k] = m > peak_[k] ? m : SnapDenormal(peak_[k] * 0.25);
  }
  ++frameCounter_;
}

void CMFFT::ComputeBandValues() {
  const double* a = nullptr;
  const double* b = nullptr;
  if (spectrumMode_ == 0 || spectrumMode_ == 2) {
    a = average_.data();
    b = smoothed_.data();
  } else if (spectrumMode_ == 1 || spectrumMode_ == 3) {
    a = maximumHold_.data();
    b = peak_.data();
  } else {
    return;
  }
  // halfFrame_ is passed as the bin count, so bin N - 1 is taken as rate / 2.
  AverageBinsIntoBands(a, halfFrame_, bandFrequencies_.data(), bandCount_, bandValuesA_.data(), sampleRate_);
  AverageBinsIntoBands(b, halfFrame_, bandFrequencies_.data(), bandCount_, bandValuesB_.data(), sampleRate_);
}

int CMFFT::CountBandCenters(int resolution) { return CountPreferredBands(resolution); }

void CMFFT::GetBandCenters(int resolution, double* out) { GetPreferredBands(resolution, out); }

}  // namespace vorn::dsp
