#pragma once
// IPlugRTAS: the plug-in base for the host's plug-in library. It carries the host-facing operations
// of IPlugBase to the attached process: parameter reports and edit gestures, program changes, the
// transport queries, host identification, editor resizing and state-change marks; and it runs the
// host's blocks (channel connection, normal or bypassed processing under the plug-in mutex) and
// applies host control changes to parameters.
//
// Threads: ProcessHostBlock / ProcessHostBlockBypassed run on the host's audio thread and hold the
// plug-in mutex for the block; they allocate nothing. ApplyControlFromHost and the side-chain
// change take the same mutex on the host's thread. Until a process is attached, reports and
// gestures to the host do nothing.

#include <atomic>

#include "framework/IPlugBase.h"

class IPlugProcessRTAS;

class IPlugRTAS : public IPlugBase {
 public:
  // hostParamCount: how many parameters a program change reports. The rest as IPlugBase, up to its
  // three flags; sideChainChannels > 0 marks the last input as a side chain.
  IPlugRTAS(int hostParamCount, int nParams, const char* channelIOStr, int nPresets, const char* effectName,
            const char* productName, const char* makerName, int version, int uniqueId, int makerId,
            int latency, bool optionA, bool optionB, bool optionC, int sideChainChannels);
  ~IPlugRTAS() override;

  // ---- IPlugBase operations for the host ----
  void BeginHostParamEdit(int paramIdx) override;
  void ReportParamToHost(int paramIdx, double normalized) override;
  void EndHostParamEdit(int paramIdx) override;
  void ReportProgramChangeToHost() override;
  double GetTransportSamplePos() override;
  double GetTransportTempo() override;
  void GetTransportTimeSig(int* numerator, int* denominator) override;
  void GetTransportInfo(ITransportInfo* info) override;
  int GetHostCode() override;
  bool RequestEditorResize(int width, int height, int mode) override;
  bool SendEvent(IPlugEvent* event) override;
  void MarkHostStateChanged() override;

  // ---- Binding operations ----
  // Links the plug-in to its process: free preset slots go, the block size becomes the host's,
  // then HandleHostAttached.
  void AttachProcess(IPlugProcessRTAS* process);
  IPlugProcessRTAS* GetAttachedProcess() const { return mProcess; }
  // Connects the first `inputs` inputs (one more while the side chain is connected) and the first
  // `outputs` outputs, the rest disconnected. Counts are clamped to the plug-in's channels.
  void ConnectChannels(int inputs, int outputs);
  void ProcessHostBlock(float** inputs, float** outputs, int nFrames);
  void ProcessHostBlockBypassed(float** inputs, float** outputs, int nFrames);
  // On a real change: clears the scratch buffers (under the plug-in mutex, so that no block is
  // reading them), then stores the state.
  void SetSideChainConnected(bool connected);
  bool IsSideChainConnected() const { return mSideChainConnected.load(); }
  bool HasSideChain() const { return mSideChainPresent; }
  // The host changed control `control` (parameter control - 2): the editor sees the value, the
  // parameter stores it clamped to its range, then HandleParamChange. Other indices do nothing.
  void ApplyControlFromHost(int control);
  int GetHostParamCount() const { return mHostParamCount; }

 private:
  void RunHostBlock(float** inputs, float** outputs, int nFrames, bool bypassed);
  bool IsReportableParam(int paramIdx) const;

  bool mSideChainPresent = false;
  std::atomic<bool> mSideChainConnected{false};
  IPlugProcessRTAS* mProcess = nullptr;
  int mHostParamCount = 0;
};

// The plug-in factory the process calls, defined by the plug-in: builds one instance under a
// process-wide mutex.
IPlugRTAS* CreatePluginInstance();
