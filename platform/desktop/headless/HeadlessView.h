#pragma once
// A view without a screen, driven by tests: they inject input, tick the timer, paint, and read
// back the presented frame; popup answers are scripted by item path, and every menu shown is kept
// with its labels and flags; the two selections are plain strings that a paste reads at once.
// Behaves like a window that is always exposed and never moves.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop/DesktopView.h"

class HeadlessView : public DesktopView {
 public:
  struct ShownMenu {
    DesktopMenu menu;
    int x = 0, y = 0;
  };

  HeadlessView(DesktopViewClient* client, int width, int height, int fps);

  const char* ApiName() const override { return "Headless GUI"; }
  bool IsOpen() const override { return mOpen; }
  void Close() { mOpen = false; }

  void Invalidate(const DesktopRect& r) override;
  DesktopMenuPath RunPopupMenu(const DesktopMenu& menu, int x, int y) override;
  void ShowTooltip(const std::string& text, int x, int y) override;
  void HideTooltip() override { mTooltipShown = false; }
  void SetCursor(DesktopCursor cursor) override { mCursor = cursor; }
  bool Resize(int w, int h) override;

  // ---- input, as a window system would deliver it ----
  bool Button(bool down, DesktopButton button, int x, int y, const DesktopModifiers& mods = {}, int clickCount = 1);
  // Press and release at one place.
  void Click(int x, int y, const DesktopModifiers& mods = {}, DesktopButton button = DesktopButton::kLeft);
  void Motion(int x, int y, bool held = false, const DesktopModifiers& mods = {});
  bool Wheel(DesktopWheelAxis axis, int delta, int x, int y, const DesktopModifiers& mods = {});
  bool Key(const DesktopKeyEvent& key) { return DispatchKey(key); }
  bool KeyNamed(DesktopKey key) { return DispatchKey(DesktopKeyEvent{key, 0, {}}); }
  // One key event per character (UTF-8 in).
  void TypeText(const std::string& utf8);
  void FocusLost();
  // The pointer leaves the view (no button held).
  void PointerLeft();
  void FileDrop(const char* path, int x, int y);

  // ---- timer and painting ----
  // n timer ticks; after each, the area it invalidated is painted, as the window system would.
  void Tick(int n = 1);
  // Paints the pending invalid area; false when there was none.
  bool Paint();
  // Paints the whole view, as an expose of a newly mapped window would.
  void PaintAll();
  const DesktopRect& PendingInvalid() const { return mInvalid; }
  const std::vector<DesktopRect>& Invalidations() const { return mInvalidations; }
  void ClearInvalidations() { mInvalidations.clear(); }
  int Presents() const { return mPresents; }
  int Ticks() const { return mTicks; }

  // ---- what is on screen ----
  uint32_t PixelAt(int x, int y) const { return mFrame[static_cast<size_t>(y) * mWidth + x]; }
  const std::vector<uint32_t>& Frame() const { return mFrame; }

  // ---- menus, tooltips, cursor ----
  void ScriptPopupChoice(DesktopMenuPath path) { mScriptedChoices.push_back(std::move(path)); }
  const std::vector<ShownMenu>& ShownMenus() const { return mShownMenus; }
  bool TooltipShown() const { return mTooltipShown; }
  const std::string& TooltipText() const { return mTooltipText; }
  int TooltipX() const { return mTooltipX; }
  int TooltipY() const { return mTooltipY; }
  DesktopCursor Cursor() const { return mCursor; }

  // ---- selections: what this view offered, or what another program offers ----
  const std::string& SelectionText(DesktopSelection which) { return mSelections[which]; }
  void SetSelectionText(DesktopSelection which, const std::string& utf8) { mSelections[which] = utf8; }

 protected:
  void PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) override;
  void OfferSelection(DesktopSelection which, const std::string& utf8) override { mSelections[which] = utf8; }
  void RequestSelection(DesktopSelection which) override;

 private:
  bool mOpen = true;
  std::vector<uint32_t> mFrame;
  DesktopRect mInvalid;
  std::vector<DesktopRect> mInvalidations;
  int mPresents = 0;
  int mTicks = 0;
  std::deque<DesktopMenuPath> mScriptedChoices;
  std::vector<ShownMenu> mShownMenus;
  bool mTooltipShown = false;
  std::string mTooltipText;
  int mTooltipX = 0, mTooltipY = 0;
  DesktopCursor mCursor = DesktopCursor::kArrow;
  std::map<DesktopSelection, std::string> mSelections;
};
