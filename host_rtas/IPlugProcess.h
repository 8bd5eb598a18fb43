#pragma once
// The process side of the binding: one library process per inserted instance, owning exactly one
// plug-in. IPlugProcess answers the library's hooks (host controls, state chunks, editor hosting,
// idle); IPlugProcessRTAS adds the render path, latency, block size and transport.
//
// Threads: RenderBlock runs on the host's audio thread; everything else on the host's or the
// editor's thread. The process takes no lock of its own: the plug-in's mutex guards the plug-in.

#include <cstdint>
#include <memory>

#include "platform/rtas_sdk/LibraryTypes.h"
#include "platform/rtas_sdk/Process.h"

class IGraphics;
class IPlugCustomUI;
class IPlugDigiView;
class IPlugRTAS;

// The operations the plug-in side reaches on its process, in this order.
class ProcessInterface {
 public:
  virtual ~ProcessInterface() = default;
  virtual void StoreControlValue(int control, int32_t hostValue) = 0;
  virtual int32_t ReadControlValue(int control, int32_t* value) = 0;
  virtual int32_t ReadControlDefault(int control, int32_t* value) = 0;
  virtual void SetEditorUI(IPlugCustomUI* adapter) = 0;
  virtual void BeginControlEdit(int control) = 0;
  virtual void EndControlEdit(int control) = 0;
  virtual void IdleProcessAndGroup() = 0;
  virtual int GetReservedValue() = 0;
  virtual void* UseOwnResources() = 0;
  virtual void RestoreResources(void* previous) = 0;
};

// The state-chunk result for a foreign id or a state that cannot be written or read.
constexpr int32_t kChunkIdMismatch = -7157;

class IPlugProcess : public virtual CEffectProcess, public ProcessInterface {
 public:
  explicit IPlugProcess(OSType plugInId);
  ~IPlugProcess() override;

  // ---- ProcessInterface ----
  void StoreControlValue(int control, int32_t hostValue) override;
  int32_t ReadControlValue(int control, int32_t* value) override;
  int32_t ReadControlDefault(int control, int32_t* value) override;
  void SetEditorUI(IPlugCustomUI* adapter) override;
  void BeginControlEdit(int control) override;
  void EndControlEdit(int control) override;
  void IdleProcessAndGroup() override;
  int GetReservedValue() override { return mReservedValue; }
  void* UseOwnResources() override;
  void RestoreResources(void* previous) override;

  // ---- Editor hosting ----
  void SetHostWindowPort(HostGraphicsPort* port) override;
  void GetEditorBounds(Rect16* bounds) override;
  void RunIdle() override;
  CPlugInView* CreateEditorView() override;
  int ReturnsZeroHook(int a, int b) override { return 0; }
  int32_t ControlUnderMouse(Point16 where, int* control) override;

  // ---- State chunks ----
  int32_t StateChunkIdAt(int index, OSType* id) override;
  int32_t CountStateChunks(int* count) override;
  int32_t MeasureStateChunk(OSType id, int* size) override;
  int32_t LoadStateChunk(OSType id, PlugInChunk* chunk) override;
  int32_t SaveStateChunk(OSType id, PlugInChunk* chunk) override;
  int32_t CompareStateChunk(PlugInChunk* chunk, bool* equal) override;

  void ApplyHostControlChange(int control) override;
  virtual IPlugRTAS* GetPlugIn() { return mPlug; }
  // The plug-in's editor; null without a plug-in or editor.
  virtual IGraphics* GetEditor();
  virtual void BumpStateChangeCount();

  virtual int GetHostBlockSize() = 0;
  virtual double GetTempo() = 0;
  virtual void GetMeter(int* numerator, int* denominator) = 0;
  virtual double GetSamplePosition() = 0;
  virtual void GetTransport(double* samplePos, double* tempo, double* beats, double* further1, int* numerator,
                            int* denominator, double* further2, double* further3, bool* running,
                            bool* furtherFlag) = 0;
  virtual int GetHostVersionNumber();
  void BuildHostControls() override;
  void SideChainConnected() override;
  void SideChainDisconnected() override;

  // Closes the editor, has the plug-in rebuild it (mode: 1 rescale, 0 build) and asks the host to
  // reopen the window at the editor's new size.
  void RebuildEditorAtSize(int width, int height, int mode);

  // Called by the child view when the host deletes it.
  void ForgetChildView(IPlugDigiView* view) {
    if (mChildView == view) mChildView = nullptr;
  }

  OSType GetPlugInID() const { return mPlugInID; }
  IPlugDigiView* GetChildView() const { return mChildView; }
  IPlugCustomUI* GetEditorUI() const { return mCustomUI.get(); }

  // The host value of parameter paramIdx's current value, mapped by its control; false when the
  // parameter or its control is missing.
  bool HostValueOfParam(int paramIdx, int32_t* hostValue);

 protected:
  void MakeEditorUIIfMissing();
  // Unlinks the stored child view (no adapter, no owner) and forgets it.
  void DetachChildView();

  HostGraphicsPort* mPort = nullptr;
  std::unique_ptr<IPlugCustomUI> mCustomUI;
  Rect16 mEditorRect;
  int16_t mOffsetX = 0, mOffsetY = 0;
  IPlugDigiView* mChildView = nullptr;  // owned by the library's view tree
  IPlugRTAS* mPlug = nullptr;           // owned
  int mReservedValue = 0;
  void* mMidiClient = nullptr;
  OSType mPlugInID;
};

class IPlugProcessRTAS : public IPlugProcess, public CEffectProcessRTAS {
 public:
  explicit IPlugProcessRTAS(OSType plugInId);

  int GetHostBlockSize() override { return HostBlockSize(); }
  double GetTempo() override { return 0.0; }
  void GetMeter(int* numerator, int* denominator) override {}
  double GetSamplePosition() override { return 0.0; }
  void GetTransport(double* samplePos, double* tempo, double* beats, double* further1, int* numerator,
                    int* denominator, double* further2, double* further3, bool* running,
                    bool* furtherFlag) override {}

  int32_t CanAutomateControl(int control, int16_t* yes) override;
  int32_t GetLatencySamples(int* samples) override;
  void RenderBlock(float** inputs, float** outputs, int nFrames) override;
};
