#pragma once
// A plug-in standing in for the host binding in tests: it fills the operations the binding would,
// records what the framework reports to the host (noting whether the plug-in mutex was held), and
// drives blocks the way the binding does.

#include <functional>
#include <vector>

#include "framework/IPlugBase.h"

class TestPlug : public IPlugBase {
 public:
  enum class Call { kBeginEdit, kReport, kEndEdit, kProgramChange, kParamChange, kResize };
  struct Record {
    Call call;
    int paramIdx;    // the editor width for a resize
    double value;    // reported normalised value, the parameter's plain value at a change, or
                     // the editor height for a resize
    bool mutexHeld;  // the plug-in mutex was held by this thread at the time
  };

  // Like the binding's constructor: IPlugBase with format RTAS, then the delay line (when there
  // are inputs), all records connected, block size 1024.
  explicit TestPlug(int nParams = 4, const char* channelIO = "2-1", int nPresets = 1, int latency = 0);

  // The binding's per-block steps under the plug-in mutex.
  void ProcessHostBlock(float** in, float** out, int nFrames);
  void ProcessHostBlockBypassed(float** in, float** out, int nFrames);
  void ConnectChannels(int nIn, int nOut);

  std::vector<Record> records;
  // Off: nothing is recorded. For the fuzz targets, where the probe thread behind every record's
  // mutexHeld would cost more than the reading under test.
  bool recording = true;
  int processBlockCalls = 0;
  // Optional replacements for the plug-in's processing and parameter handling.
  std::function<void(double**, double**, int)> onProcess;
  std::function<void(int)> onParamChange;

  void HandleParamChange(int paramIdx) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void BeginHostParamEdit(int paramIdx) override;
  void ReportParamToHost(int paramIdx, double normalized) override;
  void EndHostParamEdit(int paramIdx) override;
  void ReportProgramChangeToHost() override;
  double GetTransportSamplePos() override { return 0.0; }
  double GetTransportTempo() override { return 0.0; }
  void GetTransportTimeSig(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  bool RequestEditorResize(int width, int height, int mode) override;
  bool SendEvent(IPlugEvent*) override { return false; }

  // True when another thread cannot take the plug-in mutex right now.
  bool MutexHeld();

  using IPlugBase::CreateDelayLine;
  using IPlugBase::DeleteEditor;

 private:
  void RunHostBlock(float** in, float** out, int nFrames, bool bypassed);
  void Note(Call call, int paramIdx, double value);
};
