#pragma once
// One inserted plug-in instance as the library sees it: its host controls with gestures and the
// host's view of their values, the instance's host format, rate, block quantum, bypass, side-chain
// state and change counter, its editor port and idle, and the render callback.
//
// The binding fills the virtual hooks; the host drives the instance through the public
// operations. Threads: the render callback runs on the host's audio thread and reads only atomics
// here (bypass value, side-chain state); everything else runs on host or editor threads. Control
// writes, gestures and pending value returns are kept under a small lock of the library's own,
// which is never taken on the audio path.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtas_sdk/LibraryTypes.h"
#include "platform/rtas_sdk/PluginControls.h"

class CPlugInView;

// A state chunk as the host hands it over: a 56-byte header, then the payload. The host says how
// many bytes it allocated so that a plug-in can stay inside them.
struct PlugInChunk {
  static constexpr int kHeaderSize = 56;
  unsigned char* data = nullptr;
  int capacity = 0;  // bytes at data

  // Little-endian fields of the header; zero / no-ops when the chunk is shorter than the header.
  int32_t ReadSize() const;
  void WriteSize(int32_t size);
  OSType ReadID() const;
  void WriteID(OSType id);
};

// What the library recorded for the host about its controls.
struct ControlEvent {
  enum Kind { kWrite, kOpenGesture, kCloseGesture };
  Kind kind;
  int index;
  int32_t value;     // for writes
  int gestureDepth;  // after the event
};

class CEffectProcessRTAS;

class CProcess {
 public:
  // How a value the plug-in writes comes back through ApplyHostControlChange: inside the write
  // itself, or later from ServiceIdle / DeliverPendingValues.
  enum class ValueReturn { kImmediate, kDeferred };

  CProcess() = default;
  virtual ~CProcess() = default;
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // ---- Hooks the binding fills ----
  virtual void BuildHostControls() {}
  virtual void ApplyHostControlChange(int index) {}
  virtual int32_t CountStateChunks(int* count) { return kLibraryUnsupported; }
  virtual int32_t StateChunkIdAt(int index, OSType* id) { return kLibraryUnsupported; }
  virtual int32_t MeasureStateChunk(OSType id, int* size) { return kLibraryUnsupported; }
  virtual int32_t SaveStateChunk(OSType id, PlugInChunk* chunk) { return kLibraryUnsupported; }
  virtual int32_t LoadStateChunk(OSType id, PlugInChunk* chunk) { return kLibraryUnsupported; }
  virtual int32_t CompareStateChunk(PlugInChunk* chunk, bool* equal) { return kLibraryUnsupported; }
  virtual void GetEditorBounds(Rect16* bounds) {}
  virtual CPlugInView* CreateEditorView() { return nullptr; }
  virtual void SetHostWindowPort(HostGraphicsPort* port) {}
  virtual void RunIdle() {}
  virtual int32_t ControlUnderMouse(Point16 where, int* control) { return kLibraryUnsupported; }
  virtual int ReturnsZeroHook(int a, int b) { return 0; }
  virtual void SideChainConnected() {}
  virtual void SideChainDisconnected() {}
  // The render side, when the process has one.
  virtual CEffectProcessRTAS* AsRTAS() { return nullptr; }

  // ---- Controls ----
  void AppendHostControl(CPluginControl* control);  // takes ownership; indices from 1
  int CountControls() const { return static_cast<int>(mControls.size()); }
  bool IsValidControlIndex(int index) const { return index >= 1 && index <= CountControls(); }
  CPluginControl* ControlAt(int index) const;  // null for an invalid index
  // The plug-in tells the host a value; it returns through ApplyHostControlChange.
  void WriteControlValue(int index, int32_t hostValue);
  int32_t FetchControlValue(int index, int32_t* value) const;
  int32_t FetchControlDefault(int index, int32_t* value) const;
  void OpenControlGesture(int index);
  void CloseControlGesture(int index);
  int GestureDepth(int index) const;

  // ---- Host side ----
  // The host (its own controls or automation playback) sets a control and reports it.
  void SetControlValueFromHost(int index, int32_t hostValue);
  void SetValueReturnMode(ValueReturn mode) { mReturnMode = mode; }
  // Delivers pending value returns; ServiceIdle does the same.
  void DeliverPendingValues();
  void ServiceIdle() { DeliverPendingValues(); }
  std::vector<ControlEvent> TakeControlEvents();
  // The library's idle entry.
  void Idle() { RunIdle(); }
  void AttachViewPort(HostGraphicsPort* port) { mPort = port; }
  HostGraphicsPort* GetAttachedPort() const { return mPort; }
  void SetHostProcessId(int32_t id) { mHostProcessId = id; }
  int32_t GetHostProcessId() const { return mHostProcessId; }
  int GetChangeCounter() const { return mChangeCounter.load(); }
  void AddToChangeCounter(int n) { mChangeCounter.fetch_add(n); }

 private:
  std::vector<std::unique_ptr<CPluginControl>> mControls;
  mutable std::mutex mLock;  // events, gestures and pending returns
  std::vector<ControlEvent> mEvents;
  std::vector<int> mGestureDepth;
  std::deque<int> mPending;
  ValueReturn mReturnMode = ValueReturn::kImmediate;
  HostGraphicsPort* mPort = nullptr;
  int32_t mHostProcessId = 0;
  std::atomic<int> mChangeCounter{0};
};

class CEffectProcess : public CProcess {
 public:
  void SetBypassControlIndex(int index) { mBypassIndex = index; }
  int GetMasterBypassIndex() const { return mBypassIndex; }
  bool IsMasterBypassed() const;

  void SetHostFormat(int inputs, int outputs) {
    mHostInputs = inputs;
    mHostOutputs = outputs;
  }
  int CountHostInputs() const { return mHostInputs; }
  int CountHostOutputs() const { return mHostOutputs; }
  void SetSampleRate(int hertz) { mSampleRate = hertz; }
  int GetSampleRate() const { return mSampleRate; }
  void SetSideChainState(bool connected) { mSideChain.store(connected); }
  bool IsSideChainConnected() const { return mSideChain.load(); }

 private:
  int mBypassIndex = 0;
  int mHostInputs = 1, mHostOutputs = 1;
  int mSampleRate = 44100;
  std::atomic<bool> mSideChain{false};
};

class CEffectProcessRTAS : public virtual CEffectProcess {
 public:
  static constexpr int kMaxRenderChannels = 16;

  CEffectProcessRTAS* AsRTAS() override { return this; }

  virtual void RenderBlock(float** inputs, float** outputs, int nFrames) {}
  virtual int32_t GetLatencySamples(int* samples) { return kLibraryUnsupported; }
  virtual int32_t CanAutomateControl(int control, int16_t* yes) { return kLibraryUnsupported; }

  // 32, or the host's largest quantum when the host offers the query and gives a positive one.
  int HostBlockSize() const;

  // The render callback: the host's input buffers, then the side-chain buffer when the side chain
  // is connected, and the output buffers. Counts beyond kMaxRenderChannels are cut.
  void RenderAudio(float* const* hostInputs, int nInputs, float* sideChain, float* const* hostOutputs,
                   int nOutputs, int nFrames);
};
