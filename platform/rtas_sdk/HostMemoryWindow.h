#pragma once
// A plug-in window that the host keeps in memory instead of on a screen: a host that only takes
// pictures of an editor, or drives it without a display. The editor's view puts its frames into it
// and takes from it what the person in front of a real window would give: presses, menu choices,
// and the passing of time, which the host measures in its own clock so that the editor's timer
// runs when the host says, not when the wall clock does.
//
// The host implements it; the plug-in's view calls it. Threads: the host's thread only (the
// editor's view runs inside the host's idle pass).

#include <cstdint>
#include <string>
#include <vector>

struct HostMenuItem {
  std::string label;
  bool choosable = false;  // an item that ends the menu when picked (not a separator, title or submenu)
  bool checked = false;
  std::vector<HostMenuItem> submenu;
};

struct HostButtonEvent {
  bool down = true;
  bool right = false;  // the right button instead of the left one
  int x = 0, y = 0;    // window pixels, origin top-left
};

class HostMemoryWindow {
 public:
  virtual ~HostMemoryWindow() = default;
  // The editor's picture: width x height pixels, each A | R << 8 | G << 16 | B << 24, rows
  // rowSpanPx apart. Called whenever the view has painted.
  virtual void ShowFrame(const uint32_t* pixels, int rowSpanPx, int width, int height) = 0;
  // The next press or release the host queued; false when there is none.
  virtual bool TakeButtonEvent(HostButtonEvent* event) = 0;
  // The host's clock in milliseconds: the editor's timer ticks once per frame period of it, and
  // never more than once per idle pass.
  virtual int64_t ClockMs() const = 0;
  // A popup menu the editor opened at (x, y): the host's choice as item indices from the top menu
  // down; empty for none.
  virtual std::vector<int> ChooseFromMenu(const std::vector<HostMenuItem>& items, int x, int y) = 0;
};
