#include "host_rtas/MemoryWindowView.h"

namespace {

std::vector<HostMenuItem> ToHostMenu(const std::vector<DesktopMenuItem>& items) {
  std::vector<HostMenuItem> out;
  out.reserve(items.size());
  for (const DesktopMenuItem& item : items) {
    HostMenuItem h;
    h.label = item.label;
    h.choosable = item.IsChoosable();
    h.checked = (item.flags & kDesktopMenuChecked) != 0;
    if (item.hasSubmenu) h.submenu = ToHostMenu(item.submenu);
    out.push_back(std::move(h));
  }
  return out;
}

}  // namespace

MemoryWindowView::MemoryWindowView(DesktopViewClient* client, int width, int height, int fps,
                                   HostMemoryWindow* window)
    : HeadlessView(client, width, height, fps), mWindow(window) {
  // The first tick comes a frame period after the opening, as a window's timer would fire: a host
  // that only clicks (a menu pick) draws nothing.
  mNextTickMs = window->ClockMs() + 1000 / TimerRate();
}

bool MemoryWindowView::Pump(int) {
  for (HostButtonEvent e; IsOpen() && Client() && mWindow->TakeButtonEvent(&e);)
    Button(e.down, e.right ? DesktopButton::kRight : DesktopButton::kLeft, e.x, e.y);
  if (!IsOpen() || !Client()) return false;
  const int64_t now = mWindow->ClockMs();
  if (now >= mNextTickMs) {
    // One tick per pass at most: a host that skipped time does not get a burst of ticks.
    const int64_t period = 1000 / TimerRate();
    mNextTickMs += period;
    if (mNextTickMs <= now) mNextTickMs = now + period;
    Tick(1);
  } else {
    Paint();
  }
  return IsOpen() && Client() != nullptr;
}

DesktopMenuPath MemoryWindowView::RunPopupMenu(const DesktopMenu& menu, int x, int y) {
  HeadlessView::RunPopupMenu(menu, x, y);  // kept in the shown-menu record like any headless menu
  DesktopMenuPath path = mWindow->ChooseFromMenu(ToHostMenu(menu.items), x, y);
  // A real menu cannot answer with an item that is not there or cannot be chosen.
  return IsValidMenuPath(menu, path) ? path : DesktopMenuPath();
}

void MemoryWindowView::PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  HeadlessView::PutPixels(pixels, rowSpanPx, w, h);
  mWindow->ShowFrame(Frame().data(), Width(), Width(), Height());
}
