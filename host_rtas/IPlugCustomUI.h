#pragma once
// Editor hosting: IPlugCustomUI is the editor interface through which the library's view reaches
// the plug-in's editor (open in the host's window, close, redraw, size); IPlugDigiView is the
// library child view that forwards draw requests to it. All calls arrive on the host's main thread.

#include <array>
#include <cstdint>

#include "platform/rtas_sdk/Views.h"

class IGraphics;
class IPlugProcess;
class IPlugRTAS;

// The record by which the binding asks the host (FicSDSDispatchToken) to rebuild the editor's
// window at the editor's new size. The host reads 38 bytes of 32-bit values in its byte order
// (little-endian): the process id, the codes "SETV", "WNRS", "DGDN" and "Proc", the process id
// again, two zero words, four unused bytes (zero), then the record's length as 16 bits.
struct EditorRebuildToken {
  static constexpr size_t kSize = 38;
  using Bytes = std::array<unsigned char, kSize>;
  int32_t processId = 0;  // the library's host-side identifier of the process
  Bytes ToBytes() const;
};

class IPlugCustomUI : public EditorInterface {
 public:
  explicit IPlugCustomUI(IPlugProcess* process);
  // Forgets the editor; closes nothing.
  ~IPlugCustomUI() override;

  // Stores the window; with an editor: opens its view there, marks every control dirty and tells
  // the plug-in. True.
  bool OpenInWindow(void* window, int16_t x, int16_t y) override;
  // With a window stored and an editor: closes the view, forgets the window, tells the plug-in.
  // True.
  bool CloseEditor() override;
  void RedrawAll(int16_t left, int16_t top, int16_t right, int16_t bottom) override;
  // (0, 0, width, height) of the editor; untouched without one.
  void GetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) override;
  void UpdateEditor() override {}
  void IdleEditor() override {}
  void QueryHighlight(int a, int b, int* result) override;

  void* GetWindow() const { return mWindow; }

 private:
  IPlugProcess* mProcess;
  void* mWindow = nullptr;
  IPlugRTAS* mPlug;
  IGraphics* mEditor;
};

// The host's view tree owns the view and may delete it before or after the process that keeps a
// pointer to it; the two stay linked so that neither keeps a stale pointer to the other.
class IPlugDigiView : public CCustomView {
 public:
  ~IPlugDigiView() override;
  void DrawInRect(const ViewRect& area) override;
  void AttachEditorUI(EditorInterface* adapter) { mAdapter = adapter; }
  EditorInterface* GetEditorUI() const { return mAdapter; }
  // The process that stores this view; told when the view goes. Null detaches.
  void SetOwner(IPlugProcess* owner) { mOwner = owner; }

 private:
  EditorInterface* mAdapter = nullptr;
  IPlugProcess* mOwner = nullptr;
};

// The creator the group registers under "IPlugDigiView".
CCustomView* MakeIPlugDigiView();
