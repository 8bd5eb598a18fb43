#include "plugin/AudioFileAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dsp/analysis/CMFFT.h"
#include "dsp/io/AudioFileReader.h"
#include "framework/Trace.h"

using vorn::dsp::AudioFileReader;
using vorn::dsp::CMFFT;

bool IsAnalysableAudioExtension(const std::string& extension) {
  return extension == ".wav" || extension == ".aiff";
}

CAudioFileAnalyzer::CAudioFileAnalyzer() = default;

CAudioFileAnalyzer::~CAudioFileAnalyzer() { Release(); }

void CAudioFileAnalyzer::Release() {
  analyser_.reset();
  reader_.reset();
  for (auto& s : samples_) std::vector<double>().swap(s);
  channels_ = 0;
  frames_ = rate_ = position_ = 0;
}

void CAudioFileAnalyzer::Start(AudioFileAnalysisSink* sink, const std::string& path, const std::string& name) {
  Release();
  sink_ = sink;
  path_ = path;
  name_ = name;
  message_.clear();
  step_ = 0;
  labelShown_ = false;
}

bool CAudioFileAnalyzer::Fail(const char* message) {
  message_ = message;
  Release();
  if (labelShown_ && sink_) sink_->RestoreThresholdLabel();
  labelShown_ = false;
  if (sink_) sink_->ShowAnalysisAlert(path_.c_str(), message_.c_str());
  return false;
}

void CAudioFileAnalyzer::Label(int percent) {
  char text[256];
  std::snprintf(text, sizeof text, "Analyzing: %d %%", percent);
  labelShown_ = true;
  if (sink_) sink_->ShowAnalysisLabel(text);
}

bool CAudioFileAnalyzer::Process() {
  if (!sink_) return false;
  // Every allocation of the analysis happens in here, on the worker thread: a failure must end the
  // analysis with a message, not escape the thread and end the host.
  try {
    switch (step_) {
      case 0: return Open();
      case 1: return Prepare();
      case 2: return AnalyseOneBlock();
      case 3: return Finish();
      default: return false;
    }
  } catch (const std::bad_alloc&) {
    return Fail(kOutOfMemory);
  }
}

bool CAudioFileAnalyzer::Open() {
  message_.clear();
  reader_ = std::make_unique<AudioFileReader>();
  // The header first: nothing is loaded before channels, rate and length are known to be usable.
  if (reader_->Load(path_.c_str(), 0, 0, true) != vorn::dsp::kAudioFileOk) return Fail(kCorrupt);
  rate_ = reader_->GetSampleRate();
  channels_ = reader_->GetChannels();
  frames_ = reader_->GetFrames();
  Trace("Process", __LINE__, "Name      : %s\n", path_.c_str());
  Trace("Process", __LINE__, "Samplerate: %.1lf\n", static_cast<double>(rate_));
  Trace("Process", __LINE__, "Channels  : %d\n", channels_);
  Trace("Process", __LINE__, "Frames    : %d\n", static_cast<int>(frames_));
  if (rate_ < kMinRate || rate_ > kMaxRate) return Fail(kCorrupt);
  if (channels_ != 1 && channels_ != 2) return Fail(kChannels);
  if (static_cast<uint64_t>(frames_) > static_cast<uint64_t>(kMaxSeconds) * rate_) return Fail(kTooLong);
  // Shorter than one block, nothing would be measured and the levels would all be 0.
  if (frames_ < static_cast<uint32_t>(kBlockLength)) return Fail(kTooShort);
  step_ = 1;
  return true;
}

bool CAudioFileAnalyzer::Prepare() {
  const vorn::dsp::AudioFileError result = reader_->Load(path_.c_str(), 0, 0, false);
  if (result == vorn::dsp::kAudioFileRawAllocFailed || result == vorn::dsp::kAudioFileSampleAllocFailed)
    return Fail(kOutOfMemory);
  // The file may have changed since the probe: its header must still say what was checked.
  if (result != vorn::dsp::kAudioFileOk || reader_->GetChannels() != channels_ || reader_->GetFrames() != frames_ ||
      reader_->GetSampleRate() != rate_)
    return Fail(kCorrupt);

  analyser_ = std::make_unique<CMFFT>();
  analyser_->SetNumInputs(channels_);
  analyser_->SetNumOutputs(channels_);
  analyser_->SetSampleRate(rate_);
  analyser_->SetParam(vorn::dsp::kMfftParamHalfFrame, kBlockLength);
  analyser_->SetParam(vorn::dsp::kMfftParamBandResolution, 3);
  analyser_->SetParam(vorn::dsp::kMfftParamSpectrumMode, 0);

  for (int c = 0; c < channels_; ++c) {
    const float* source = reader_->GetChannel(static_cast<uint32_t>(c), true);
    if (!source) return Fail(kCorrupt);
    samples_[c].assign(source, source + frames_);
    reader_->GetChannel(static_cast<uint32_t>(c), false);
  }
  reader_.reset();  // the float copy is no longer needed
  position_ = 0;
  Label(0);
  step_ = 2;
  return true;
}

bool CAudioFileAnalyzer::AnalyseOneBlock() {
  const uint32_t n = std::min<uint32_t>(frames_ - position_, kBlockLength);
  double* inputs[2] = {samples_[0].data() + position_, channels_ > 1 ? samples_[1].data() + position_ : nullptr};
  analyser_->AnalyseBlock(inputs, nullptr, static_cast<int>(n));
  position_ += n;
  if (position_ < frames_) {
    // In double: position x 100 overflows 32 bits for long files at high rates.
    Label(static_cast<int>(static_cast<double>(position_) / frames_ * 100.0));
  } else {
    Label(100);
    step_ = 3;
  }
  return true;
}

bool CAudioFileAnalyzer::Finish() {
  const int bins = static_cast<int>(analyser_->GetInfo(vorn::dsp::kMfftInfoHalfFrame));
  const double* spectrum = analyser_->GetBuffer(vorn::dsp::kMfftBufferAverage);
  // The band grid must be the one the threshold arrays hold; anything else would overrun them.
  if (analyser_->CountBandCenters(2) != kCustomThresholdBands || !spectrum) return Fail(kCorrupt);
  double frequencies[kCustomThresholdBands];
  double levels[kCustomThresholdBands];
  analyser_->GetBandCenters(2, frequencies);
  sink_->CopyCurrentLevels(levels);
  vorn::dsp::AverageBinsIntoBands(spectrum, bins, frequencies, kCustomThresholdBands, levels, rate_);
  Release();
  // A silent file has no largest level to scale by.
  if (!IsValidThresholdSpectrum(kCustomThresholdBands, frequencies, levels) ||
      !HoldsSignal(kCustomThresholdBands, levels))
    return Fail(kSilent);
  if (!sink_->CommitAnalysedThreshold(name_, frequencies, levels)) return Fail(kCorrupt);
  sink_->ShowAnalysisLabel(name_.c_str());
  message_ = kSuccess;
  sink_->ShowAnalysisAlert(name_.c_str(), message_.c_str());
  return false;
}
