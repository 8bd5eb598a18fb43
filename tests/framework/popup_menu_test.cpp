/*
 * Tests the popup menu item list: where an inserted item lands, separators, the numbering prefixes
 * added to labels, and check-mark flags. It also covers lookups outside the list and checks that
 * clearing or destroying a menu leaves its submenus alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IPopupMenu.h"

namespace {

// Collects the item texts in list order for comparison.
std::vector<std::string> Texts(const IPopupMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.GetNItems(); ++i) texts.push_back(menu.ItemTextAt(i));
  return texts;
}

// -1 appends, any other negative index inserts at the front, and an index past the end appends. An
// index inside the list inserts before the item that is there, so A at 0, B at 1, C at 1 gives A,
// C, B.
TEST(IPopupMenu, InsertionPositionsAreClamped) {
  struct Step {
    const char* text;
    int idx;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{{"A", -1}, {"B", 0}, {"C", 99}}, {"B", "A", "C"}},
      {{{"A", -1}, {"B", -1}, {"C", -5}}, {"C", "A", "B"}},  // negative other than -1: front
      {{{"A", 0}, {"B", 1}, {"C", 1}}, {"A", "C", "B"}},
      {{{"A", 3}}, {"A"}},
  };
  for (const Case& c : cases) {
    IPopupMenu menu;
    for (const Step& s : c.steps) ASSERT_NE(menu.AddTextItem(s.text, s.idx, 0), nullptr);
    EXPECT_EQ(Texts(menu), c.order);
  }
}

TEST(IPopupMenu, SeparatorAndNumbering) {
  IPopupMenu menu;
  menu.AddTextItem("First", -1, 0);
  menu.AddTextItem("Last", -1, 0);
  IPopupMenuItem* sep = menu.InsertSeparator(1);
  ASSERT_EQ(menu.GetNItems(), 3);
  EXPECT_EQ(menu.ItemAt(1), sep);
  EXPECT_TRUE(sep->IsSeparator());
  EXPECT_STREQ(sep->GetText(), "");

  struct Case {
    int mode;
    const char* first;
    const char* last;
  };
  const Case cases[] = {{0, "First", "Last"},
                        {1, "1: First", "3: Last"},
                        {2, "01: First", "03: Last"},
                        {3, "001: First", "003: Last"},
                        {7, "First", "Last"}};
  // Modes 1 to 3 prefix the 1-based position padded to that many digits, and any other mode adds
  // no prefix. The separator is counted, so Last is item 3, and an index past the end gives "".
  for (const Case& c : cases) {
    menu.SetNumberingMode(c.mode);
    EXPECT_EQ(FormatItemLabel(menu, 0), c.first) << c.mode;
    EXPECT_EQ(FormatItemLabel(menu, 2), c.last) << c.mode;
  }
  EXPECT_EQ(FormatItemLabel(menu, 3), "");
}

TEST(IPopupMenu, CheckMarks) {
  IPopupMenu menu;
  for (const char* t : {"a", "b", "c", "d", "e"}) menu.AddTextItem(t);
  menu.SetItemChecked(0, true);
  // CheckOnly clears every other item, and -1 clears them all.
  menu.CheckOnly(2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(menu.IsChecked(i), i == 2) << i;
  menu.CheckOnly(-1);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(menu.IsChecked(i)) << i;
  EXPECT_FALSE(menu.IsChecked(5));
  EXPECT_FALSE(menu.IsChecked(-1));

  IPopupMenu three;
  for (const char* t : {"a", "b", "c"}) three.AddTextItem(t, -1, IPopupMenuItem::kDisabled);
  // SetItemChecked changes only the kChecked bit and keeps the other flags. An out-of-range index
  // returns false and touches no item.
  EXPECT_FALSE(three.SetItemChecked(7, true));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three.ItemAt(i)->GetFlags(), IPopupMenuItem::kDisabled);
  EXPECT_TRUE(three.SetItemChecked(1, true));
  EXPECT_EQ(three.ItemAt(1)->GetFlags(), IPopupMenuItem::kDisabled | IPopupMenuItem::kChecked);
  EXPECT_TRUE(three.SetItemChecked(1, false));
  EXPECT_EQ(three.ItemAt(1)->GetFlags(), IPopupMenuItem::kDisabled);
}

TEST(IPopupMenu, LookupsOutsideTheList) {
  IPopupMenu menu;
  EXPECT_EQ(menu.GetChosenItemIdx(), -1);
  EXPECT_EQ(menu.ItemAt(0), nullptr);
  EXPECT_STREQ(menu.ItemTextAt(-1), "");
  // A null text is kept as an empty string, and a null item cannot be inserted.
  menu.AddTextItem(nullptr);
  EXPECT_STREQ(menu.ItemTextAt(0), "");
  EXPECT_EQ(menu.ItemAt(1), nullptr);
  EXPECT_EQ(menu.InsertItem(nullptr, 0), nullptr);
  EXPECT_EQ(menu.GetNItems(), 1);
}

// Clearing or deleting a menu frees its items but leaves submenus to their owner (ASan catches a
// double delete or a leak here).
TEST(IPopupMenu, SubmenusOutliveTheirParent) {
  IPopupMenu sub;
  sub.AddTextItem("inner");
  {
    IPopupMenu menu;
    menu.SetNumberingMode(2);
    menu.SetChosenItemIdx(1);
    IPopupMenuItem* item = menu.AddSubmenuItem("More", &sub);
    menu.AddTextItem("X", 0);
    EXPECT_EQ(menu.ItemAt(1), item);  // submenu items are appended
    EXPECT_EQ(item->GetSubmenu(), &sub);
    EXPECT_EQ(item->GetFlags(), 0);
    menu.ClearItems();
    EXPECT_EQ(menu.GetNItems(), 0);
    // ClearItems removes the items but keeps the numbering mode and the chosen index.
    EXPECT_EQ(menu.GetNumberingMode(), 2);
    EXPECT_EQ(menu.GetChosenItemIdx(), 1);
    menu.AddSubmenuItem("Again", &sub);
  }
  EXPECT_EQ(sub.GetNItems(), 1);
  EXPECT_STREQ(sub.ItemTextAt(0), "inner");
}

}  // namespace
