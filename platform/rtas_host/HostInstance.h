#pragma once
// One inserted instance of an effect type, driven as the host drives it: set-up (rate, host
// format, controls), rendering through the library's render callback, host automation, state
// chunks with their 56-byte header, and the editor in a host window with queued rebuilds.
//
// Threads: Render on one audio thread; everything else on the host's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtas_sdk/EffectGroup.h"
#include "platform/rtas_sdk/Process.h"
#include "platform/rtas_sdk/Views.h"

class HostInstance {
 public:
  struct Setup {
    int sampleRate = 44100;
    int hostInputs = 1, hostOutputs = 1;
    int32_t processId = 1;
    bool deferredValueReturn = false;
  };

  // Creates the process through the type's factory and builds its controls. Valid() is false
  // when the type made no process or the process has no render side.
  HostInstance(CEffectTypeRTAS* type, const Setup& setup);
  ~HostInstance();
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  bool Valid() const { return mProcess && mRTAS; }
  CEffectProcess* Process() const { return mProcess; }
  CEffectProcessRTAS* RTAS() const { return mRTAS; }

  int Latency() const;
  int BlockSize() const { return mRTAS ? mRTAS->HostBlockSize() : 0; }
  void SetSideChain(bool connected);
  void SetBypass(bool on);
  // One block of at most any length the caller chooses; sideChain may be null.
  void Render(float* const* inputs, float* sideChain, float* const* outputs, int nFrames);
  // A plug-in may report its latency only once it has processed: one block of silence (on the side
  // chain too when it is fed), then its latency.
  int LatencyAfterSilence(bool sideChain);

  // ---- Controls ----
  int CountControls() const { return mProcess->CountControls(); }
  // Index of the control whose first name segment equals name (case-insensitive); 0 when none.
  int FindControl(const std::string& name) const;
  void SetControl(int index, int32_t hostValue) { mProcess->SetControlValueFromHost(index, hostValue); }

  // ---- State ----
  // The host's own refusal: the plug-in offers no chunk, or measures one smaller than the header.
  static constexpr int32_t kNoChunk = -1;
  // Count, id, measure, allocate, save: the whole chunk (header and payload). The header's host
  // fields carry `headerFill`. False (with the code) on any refusal.
  bool SaveChunk(std::vector<unsigned char>* chunk, int32_t* code = nullptr, unsigned char headerFill = 0);
  int32_t LoadChunk(std::vector<unsigned char>& chunk);
  OSType ChunkID() const;

  // ---- Editor ----
  // Bounds, view tree and port for the given host window (kept by the caller; null: no screen).
  // False when the plug-in has no editor view.
  bool OpenEditor(HostWindow* window);
  void CloseEditor();
  bool EditorOpen() const { return mView != nullptr; }
  // The host's idle pass: the library idle entry, then any queued editor rebuild of this instance.
  // Returns how many rebuilds it performed.
  int Idle();
  Rect16 EditorBounds() const { return mBounds; }
  CPlugInView* EditorView() const { return mView.get(); }
  int RebuildCount() const { return mRebuilds; }
  // The host's answer to the automation click the editor passes on (Control with the right
  // button): it asks the plug-in which control is under the mouse, then whether it may automate
  // that control. control 0: none under the mouse.
  struct AutomationTarget {
    int control = 0;
    bool automatable = false;
    std::string name;  // the control's first name
  };
  AutomationTarget AutomationClick(Point16 where);

 private:
  CEffectProcess* mProcess = nullptr;
  CEffectProcessRTAS* mRTAS = nullptr;
  Setup mSetup;
  std::unique_ptr<CPlugInView> mView;
  HostGraphicsPort mPort;
  Rect16 mBounds;
  int mRebuilds = 0;
};
