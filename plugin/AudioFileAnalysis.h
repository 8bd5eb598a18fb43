#pragma once
// CAudioFileAnalyzer: derives a custom threshold spectrum from a WAV or AIFF file, one step per
// call, so that the editor's worker thread can spread the work over its 10 ms ticks: open and check
// the file, convert it, analyse one block of 16384 frames per call, then average the long-term
// spectrum into the threshold bands and hand it over.
//
// The file's header is probed before anything is loaded: channels (1 or 2), rate (1 kHz .. 768 kHz)
// and length (at least one block, at most ten minutes) are checked first, so a hostile header can
// neither exhaust memory nor reach the analyser with a rate of 0. An allocation failure ends the
// analysis with a message. The result is checked before it is handed over: a silent file would give
// a spectrum whose largest level is 0, which the engine divides by.
//
// Threads: Start on the editor thread (under the plug-in mutex, while no analysis runs), Process on
// the worker thread only; the sink's operations are called from the worker. Messages and labels
// carry the file name as data, never as a format.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/CustomThreshold.h"

namespace vorn::dsp {
class AudioFileReader;
class CMFFT;
}  // namespace vorn::dsp

// What the analysis reports to and hands over to its owner.
class AudioFileAnalysisSink {
 public:
  virtual ~AudioFileAnalysisSink() = default;
  // The custom-threshold menu's label.
  virtual void ShowAnalysisLabel(const char* text) = 0;
  // The label back to the current threshold's name: a failed analysis leaves it as it was.
  virtual void RestoreThresholdLabel() = 0;
  // A modal message: title names the outcome, text the file (or the new name).
  virtual void ShowAnalysisAlert(const char* text, const char* title) = 0;
  // The finished spectrum (134 bands, checked) and the threshold's new name; false when the owner
  // could not take it.
  virtual bool CommitAnalysedThreshold(const std::string& name, const double* frequencies, const double* levels) = 0;
  // The levels the current threshold holds, into levels (134 values): bands the file's rate cannot
  // measure keep them.
  virtual void CopyCurrentLevels(double* levels) = 0;
};

class CAudioFileAnalyzer {
 public:
  static constexpr int kBlockLength = 16384;
  static constexpr uint32_t kMaxSeconds = 600;
  static constexpr uint32_t kMinRate = 1000;
  static constexpr uint32_t kMaxRate = 768000;

  // The messages (alert titles).
  static constexpr const char* kCorrupt = "Error: file corrupt or unsupported!";
  static constexpr const char* kChannels = "Error: mono/stereo files supported!";
  static constexpr const char* kTooLong = "Error: File too long (10min max)";
  static constexpr const char* kTooShort = "Error: File too short (16384 samples min)";
  static constexpr const char* kSilent = "Error: file holds no signal!";
  static constexpr const char* kOutOfMemory = "Error: not enough memory!";
  static constexpr const char* kSuccess = "Success!";

  CAudioFileAnalyzer();
  ~CAudioFileAnalyzer();
  CAudioFileAnalyzer(const CAudioFileAnalyzer&) = delete;
  CAudioFileAnalyzer& operator=(const CAudioFileAnalyzer&) = delete;

  // Step 0 with this file; name: the threshold's name on success (the file's base name).
  void Start(AudioFileAnalysisSink* sink, const std::string& path, const std::string& name);
  // One step; true: call again, false: finished (the outcome's alert has been shown) and every
  // resource freed.
  bool Process();
  // Frees whatever a running analysis holds (also done by the destructor).
  void Release();

  int Step() const { return step_; }
  const std::string& Message() const { return message_; }

 private:
  bool Fail(const char* message);
  bool Open();
  bool Prepare();
  bool AnalyseOneBlock();
  bool Finish();
  void Label(int percent);

  AudioFileAnalysisSink* sink_ = nullptr;
  std::string path_;
  std::string name_;
  std::string message_;
  int step_ = 0;
  bool labelShown_ = false;  // the label shows the progress
  std::unique_ptr<vorn::dsp::AudioFileReader> reader_;
  std::unique_ptr<vorn::dsp::CMFFT> analyser_;
  std::vector<double> samples_[2];
  int channels_ = 0;
  uint32_t frames_ = 0;
  uint32_t rate_ = 0;
  uint32_t position_ = 0;
};

// True for ".wav" and ".aiff", compared with case.
bool IsAnalysableAudioExtension(const std::string& extension);
