#pragma once
// The editor's view inside a window that the host keeps in memory (HostMemoryWindow): a headless
// view whose input, menu choices and timer come from the host, and whose painted frames go back to
// it. The host's idle pass runs it: queued presses first, then at most one timer tick when the
// host's clock has moved on by a frame period, then the repaint.
//
// Threads: the host's thread (inside its idle pass), like every editor call.

#include "platform/desktop/headless/HeadlessView.h"
#include "platform/rtas_sdk/HostMemoryWindow.h"

class MemoryWindowView : public HeadlessView {
 public:
  MemoryWindowView(DesktopViewClient* client, int width, int height, int fps, HostMemoryWindow* window);

  bool Pump(int maxWaitMs) override;
  DesktopMenuPath RunPopupMenu(const DesktopMenu& menu, int x, int y) override;

 protected:
  void PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) override;

 private:
  HostMemoryWindow* mWindow;
  int64_t mNextTickMs = 0;
};
