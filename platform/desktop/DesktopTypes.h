#pragma once
// Value types shared by the desktop layer's views and their clients: rectangles, modifier keys,
// keys, menus and cursors. They know nothing of the graphics core: the graphics layer translates
// its own models into these and back.

#include <cstdint>
#include <string>
#include <vector>

// Integer rectangle in view pixels, origin top-left; right and bottom are exclusive.
struct DesktopRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Modifier keys held during an event. command is the Super (Windows) key on a PC keyboard.
struct DesktopModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool command = false;
};

enum class DesktopButton { kLeft = 1, kMiddle = 2, kRight = 3 };
enum class DesktopWheelAxis { kVertical, kHorizontal };

// A key as the views see it: named keys, or kCharacter with the character typed.
enum class DesktopKey {
  kCharacter,
  kSpace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kReturn,
  kEnter,  // the keypad's Enter
  kBackspace,
  kDelete,
  kTab,
  kEscape,
  kHome,
  kEnd,
  kOther
};

struct DesktopKeyEvent {
  DesktopKey key = DesktopKey::kOther;
  uint32_t character = 0;  // Unicode code point; 0 when the key types nothing
  DesktopModifiers mods;
};

// The character code a key carries in the classic key tables: Enter 3, Backspace 8, Tab 9,
// Return 13, Escape 27, Delete 127, space 32, otherwise the typed character (0 for none).
uint32_t DesktopKeyCharCode(const DesktopKeyEvent& key);

// Menu item flags, the same bits as the editor's menu model.
enum DesktopMenuFlags : int {
  kDesktopMenuDisabled = 1,
  kDesktopMenuTitle = 2,  // a section header: shown, never chosen
  kDesktopMenuChecked = 4,
  kDesktopMenuSeparator = 8,
};

struct DesktopMenuItem {
  std::string label;
  int flags = 0;
  bool hasSubmenu = false;
  std::vector<DesktopMenuItem> submenu;
  bool IsSeparator() const { return (flags & kDesktopMenuSeparator) != 0; }
  // Whether choosing the item ends the menu with it as the answer.
  bool IsChoosable() const {
    return !hasSubmenu && (flags & (kDesktopMenuDisabled | kDesktopMenuTitle | kDesktopMenuSeparator)) == 0;
  }
};

struct DesktopMenu {
  std::vector<DesktopMenuItem> items;
};

// A menu answer: the item index in the top menu, then in each submenu on the way down. Empty when
// nothing was chosen.
using DesktopMenuPath = std::vector<int>;

// True when path names a choosable item of menu.
bool IsValidMenuPath(const DesktopMenu& menu, const DesktopMenuPath& path);

// The two X selections a text field trades text through: PRIMARY follows what is selected and is
// pasted with the middle button; CLIPBOARD is set by copy and cut and pasted with Control+V.
enum class DesktopSelection { kPrimary, kClipboard };

// The colours a view draws its popup menus in, each 0xRRGGBB, so a menu matches the editor that
// opens it.
struct DesktopMenuStyle {
  uint32_t background = 0xF2F2F2;
  uint32_t frame = 0x808080;
  uint32_t text = 0x000000;
  uint32_t disabledText = 0x969696;
  uint32_t titleText = 0x5A5A5A;
  uint32_t highlight = 0x3875D7;
  uint32_t highlightText = 0xFFFFFF;
  uint32_t separator = 0xB4B4B4;
};

enum class DesktopCursor { kArrow, kDiagonalResize };

// The 16 x 16 diagonal-resize cursor: one byte per pixel, row by row; the high nibble is the gray
// level and the low nibble the alpha. Hot spot (8, 8).
extern const uint8_t kDiagonalResizeCursor[16][16];
