#pragma once
// An instance's editor in a window the host keeps in memory: opened through the process as the host
// opens any editor window (bounds, view tree, port), run by the host's idle passes on the host's own
// clock, clicked and answered as a person would, and read back as a picture. No display is needed,
// and the picture is the editor's own frame at whatever size the editor has.
//
// Threads: the host's thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_sdk/HostMemoryWindow.h"

class MemoryEditor : public HostMemoryWindow {
 public:
  // The answer to the next menu the editor opens: the item indices from the top down (empty: none).
  using MenuAnswer = std::function<std::vector<int>(const std::vector<HostMenuItem>& items)>;

  explicit MemoryEditor(HostInstance& instance) : mInstance(instance) {}
  ~MemoryEditor() override { Close(); }
  MemoryEditor(const MemoryEditor&) = delete;
  MemoryEditor& operator=(const MemoryEditor&) = delete;

  // Opens the editor and lets it settle (a plug-in may rebuild its window at the first opening).
  // False when the plug-in has no editor.
  bool Open();
  void Close();
  bool IsOpen() const { return mInstance.EditorOpen(); }

  // One idle pass after the host's clock moved on by ms: the editor takes its queued input, its
  // timer ticks when a frame period has passed, it repaints; a requested rebuild follows.
  void Idle(int64_t ms);
  // Idle passes at the editor's frame rate for ms of the host's clock.
  void Run(int64_t ms);
  // Idle passes at the editor's frame rate until it has painted a frame (at most a second of the
  // host's clock): an editor opened for less than a frame period has drawn nothing yet. Whether
  // there is a frame.
  bool DrawIfNothingShown();
  // A left click at (x, y) in the window's pixels, delivered at the next idle pass.
  void Click(int x, int y);
  // How the next menu is answered; menus without an answer get none.
  void AnswerNextMenu(MenuAnswer answer) { mAnswers.push_back(std::move(answer)); }
  const std::vector<std::vector<HostMenuItem>>& ShownMenus() const { return mShownMenus; }

  // The window's size (the editor's bounds) and the last frame the editor painted.
  int Width() const { return mInstance.EditorBounds().right; }
  int Height() const { return mInstance.EditorBounds().bottom; }
  bool HasFrame() const { return !mFrame.empty(); }
  // The last frame as an 8-bit RGB PNG into an opened output, which is then closed (not yet put in
  // place); false with a message, also when nothing has been painted yet.
  bool WritePng(OutputFile* out, std::string* error) const;

  // HostMemoryWindow
  void ShowFrame(const uint32_t* pixels, int rowSpanPx, int width, int height) override;
  bool TakeButtonEvent(HostButtonEvent* event) override;
  int64_t ClockMs() const override { return mClockMs; }
  std::vector<int> ChooseFromMenu(const std::vector<HostMenuItem>& items, int x, int y) override;

 private:
  HostInstance& mInstance;
  HostWindow mWindow;
  int64_t mClockMs = 0;
  std::deque<HostButtonEvent> mButtons;
  std::deque<MenuAnswer> mAnswers;
  std::vector<std::vector<HostMenuItem>> mShownMenus;
  std::vector<uint32_t> mFrame;
  int mFrameWidth = 0, mFrameHeight = 0;
};
