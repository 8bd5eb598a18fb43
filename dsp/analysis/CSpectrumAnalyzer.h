#pragma once
// The editor's display analyser: the audio thread pushes samples into a 2 s ring; the editor thread
// cuts them into overlapping windowed frames (N = 2B points, hop B / 4), keeps a running mean, a
// smoothed (instant rise, per-frame fall) and a peak-hold magnitude spectrum of B bins, and maps all
// three onto display bands taken from the preferred-frequency table.
//
// Threads and allocation:
// - Configure / Allocate: set-up thread, under the plug-in mutex; they allocate the ring, the frame
//   and the frame. The per-bin spectra (mean, smoothed, peak), the display arrays and the band
//   frequencies are allocated once, at their largest size, by the constructor and never move, so an
//   editor holding their addresses never reads freed memory, whatever rate or resolution changes the
//   set-up goes through; only their first GetBinCount() (GetBandCount()) entries are meaningful.
//   The spectra and the latency delay start as untouched zero pages and are cleared only as far as
//   they are used (the bin count, the delay length): the usual set-up uses a quarter of the spectra
//   and a few thousand of the delay's samples, and the rest costs neither time nor memory.
// - PushSample / Feed: audio thread, under the plug-in mutex; they only copy. A full ring drops samples.
// - Compute: editor thread, under the plug-in mutex. It analyses at most kMaxFramesPerCompute frames
//   per call, skipping older waiting audio beyond that, so a backlog (an editor that stalled, a window
//   that reopened) cannot hold the mutex, and with it the audio thread, for dozens of large FFTs.
// - MapToDisplay: editor thread, without the mutex; writes the display arrays the scope draws.
// Nothing allocates outside Configure, Allocate and the constructor.

#include <atomic>
#include <vector>

#include "dsp/common/ZeroedArray.h"

namespace vorn::dsp {

class CSpectrumAnalyzer {
public:
  static constexpr int kOverlap = 4;
  static constexpr int kDisplayBandResolution = 2;
  static constexpr int kDelayCapacity = 131072;
  static constexpr int kMaxFramesPerCompute = 8;
  static constexpr int kMaxBins = 16384;

  CSpectrumAnalyzer();

  // binCount: 4096 (8192-point frames) or 16384 for the high-resolution analyser; any power of two
  // from 16 to kMaxBins. delayInSamples: latency compensation in front of the ring (at most the capacity).
  void Configure(double sampleRate, int binCount, int delayInSamples);
  void Allocate();
  void Reset();

  void PushSample(double x);
  // Mid (side 0) or side (side 1) of a pair of channels, or the single channel of a mono signal.
  void Feed(double** in, int n, int channels, int side, bool midSide);

  void Compute();
  void MapToDisplay();

  bool IsReady() const { return ready_.load(); }
  bool HasNewData() const { return newData_; }
  int GetBinCount() const { return bins_; }
  double GetSampleRate() const { return sampleRate_; }
  int GetDelayLength() const { return delayLength_; }
  // Limited to 0 .. kDelayCapacity. A change restarts the delay from silence at position 0, so a
  // shorter delay can never be read past its end.
  void SetDelayLength(int delayInSamples);
  int GetFill() const { return fill_; }
  // The smoothed spectrum's coefficients per frame: fall while a level falls, rise while it rises
  // (0: at once). Configure sets its own (rise 0, the fall of a 1 s smoothing time); an owner may
  // replace them until the next Configure.
  void SetSmoothing(double fallCoefficient, double riseCoefficient);
  double GetFallCoefficient() const { return fall_; }
  double GetRiseCoefficient() const { return rise_; }
  const double* GetMagnitudes() const { return magnitude_.data(); }
  const double* GetMeanSpectrum() const { return mean_.get(); }
  const double* GetSmoothedSpectrum() const { return smoothed_.get(); }
  const double* GetPeakSpectrum() const { return peak_.get(); }
  const std::vector<double>& GetWindow() const { return *window_; }

  // What the display reads by address.
  int GetBandCount() const { return bandCount_.load(); }
  const double* GetBandFrequencies() const { return bandFrequencies_.data(); }
  const double* GetDisplayMean() const { return displayMean_.data(); }
  const double* GetDisplaySmoothed() const { return displaySmoothed_.data(); }
  const double* GetDisplayPeak() const { return displayPeak_.data(); }

private:
  void BuildBandList(int bandResolution);
  void AnalyseFrame();
  void SkipSamples(int count);

  int channels_ = 2;
  double sampleRate_ = 44100.0;
  int bins_ = 4096;
  int bandResolution_ = kDisplayBandResolution;
  std::atomic<bool> ready_{false};
  bool newData_ = false;
  double rise_ = 0.0, fall_ = 0.0;

  ZeroedArray ring_;  // ringSize_ entries, ringLength_ of them in use once allocated
  int ringSize_ = 0;
  int ringLength_ = 1;
  int writePosition_ = 0, readPosition_ = 0, fill_ = 0;

  ZeroedArray delay_;  // kDelayCapacity once configured; [0, delayLength_) in use
  int delayLength_ = 0, delayPosition_ = 0;

  int frameSize_ = 8192;
  std::vector<double> frame_, work_;
  const std::vector<double>* window_;  // shared by every analyser of the same frame size
  std::vector<double> magnitude_;
  ZeroedArray mean_, smoothed_, peak_;  // kMaxBins each; [0, bins_) in use
  int frameCount_ = 1;

  std::atomic<int> bandCount_{0};
  std::vector<double> bandFrequencies_, displayMean_, displaySmoothed_, displayPeak_;
};

// Maps a magnitude spectrum of `bins` bins (bin bins - 1 at rate / 2) onto `bands` band frequencies:
// the mean of the bins between a band's neighbours where at least three fall there, else the
// spectrum interpolated at the band's own frequency between the two bins around it. Reads only
// S[0 .. bins - 1] and never gives a negative value for a non-negative spectrum.
void MapSpectrumToBands(const double* spectrum, int bins, const double* bandFrequencies, int bands, double* out,
                        double sampleRate);

}  // namespace vorn::dsp
