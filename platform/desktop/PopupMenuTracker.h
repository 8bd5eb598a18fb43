#pragma once
// What a popup menu does with the pointer and the keys, apart from any window system: the levels
// on screen (the menu and the submenus opened from it), where each lies, which item is lit, and
// when the menu ends with which item. A front-end keeps one window per level, draws the levels
// marked changed and feeds the tracker its input in screen coordinates until Done().
//
// Behaviour: hovering an item lights it, closes the submenus below it and opens its own submenu
// beside the menu; releasing the button over a choosable item chooses it; a press outside every
// level, or Escape, ends the menu without a choice. The keys Up and Down move through the deepest
// level (separators are skipped, the ends wrap), Left closes it, Right opens the lit item's
// submenu, Return chooses the lit item.

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopTypes.h"

class PopupMenuTracker {
 public:
  // Item geometry in pixels.
  static constexpr int kItemHeight = 20;
  static constexpr int kSeparatorHeight = 7;
  static constexpr int kBorder = 3;     // above the first item and below the last
  static constexpr int kPadLeft = 22;   // room for the check mark
  static constexpr int kPadRight = 24;  // room for the submenu arrow
  static constexpr int kMinTextWidth = 60;

  struct Level {
    const std::vector<DesktopMenuItem>* items = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // screen pixels
    std::vector<int> tops;           // each item's top, from the level's top
    int hover = -1;                  // the lit item, -1 none
    unsigned serial = 0;             // a new number whenever a different level takes this place
    bool changed = true;             // to be drawn again
    // The item at a screen point: its index, -1 inside the level but on no item, -2 outside.
    int ItemAt(int screenX, int screenY) const;
  };

  enum class MenuKey { kEscape, kUp, kDown, kLeft, kRight, kChoose };

  // The menu's top-left corner at (screenX, screenY), moved inside the screen where it would stick
  // out. textWidth measures a label in the menu's font.
  PopupMenuTracker(const DesktopMenu& menu, std::function<int(const std::string&)> textWidth, int screenW,
                   int screenH, int screenX, int screenY);

  void PointerMoved(int screenX, int screenY);
  void Pressed(int screenX, int screenY);
  void Released(int screenX, int screenY);
  void Key(MenuKey key);
  // Ends the menu without a choice (the front-end lost its window).
  void Cancel() { mDone = true; }

  bool Done() const { return mDone; }
  // The chosen item's path; empty when nothing was chosen.
  const DesktopMenuPath& Result() const { return mResult; }
  std::vector<Level>& Levels() { return mLevels; }

 private:
  void Open(const std::vector<DesktopMenuItem>* items, int screenX, int screenY);
  void CloseFrom(size_t first);
  void OpenSubmenuOf(size_t level, int item);
  void Hover(size_t level, int item);
  // The deepest level at the point and its item there; false outside every level.
  bool Find(int screenX, int screenY, size_t* level, int* item) const;
  void Choose(size_t level, int item);

  std::function<int(const std::string&)> mTextWidth;
  int mScreenW, mScreenH;
  std::vector<Level> mLevels;
  unsigned mNextSerial = 1;
  bool mDone = false;
  DesktopMenuPath mResult;
};
