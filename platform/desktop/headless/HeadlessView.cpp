/*
 * Records what a window system would show and passes injected input to the base class's
 * dispatchers or straight to the client. Invalidations gather into one pending rectangle, which
 * Paint, Tick or PaintAll hand to DispatchPaint. The pixels then come back through PutPixels into
 * mFrame. Popup answers come from a queue the test fills, and selections are strings in a map.
 */
#include "platform/desktop/headless/HeadlessView.h"

#include <algorithm>
#include <cstring>

namespace {
// An empty a counts as nothing, so the first invalidation after a paint becomes the pending area
// unchanged.
DesktopRect Unite(const DesktopRect& a, const DesktopRect& b) {
  if (a.Width() <= 0 || a.Height() <= 0) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
}  // namespace

HeadlessView::HeadlessView(DesktopViewClient* client, int width, int height, int fps)
    : DesktopView(client, width, height, fps), mFrame(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)) {}

// Example on a 100x50 view: {-10, 40, 30, 80} is kept whole in mInvalidations but joins the
// pending area as {0, 40, 30, 50}. A rectangle wholly outside the view is dropped from both.
void HeadlessView::Invalidate(const DesktopRect& r) {
  const DesktopRect clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, mWidth),
                            std::min(r.bottom, mHeight)};
  if (clipped.Width() <= 0 || clipped.Height() <= 0) return;
  mInvalidations.push_back(r);
  mInvalid = Unite(mInvalid, clipped);
}

DesktopMenuPath HeadlessView::RunPopupMenu(const DesktopMenu& menu, int x, int y) {
  mShownMenus.push_back({menu, x, y});
  // With no scripted answer, the menu is answered with an empty path, as if it had been dismissed.
  if (mScriptedChoices.empty()) return {};
  DesktopMenuPath path = std::move(mScriptedChoices.front());
  mScriptedChoices.pop_front();
  // A real menu cannot answer with an item that is not there or cannot be chosen.
  return IsValidMenuPath(menu, path) ? path : DesktopMenuPath();
}

void HeadlessView::ShowTooltip(const std::string& text, int x, int y) {
  mTooltipShown = true;
  mTooltipText = text;
  mTooltipX = x;
  mTooltipY = y;
}

bool HeadlessView::Resize(int w, int h) {
  if (!DesktopView::Resize(w, h)) return false;
  // This runs only after the base accepted the size, so the frame restarts as all zeros at the new
  // size and the whole view becomes pending.
  mFrame.assign(static_cast<size_t>(w) * h, 0);
  mInvalid = DesktopRect{0, 0, w, h};
  return true;
}

bool HeadlessView::Button(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods, int clickCount) {
  return DispatchButton(down, button, x, y, mods, clickCount);
}

void HeadlessView::Click(int x, int y, const DesktopModifiers& mods, DesktopButton button) {
  Button(true, button, x, y, mods, 1);
  Button(false, button, x, y, mods, 1);
}

void HeadlessView::Motion(int x, int y, bool held, const DesktopModifiers& mods) {
  DispatchMotion(x, y, held, mods);
}

bool HeadlessView::Wheel(DesktopWheelAxis axis, int delta, int x, int y, const DesktopModifiers& mods) {
  return Client() ? Client()->OnWheel(axis, delta, x, y, mods) : false;
}

void HeadlessView::TypeText(const std::string& utf8) {
  for (uint32_t cp : Utf8CodePoints(utf8)) {
    DesktopKeyEvent key;
    key.key = cp == ' ' ? DesktopKey::kSpace : DesktopKey::kCharacter;
    key.character = cp;
    DispatchKey(key);
  }
}

void HeadlessView::RequestSelection(DesktopSelection which) {
  const std::string text = mSelections[which];  // a copy: the paste may offer a new selection
  PasteIntoField(text);
}

void HeadlessView::FocusLost() {
  if (Client()) Client()->OnFocusLost();
}

void HeadlessView::PointerLeft() {
  if (Client()) Client()->OnPointerLeft();
}

void HeadlessView::FileDrop(const char* path, int x, int y) {
  if (Client()) Client()->OnFileDrop(path, x, y);
}

void HeadlessView::Tick(int n) {
  // Stops early once the view is closed or has no client, so Ticks counts only the ticks actually
  // delivered.
  for (int i = 0; i < n && mOpen && Client(); ++i) {
    ++mTicks;
    Client()->OnTimer();
    Paint();
  }
}

bool HeadlessView::Paint() {
  if (mInvalid.Width() <= 0 || mInvalid.Height() <= 0) return false;
  const DesktopRect area = mInvalid;
  // Cleared before dispatch, so anything invalidated during the paint stays pending for the next
  // Paint.
  mInvalid = DesktopRect();
  DispatchPaint(area);
  return true;
}

void HeadlessView::PaintAll() {
  mInvalid = DesktopRect();
  DispatchPaint(DesktopRect{0, 0, mWidth, mHeight});
}

void HeadlessView::PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  ++mPresents;
  for (int y = 0; y < h; ++y) {
    // Rows are placed from the top-left corner of mFrame with the view's width as stride, while
    // the source advances by rowSpanPx per row.
    std::memcpy(&mFrame[static_cast<size_t>(y) * mWidth], pixels + static_cast<size_t>(y) * rowSpanPx,
                sizeof(uint32_t) * w);
  }
}
