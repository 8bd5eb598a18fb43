#pragma once
// FFT spectrum analyser on CPluginProcessor: sums its input channels, cuts the sum into frames of 2N
// samples that overlap by half, windows each frame (4-term Blackman-Harris, normalised, +8 dB), takes
// its real FFT and keeps six spectra of N bins: current magnitude, maximum hold, decaying peak,
// average since reset, smoothed and running sum. It averages spectra into fractional-octave bands
// on request and hands out band centres from the preferred-frequency table.
//
// Real-time contract: Init (and SetNumInputs, SetSampleRate, SetParam ids 0..2, which call it)
// allocates and belongs to set-up. ProcessBlock, AnalyseBlock and SetParam(3) allocate nothing and
// take no lock. Buffers from GetBuffer stay valid until the next Init.
//
// Threads: one writer and readers that hold the writer's lock. The plug-in's threshold recorder is
// fed on the audio thread inside the block, which runs under the plug-in mutex; its spectra and band
// values are read (GetBuffer, GetInfo, the inspection getters) and reset (SetParam(3)) by the
// command handling and the editor timer hook on the main thread, which take the plug-in mutex too,
// so no reader ever sees a frame half written. The arrays themselves are plain: a reader that does
// not hold the writer's lock must not read them. Only the new-data mark is atomic, so that it can
// be polled without the lock. Temporary instances (file analysis) live on one thread.

#include <atomic>
#include <vector>

#include "dsp/analysis/CPluginProcessor.h"

namespace vorn::dsp {

// The ids owners pass to SetParam/GetParam, GetInfo and GetBuffer. Their numbers are fixed by the
// processor interface (callers elsewhere use them as numbers); the gaps are ids CMFFT does not answer
// (GetInfo gives 0, GetBuffer null). kMfftBufferAverage2 is a second id of the same average spectrum.
enum MfftParam : int {
  kMfftParamHalfFrame = 0,
  kMfftParamBandResolution = 1,
  kMfftParamSpectrumMode = 2,
  kMfftParamReset = 3,
};

enum MfftInfo : int {
  kMfftInfoBandResolution = 1,
  kMfftInfoHalfFrame = 5,
  kMfftInfoNewData = 9,
  kMfftInfoBandCount = 10,
};

enum MfftBuffer : int {
  kMfftBufferAverage = 6,
  kMfftBufferMaximumHold = 7,
  kMfftBufferAverage2 = 8,
  kMfftBufferBandFrequencies = 11,
  kMfftBufferBandValuesA = 12,
  kMfftBufferBandValuesB = 13,
};

// MfftParam 1: fractional-octave band averaging.
enum BandResolution : int {
  kBandsNone = 0,
  kBandsOctave = 1,
  kBandsThird = 2,
  kBandsSixth = 3,
  kBandsTwelfth = 4,
  kBands24th = 5,
};

class CMFFT : public CPluginProcessor {
public:
  CMFFT();
  ~CMFFT() override;

  void ProcessBlock(double** inputs, double** outputs, int frames) override;
  void SetNumInputs(int count) override;
  void SetNumOutputs(int count) override;
  void SetSampleRate(double rate) override;
  int GetNumParams() override { return 4; }
  void SetParam(int id, double value) override;
  double GetParam(int id) override;
  double GetInfo(int id) override;
  double* GetBuffer(int id) override;
  int GetName(char* out) override;

  // As ProcessBlock without band averaging; outputs may be null (no copy).
  void AnalyseBlock(double** inputs, double** outputs, int frames);

  void Init();
  void FreeBuffers();

  // Centres of the display band lists (a different scale from MfftParam 1: 3 every preferred
  // number, 2 every second, 1 every fourth, 0 every eighth), within 10 Hz .. 22050 Hz.
  int CountBandCenters(int resolution);
  void GetBandCenters(int resolution, double* out);

  // Spectra that the ids do not hand out, for inspection.
  const double* GetCurrentMagnitude() const { return current_.data(); }
  const double* GetPeak() const { return peak_.data(); }
  const double* GetSmoothed() const { return smoothed_.data(); }
  const double* GetRunningSum() const { return sum_.data(); }

private:
  void Analyse(double** inputs, double** outputs, int frames, bool bandValues);
  void AnalyseFrame();
  void ComputeBandValues();
  void ClearStatistics();

  int bandResolution_ = 0;
  int halfFrame_ = 4096;
  int spectrumMode_ = 0;
  int frameLength_ = 8192;
  std::vector<double> work_, frame_;
  const std::vector<double>* window_ = nullptr;  // shared by every analyser of the same frame length
  int framePosition_ = 0;
  int bandCount_ = 0;
  std::vector<double> bandFrequencies_;
  std::vector<double> current_, maximumHold_, peak_, average_, smoothed_, sum_;
  int frameCounter_ = 1;
  std::vector<double> bandValuesA_, bandValuesB_, bandFrequenciesOut_;
  std::atomic<int> newData_{0};  // 1 after an analysed frame; polled without the lock
};

// Averages a spectrum of `bins` bins (bin bins - 1 at rate / 2) into bands: band i is the mean of
// the bins from its lower to its upper neighbour's frequency; the first and last bands take the
// single bin at their own frequency. A band whose upper neighbour lies above rate / 2 is left
// unchanged, the end bands included, so nothing is read past the spectrum at low rates.
void AverageBinsIntoBands(const double* spectrum, int bins, const double* bandFrequencies, int bands, double* out,
                          double sampleRate);

}  // namespace vorn::dsp
