#pragma once
// What a popup menu does with the pointer and the keys, apart from any window system: the levels
// on screen (the menu and the submenus opened from it), where each lies, which item is lit, how far
// each is scrolled, and when the menu ends with which item. A front-end keeps one window per level,
// draws the levels marked changed and feeds the tracker its input in screen coordinates until
// Done().
//
// Sizes follow the scale the menu is made at (the editor's GUI scale), and every level fits the
// screen: a submenu opens beside its menu on the side where it fits, a level wider than the screen
// is narrowed to it, and a level taller than the screen takes the screen's height and scrolls, with
// an arrow strip at its top and its bottom.
// Resting the pointer on a strip scrolls that way (Tick, while AutoScrolling()), as does the wheel.
//
// Pointer: hovering an item lights it, closes the submenus below it and opens its own submenu;
// releasing the button over a choosable item chooses it; a press outside every level ends the menu
// without a choice. A menu opened by a button press (OpenedByPress) waits for that press's release
// with care: the menu may have had to move to stay on the screen and now lie under the pointer, and
// the release of a plain click must not choose an item the user never saw. That release chooses
// only once the pointer has really moved onto an item (further than kClickSlopPx from the press:
// the press-drag-release gesture), or when it comes kHoldToChooseMs or more after the press (a
// deliberate press and hold); otherwise the menu stays open and a later click chooses.
// Nor does a click that comes before the user can have seen the level it lands on, such as the second
// click of a double click whose first opened the menu, or a click on an item whose submenu opened
// under the pointer, wherever the level lies (one that fits below its control opens a few pixels
// under the pointer): a press or a release on an item within kUnseenMs of its level's appearing
// (Appeared: the menu's, and each submenu's when it opens) chooses nothing unless the pointer has been
// further than kClearOfPointerPx from where it was then (the first click's press, for a menu opened by
// a press), onto an item; a press held kHoldToChooseMs or dragged onto an item (further than
// kClickSlopPx from its place) still chooses, as the opening press does. Such a press goes on with the
// run of clicks the appearing began (ClickRun), so a level takes no click of a triple click either.
// The clicks of the run that chose an item act once: RunAfterChoice tells the front-end which presses
// still belong to that run, and it lets them do nothing more.
// A menu that must move to fit the screen opens beside the pointer (when the front-end knows where it
// is) rather than under or next to it: its nearest pixel more than kClearOfPointerPx from the pointer,
// so that the second click of a double click, wandering as a hand does, lands beside the menu (which
// ends it) and not on an item. Only a menu that fits nowhere so far off comes closer, as far off as
// the screen allows, and one that fits nowhere beside the pointer covers it. A submenu that fits on
// neither side of its menu moves the same way off its item (the pointer on it) where it can, else off
// the pointer, so that a click on the item does not land on the submenu.
// Keys work in the deepest level with a lit item (the menu itself when none is lit). Up and Down
// light the previous or next item that can be lit (not separators, disabled items or titles; the
// ends wrap), scroll it into view and open no submenu. Right, or Return on an item with a submenu,
// opens that submenu and lights its first item; Return on a choosable item chooses it. Left closes
// the deepest submenu; Escape does too, and ends the menu when no submenu is open.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopTypes.h"

class PopupMenuTracker {
 public:
  // Item geometry in pixels, from the sizes at scale 1 (in brackets).
  struct Metrics {
    int itemHeight;         // (20)
    int separatorHeight;    // (7)
    int border;             // (3) above the first item and below the last
    int padLeft;            // (22) room for the check mark
    int padRight;           // (24) room for the submenu arrow
    int minTextWidth;       // (60)
    int scrollArrowHeight;  // (16) each strip of a level that scrolls
    int textPx;             // (13) the labels' font size
    static Metrics AtScale(double scale);
  };

  // A run of clicks that act as one, as a double or a triple click's do: it begins where the pointer
  // is when a level appears (or at the press of the click that chose an item), and a press within
  // kUnseenMs of the run's last press (or of its beginning) and within kClearOfPointerPx of where it
  // began, either way, goes on with it. Times are the front-end's clock's (it may wrap round).
  struct ClickRun {
    bool live = false;
    int x = 0, y = 0;
    uint32_t lastMs = 0;
    // Signed: an event queued before the run began (a slow menu) comes earlier, not 49 days later.
    bool InTime(uint32_t timeMs) const {
      return live && static_cast<int32_t>(timeMs - lastMs) < static_cast<int32_t>(kUnseenMs);
    }
    // A press: whether it goes on with the run, which then lasts from it; any other ends the run.
    bool Continues(int screenX, int screenY, uint32_t timeMs);
  };

  struct Level {
    const std::vector<DesktopMenuItem>* items = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // screen pixels
    std::vector<int> tops;           // each item's top in the level's content (the first at 0)
    int contentHeight = 0;
    bool scrolls = false;  // taller than the screen: the items scroll between two arrow strips
    int scroll = 0;        // content pixels above the part on view
    int hover = -1;        // the lit item, -1 none
    unsigned serial = 0;   // a new number whenever a different level takes this place
    bool changed = true;   // to be drawn again
    int viewTop = 0, viewBottom = 0;  // where the items show, from the level's top
    // The run of clicks the level's appearing began (live once it has appeared), and whether the
    // pointer has been further than kClearOfPointerPx from where it was then, onto an item.
    ClickRun run;
    bool aimed = false;
    int MaxScroll() const { return contentHeight > viewBottom - viewTop ? contentHeight - (viewBottom - viewTop) : 0; }
    // An item's top and bottom from the level's top, as scrolled now.
    int ItemTop(size_t i) const { return viewTop + tops[i] - scroll; }
    int ItemBottom(size_t i) const;
    // The item at a screen point: its index, -1 inside the level but on no item (borders, arrow
    // strips), -2 outside.
    int ItemAt(int screenX, int screenY) const;
    // The arrow strip at a screen point: -1 the upper, +1 the lower, 0 none.
    int ArrowAt(int screenX, int screenY) const;
  };

  enum class MenuKey { kEscape, kUp, kDown, kLeft, kRight, kChoose };

  struct Point {
    int x = 0, y = 0;
  };

  // The menu's top-left corner at (screenX, screenY), moved inside the screen where it would stick
  // out, and then off the pointer (at *pointer, screen pixels) where it can be. textWidth measures a
  // label in the menu's font (metrics.textPx).
  PopupMenuTracker(const DesktopMenu& menu, const Metrics& metrics, std::function<int(const std::string&)> textWidth,
                   int screenW, int screenH, int screenX, int screenY, const Point* pointer = nullptr);

  // The menu was opened by the press of a button at (screenX, screenY) at pressTimeMs, and that
  // button is still down. Times are milliseconds of the clock the front-end's events carry (it may
  // wrap round).
  void OpenedByPress(int screenX, int screenY, uint32_t pressTimeMs);
  // A release this long after the press that opened the menu is a deliberate press and hold, not a
  // click: desktops keep a menu up for a release within half a second of its press, longer than
  // any click takes and well inside a double click's interval, so a slow click is not a choice.
  static constexpr uint32_t kHoldToChooseMs = 500;
  // A pointer within this many pixels of the press (each way) has not moved: a hand's jitter as it
  // clicks.
  static constexpr int kClickSlopPx = 4;
  // Three times the slop, what a double click's second press may stray by: a menu moved to fit the
  // screen keeps more than this many pixels between the pointer and itself, and a press within it
  // of the first while the menu is unseen is that second press.
  static constexpr int kClearOfPointerPx = 3 * kClickSlopPx;
  // The levels opened since the last call (the menu itself first, then each submenu as it opens)
  // went on the screen at timeMs, the pointer then at (screenX, screenY).
  void Appeared(int screenX, int screenY, uint32_t timeMs);
  // How long after its appearing a level takes no click the pointer has not moved for: the time a
  // user needs to see it and aim, longer than a double click's second click takes to come; and the
  // most between two clicks of a run.
  static constexpr uint32_t kUnseenMs = 500;
  // Once the menu has ended with an item chosen by a click: the run of that click, whose further
  // presses (a double click's second, a triple click's third) must do nothing more. Not live after
  // any other ending.
  const ClickRun& RunAfterChoice() const { return mRunAfterChoice; }

  void PointerMoved(int screenX, int screenY);
  void Pressed(int screenX, int screenY, uint32_t timeMs);
  void Released(int screenX, int screenY, uint32_t timeMs);
  // notches: +1 per notch of the wheel turned away from the user (towards the first items).
  void Wheel(int screenX, int screenY, int notches);
  void Key(MenuKey key);
  // The pointer rests on an arrow strip of a level that can scroll further that way.
  bool AutoScrolling() const;
  // That scrolling goes on at 20 items a second, however often the front-end gets round to it:
  // it calls Tick with the milliseconds since the last call, about every kAutoScrollIntervalMs
  // while AutoScrolling().
  void Tick(int elapsedMs);
  static constexpr int kAutoScrollIntervalMs = 25;
  // Ends the menu without a choice (the front-end lost its window).
  void Cancel() { mDone = true; }

  bool Done() const { return mDone; }
  // The chosen item's path; empty when nothing was chosen.
  const DesktopMenuPath& Result() const { return mResult; }
  std::vector<Level>& Levels() { return mLevels; }
  const Metrics& Sizes() const { return mMetrics; }
  // Content pixels one wheel notch scrolls: three items.
  int WheelStep() const { return 3 * mMetrics.itemHeight; }

 private:
  // A level of these items at (screenX, screenY); a submenu (parentItem >= 0, of the last level)
  // beside that item's level instead.
  void Open(const std::vector<DesktopMenuItem>* items, int screenX, int screenY, int parentItem = -1);
  // Screen pixels, the last row and column included.
  struct Area {
    int left, top, right, bottom;
  };
  // Moves a level that was moved from (wantedX, wantedY) to fit the screen and now lies within
  // kClearOfPointerPx of the area to a place beside the area and clear of it. Where none is clear,
  // true leaves it, false moves it as far off as the screen allows; returns whether it is clear.
  bool MoveOff(Level& level, int wantedX, int wantedY, Area area, bool onlyClear) const;
  // A real move: further than slopPx from (fromX, fromY) either way, onto an item.
  bool MovedOntoItem(int screenX, int screenY, int fromX, int fromY, int slopPx) const;
  // The pointer is at a screen point (moved there, or pressed or released there): notes it, and
  // whether it has left the place where each level appeared by more than kClearOfPointerPx, onto an
  // item.
  void NotePointer(int screenX, int screenY);
  // A press the menu took (one the front-end reports, or the one that opened it).
  void NotePress(int screenX, int screenY, uint32_t timeMs);
  // An event at timeMs at a screen point comes before the user can have seen the level there and
  // aimed at it; the level's index in *level.
  bool Unseen(int screenX, int screenY, uint32_t timeMs, size_t* level) const;
  void CloseFrom(size_t first);
  void OpenSubmenuOf(size_t level, int item);
  // Lights the item at a screen point and opens its submenu (the pointer rests there).
  void Track(int screenX, int screenY);
  void Hover(size_t level, int item);
  // Lights an item from the keyboard: its submenu stays closed, and it is scrolled into view.
  void Light(size_t level, int item);
  void ScrollBy(Level& level, int pixels);
  // The deepest level at the point and its item there; false outside every level.
  bool Find(int screenX, int screenY, size_t* level, int* item) const;
  size_t KeyLevel() const;
  // The next item from `from` in direction step (+1 or -1) that the keys may light; -1 for none.
  int NextLightable(const Level& level, int from, int step) const;
  void Choose(size_t level, int item);

  Metrics mMetrics;
  std::function<int(const std::string&)> mTextWidth;
  int mScreenW, mScreenH;
  std::vector<Level> mLevels;
  unsigned mNextSerial = 1;
  bool mDone = false;
  DesktopMenuPath mResult;
  // The press that opened the menu, or one that came before the menu could be seen, while its
  // release is still to come and may choose only after a move or a hold.
  bool mGuardedPressHeld = false;
  bool mMovedOntoItem = false;  // since that press: a real move onto an item
  int mPressX = 0, mPressY = 0;
  uint32_t mPressTimeMs = 0;
  // Where the pointer was last seen (a submenu opens clear of it), if anywhere.
  bool mPointerKnown = false;
  Point mPointer;
  // The last press the menu took, whose release may choose; and the run that choice ends in.
  bool mPressSeen = false;
  Point mLastPress;
  uint32_t mLastPressMs = 0;
  ClickRun mRunAfterChoice;
  // The level (by serial) whose arrow strip the pointer rests on, and which way: -1 up, +1 down.
  unsigned mAutoScrollSerial = 0;
  int mAutoScrollDirection = 0;
};
