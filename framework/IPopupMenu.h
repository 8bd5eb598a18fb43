#pragma once
// The platform-neutral popup-menu model: ordered items with text, flags and an optional submenu,
// a numbering mode and the index of the item the user chose. A menu owns its items but not the
// submenus they point to: whoever builds a menu with submenus keeps them alive at least as long
// and deletes them. Out-of-range indexes never fail: lookups give null, "" or false, insertions clamp.

#include <string>

#include "framework/OwnedList.h"

class IPopupMenu;

class IPopupMenuItem {
 public:
  enum ItemFlags { kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

  IPopupMenuItem(const char* text, int flags = 0, IPopupMenu* submenu = nullptr)
      : text_(text ? text : ""), submenu_(submenu), flags_(flags) {}

  const char* GetText() const { return text_.c_str(); }
  void SetText(const char* text) { text_ = text ? text : ""; }
  IPopupMenu* GetSubmenu() const { return submenu_; }
  int GetFlags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }
  bool IsChecked() const { return (flags_ & kChecked) != 0; }
  void SetChecked(bool checked) { flags_ = checked ? (flags_ | kChecked) : (flags_ & ~kChecked); }
  bool IsSeparator() const { return (flags_ & kSeparator) != 0; }
  bool IsDisabled() const { return (flags_ & kDisabled) != 0; }
  bool IsTitle() const { return (flags_ & kTitle) != 0; }

 private:
  std::string text_;
  IPopupMenu* submenu_;  // not owned
  int flags_;
};

class IPopupMenu {
 public:
  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;
  ~IPopupMenu() { ClearItems(); }

  int GetNItems() const { return items_.GetSize(); }
  IPopupMenuItem* ItemAt(int idx) const { return items_.Get(idx); }
  const char* ItemTextAt(int idx) const;

  // idx -1 appends; any other idx is clamped to 0..count. The menu takes ownership of item.
  IPopupMenuItem* InsertItem(IPopupMenuItem* item, int idx);
  IPopupMenuItem* AddTextItem(const char* text, int idx = -1, int flags = 0);
  IPopupMenuItem* AddSubmenuItem(const char* text, IPopupMenu* submenu);  // appends
  IPopupMenuItem* InsertSeparator(int idx = -1);

  bool SetItemChecked(int idx, bool checked);
  // Checks idx and unchecks every other item; an index outside the list unchecks all.
  void CheckOnly(int idx);
  bool IsChecked(int idx) const;
  // Deletes the items, last to first; numbering mode and chosen item stay, submenus stay alive.
  void ClearItems() { items_.Empty(); }

  // 0 none; 1, 2, 3: items show behind their position number "%1d: ", "%02d: ", "%03d: ".
  int GetNumberingMode() const { return numberingMode_; }
  void SetNumberingMode(int mode) { numberingMode_ = mode; }
  // The index the graphics layer wrote when the user chose an item of this menu; -1 for none.
  int GetChosenItemIdx() const { return chosenItem_; }
  void SetChosenItemIdx(int idx) { chosenItem_ = idx; }
  bool GetSpareFlag() const { return spareFlag_; }
  void SetSpareFlag(bool flag) { spareFlag_ = flag; }

 private:
  int numberingMode_ = 0;
  int chosenItem_ = -1;
  bool spareFlag_ = false;
  OwnedList<IPopupMenuItem> items_;
};

// The label a platform menu shows for item idx: its text behind the position number (index + 1,
// separators counted) in the menu's numbering mode. "" for an index outside the list.
std::string FormatItemLabel(const IPopupMenu& menu, int idx);
