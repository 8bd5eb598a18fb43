/*
 * Fills in the menu operations that go through item lookup or insertion. Each adder builds an item
 * and hands it to InsertItem, which moves it into the owning list. The query and check methods
 * take a missing item as empty or unchecked instead of failing. FormatItemLabel puts the numbering
 * prefix in front of an item's text.
 */
#include "framework/IPopupMenu.h"

#include <cstdio>
#include <memory>

const char* IPopupMenu::ItemTextAt(int idx) const {
  const IPopupMenuItem* item = ItemAt(idx);
  return item ? item->GetText() : "";
}

IPopupMenuItem* IPopupMenu::InsertItem(IPopupMenuItem* item, int idx) {
  // A null item is refused, so the list never holds a null entry.
  if (!item) return nullptr;
  return items_.Insert(idx, std::unique_ptr<IPopupMenuItem>(item));
}

IPopupMenuItem* IPopupMenu::AddTextItem(const char* text, int idx, int flags) {
  return InsertItem(new IPopupMenuItem(text, flags), idx);
}

IPopupMenuItem* IPopupMenu::AddSubmenuItem(const char* text, IPopupMenu* submenu) {
  return InsertItem(new IPopupMenuItem(text, 0, submenu), -1);
}

IPopupMenuItem* IPopupMenu::InsertSeparator(int idx) {
  return InsertItem(new IPopupMenuItem("", IPopupMenuItem::kSeparator), idx);
}

bool IPopupMenu::SetItemChecked(int idx, bool checked) {
  IPopupMenuItem* item = ItemAt(idx);
  if (!item) return false;
  item->SetChecked(checked);
  return true;
}

void IPopupMenu::CheckOnly(int idx) {
  // Every item gets one SetChecked call, which changes only its kChecked bit and keeps its other
  // flags.
  for (int i = 0; i < GetNItems(); ++i) ItemAt(i)->SetChecked(i == idx);
}

bool IPopupMenu::IsChecked(int idx) const {
  const IPopupMenuItem* item = ItemAt(idx);
  return item && item->IsChecked();
}

std::string FormatItemLabel(const IPopupMenu& menu, int idx) {
  const IPopupMenuItem* item = menu.ItemAt(idx);
  if (!item) return "";
  static const char* const kPrefixFormats[] = {"%1d: ", "%02d: ", "%03d: "};
  const int mode = menu.GetNumberingMode();
  if (mode < 1 || mode > 3) return item->GetText();
  char prefix[24];
  // Mode 2 and index 4 give "05: ", since the number shown is idx + 1.
  std::snprintf(prefix, sizeof prefix, kPrefixFormats[mode - 1], idx + 1);
  return std::string(prefix) + item->GetText();
}
