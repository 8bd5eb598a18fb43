#pragma once
// The editor's view in a real X11 window: top-level, or a child of another program's window (the
// host's), on a display connection of its own. Input becomes DesktopViewClient calls (click counts
// are made here from press times and places), the timer and repaints run inside Pump, popup menus
// are override-redirect windows with a pointer and keyboard grab and a nested event loop, the text
// field and the tooltip are drawn over the editor with the raster kit's fonts.
//
// A guest in the host's window: the view never takes the keyboard focus except while its text
// field is open (and gives it back to where it was when the field closes); it gets keys while the
// pointer is over it. A key or press the client does not use is sent on to the parent window, as
// it would have gone there had the view not been in the way. The text field trades text with
// other programs through the PRIMARY and CLIPBOARD selections (UTF-8, or Latin-1 text).
//
// A close request ends an open menu without a choice: the window manager's (WM_DELETE_WINDOW) for a
// top-level view, or the same message a host passes on to a guest's window while the menu holds the
// host's thread (sent to those watching the window's structure, our message boxes among them).
//
// The view's connection is its own (X11Connection.h): an X error on it, or its loss, does not end
// the host's process. A lost connection closes the view (IsOpen is false, Pump returns false).
//
// Threads: one thread (the main thread) creates, pumps and destroys the view.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ClickCounter.h"
#include "platform/desktop/DesktopView.h"
#include "platform/desktop/PopupMenuTracker.h"

struct _XDisplay;
union _XEvent;

class X11View : public DesktopView {
 public:
  // parentWindow 0: a top-level window titled title; otherwise a child of that window at (x, y).
  // displayName null: $DISPLAY. IsOpen() is false when the display or the window cannot be had.
  X11View(DesktopViewClient* client, int width, int height, int fps, unsigned long parentWindow, int x, int y,
          const char* title = "VORNMono", const char* displayName = nullptr);
  ~X11View() override;

  const char* ApiName() const override { return "X11 GUI"; }
  // False also once the connection to the X server is lost (the server gone, the connection
  // killed): the view then sends nothing more and only closes its connection when deleted.
  bool IsOpen() const override { return mWindow != 0 && !mLost; }
  bool CloseRequested() const override { return mCloseRequested; }

  void Invalidate(const DesktopRect& r) override;
  DesktopMenuPath RunPopupMenu(const DesktopMenu& menu, int x, int y) override;
  // The field takes the keyboard focus while it is open.
  void ShowTextField(const DesktopTextFieldSpec& spec) override;
  void EndTextField() override;
  void ShowTooltip(const std::string& text, int x, int y) override;
  void HideTooltip() override;
  void SetCursor(DesktopCursor cursor) override;
  void SetTimerRate(int fps) override;
  bool Resize(int w, int h) override;
  bool Pump(int maxWaitMs) override;

  // The window and the connection's file descriptor, for a host that polls several sources.
  unsigned long Window() const { return mWindow; }
  int ConnectionFd() const;
  // Milliseconds until the next timer tick is due (0 when due).
  int MillisecondsToNextTick() const;

 protected:
  void PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) override;
  void TextFieldChanged() override;
  void OfferSelection(DesktopSelection which, const std::string& utf8) override;
  void RequestSelection(DesktopSelection which) override;
  int FieldTextWidth(const std::string& utf8) const override;

 private:
  struct MenuWindow;
  void HandleEvent(_XEvent& e);
  void HandleButtonPress(_XEvent& e);
  // Sends a key or button press the view did not use to the parent window.
  void PassToParent(_XEvent& e);
  void PaintPending();
  void DrawTextField();
  void RestartTimer();
  DesktopModifiers ModsFromState(unsigned state) const;
  DesktopKeyEvent KeyFromEvent(_XEvent& e) const;
  // Popup menus: one window per level of the tracker, created, drawn and closed to follow it.
  bool GrabForMenu(unsigned long menuWindow);
  // The server's time once it has carried out every request sent so far (a menu's mapping).
  unsigned long ServerTimeAfterRequests(unsigned long window);
  // The next event, waiting for it; false once the connection is lost.
  bool WaitForEvent(_XEvent* e);
  // The menu's event loop, until the tracker is done or the connection is lost.
  void TrackMenu(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows);
  void FeedMenuEvent(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows, _XEvent& e);
  // True when it made a window (a level that opened).
  bool SyncMenuWindows(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows);
  void DrawMenuLevel(const PopupMenuTracker::Level& level, const PopupMenuTracker::Metrics& sizes,
                     unsigned long window);
  // Selections: answering other programs, taking their answers.
  enum SelectionAtom { kPrimary, kClipboard, kTargets, kUtf8, kText, kPasteProperty, kSelectionAtomCount };
  unsigned long SelectionAtomFor(DesktopSelection which) const;
  void AnswerSelectionRequest(_XEvent& e);
  // True when the paste is over (pasted, or nothing to paste); false when it was asked again in
  // another form.
  bool TakePastedText(_XEvent& e);

  bool Live() const { return mDisplay && mWindow && !mLost; }

  _XDisplay* mDisplay = nullptr;
  bool mLost = false;  // the connection is lost: only closing it is left
  unsigned long mWindow = 0;
  unsigned long mTooltipWindow = 0;
  void* mGC = nullptr;
  void* mVisual = nullptr;
  int mDepth = 24;
  bool mTopLevel = false;
  DesktopRect mFieldRect;
  std::string mTooltipText;
  unsigned long mDeleteAtom = 0;
  unsigned long mRegisteredWindow = 0;  // the window our message boxes watch for a close request
  unsigned long mResizeCursor = 0;
  bool mCloseRequested = false;
  unsigned long mParent = 0;  // the host's window; 0 for a top-level view
  // The keyboard focus before the text field took it.
  unsigned long mFocusBefore = 0;
  int mRevertBefore = 0;
  unsigned long mLastEventTime = 0;  // of the last key or button: selections are claimed at it
  unsigned long mSelectionAtoms[kSelectionAtomCount] = {};
  std::string mOffered[2];         // the text this view serves as PRIMARY and as CLIPBOARD
  unsigned long mPasteTarget = 0;  // the form asked for by the paste in progress
  // Drag and drop (XDND): the atoms, and the drag in progress.
  void HandleXdnd(_XEvent& e);
  void FinishDrop(bool accepted);
  enum XdndAtom { kAware, kEnter, kPosition, kStatus, kLeave, kDrop, kFinished, kSelection, kActionCopy, kUriList,
                  kDropData, kXdndAtomCount };
  unsigned long mXdnd[kXdndAtomCount] = {};
  unsigned long mDragSource = 0;
  long mDragVersion = 0;
  int mDropX = 0, mDropY = 0;
  DesktopRect mInvalid;
  DesktopRect mPaintArea;
  std::vector<uint32_t> mScratch;
  ClickCounter mClicks;
  int mLastClickCount = 1;
  // The press being dispatched, whose button is down: a menu opened from it must not take that
  // button's release for a choice the user never made (PopupMenuTracker::OpenedByPress).
  struct PressHeld {
    bool pending = false;  // being dispatched, and no menu has been opened from it yet
    int rootX = 0, rootY = 0;
    uint32_t timeMs = 0;  // the server's time of the press
  };
  PressHeld mPressHeld;
  // The run of the click that chose from the last menu: its further presses (and their releases,
  // buttons by bit) are swallowed.
  PopupMenuTracker::ClickRun mRunAfterMenu;
  unsigned mSwallowedButtons = 0;
  // The pointer has left the view and not come back (a drag may go on outside it).
  bool mPointerOutside = false;
  std::chrono::steady_clock::time_point mNextTick;
};
