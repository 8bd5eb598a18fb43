// Where a popup menu's submenu opens, at the screen's edges: a side where it fits exactly is a side
// where it fits.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/PopupMenuTracker.h"

namespace {

// "A" and "More" (submenu "X", "Y"); every label 30 pixels wide, so each level is 60 + 22 + 24 = 106
// pixels wide and a submenu beside its menu overlaps the menu's 3-pixel frame.
DesktopMenu TwoLevels() {
  DesktopMenu menu;
  menu.items.resize(2);
  menu.items[0].label = "A";
  menu.items[1].label = "More";
  menu.items[1].hasSubmenu = true;
  menu.items[1].submenu.resize(2);
  menu.items[1].submenu[0].label = "X";
  menu.items[1].submenu[1].label = "Y";
  return menu;
}

TEST(PopupMenuTracker, SubmenuPlacementAtTheScreenEdges) {
  constexpr int kWidth = 106, kFrame = 3;
  struct Case {
    const char* what;
    int screenW, menuX;
    int subX;
  } const cases[] = {
      // Beside the menu on the right: 791 + 106 - 3 = 894, and 894 + 106 is the screen's width.
      {"fits exactly on the right", 1000, 791, 791 + kWidth - kFrame},
      {"a pixel short on the right: on the left", 999, 791, 791 + kFrame - kWidth},
      // On the left it starts at 103 + 3 - 106 = 0; on the right 206 + 106 would need 312.
      {"fits exactly on the left", 310, 103, 0},
      // Neither side: the right has more room (310 - 205 >= 102), up against the screen's edge.
      {"a pixel short on the left too", 310, 102, 310 - kWidth},
  };
  const DesktopMenu menu = TwoLevels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopupMenuTracker t(
        menu, PopupMenuTracker::Metrics::AtScale(1.0), [](const std::string&) { return 30; }, c.screenW, 800,
        c.menuX, 100);
    ASSERT_EQ(t.Levels()[0].x, c.menuX);
    ASSERT_EQ(t.Levels()[0].w, kWidth);
    t.PointerMoved(c.menuX + 10, 100 + 3 + 20 + 10);  // on "More"
    ASSERT_EQ(t.Levels().size(), 2u);
    EXPECT_EQ(t.Levels()[1].x, c.subX);
    EXPECT_EQ(t.Levels()[1].w, kWidth);
  }
}

// A menu that must move to fit the screen opens beside the pointer and clear of it (its nearest
// pixel 13 px away, beyond a double click's wander) rather than under or next to it, where it fits
// there: across the pointer along the way it was moved, else along the other axis; closer only where
// it fits nowhere clear, and over the pointer only where it fits nowhere beside it. The two-level
// menu is 106 x 46.
TEST(PopupMenuTracker, AMenuMovedToFitTheScreenOpensClearOfThePointer) {
  constexpr int kWidth = 106, kHeight = 46;
  struct Case {
    const char* what;
    int screenW, screenH;
    PopupMenuTracker::Point wanted, pointer, placed;
  } const cases[] = {
      // Moved up to 754 it would cover the pointer: above it instead, its last row 13 px above.
      {"near the bottom: above the pointer", 1000, 800, {500, 790}, {510, 770}, {500, 770 - 12 - kHeight}},
      {"near the right edge: on the pointer's left", 1000, 800, {950, 400}, {960, 420}, {960 - 12 - kWidth, 400}},
      {"in the bottom right corner: above the pointer",
       1000,
       800,
       {950, 790},
       {960, 770},
       {1000 - kWidth, 770 - 12 - kHeight}},
      {"moved down from above the screen: below the pointer", 1000, 800, {500, -30}, {510, 5}, {500, 5 + 13}},
      // Moved in to 894 it would leave the pointer 4 px from its left edge: a wandering second click
      // would land on it.
      {"moved next to the pointer: clear of it", 1000, 800, {950, 400}, {890, 420}, {890 - 12 - kWidth, 400}},
      {"no room above or below: beside it", 1000, 60, {500, 50}, {510, 30}, {510 + 13, 60 - kHeight}},
      // Above, it could keep only 5 px from the pointer; on its right it keeps clear.
      {"clear beside it before closer above", 1000, 70, {500, 60}, {510, 50}, {510 + 13, 70 - kHeight}},
      {"clear nowhere: as far off as the screen allows", 200, 70, {90, 60}, {100, 50}, {90, 0}},
      {"moved, clear of the pointer: stays", 1000, 800, {500, 790}, {300, 770}, {500, 800 - kHeight}},
      {"moved, 13 px from the pointer: stays", 1000, 800, {500, 790}, {487, 770}, {500, 800 - kHeight}},
      {"not moved: where it was asked for", 1000, 800, {500, 400}, {510, 410}, {500, 400}},
      // Taller than the screen, it takes the screen's height; it still goes beside the pointer.
      {"taller than the screen", 1000, 40, {500, 20}, {510, 10}, {510 + 13, 0}},
      {"fits nowhere else: covers the pointer", 150, 40, {20, 20}, {60, 10}, {20, 0}},
  };
  const DesktopMenu menu = TwoLevels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopupMenuTracker t(
        menu, PopupMenuTracker::Metrics::AtScale(1.0), [](const std::string&) { return 30; }, c.screenW,
        c.screenH, c.wanted.x, c.wanted.y, &c.pointer);
    EXPECT_EQ(t.Levels()[0].x, c.placed.x);
    EXPECT_EQ(t.Levels()[0].y, c.placed.y);
    EXPECT_EQ(t.Levels()[0].w, kWidth);
  }
}

// A submenu that fits on neither side of its menu lies over the menu: it moves off its item, where
// the pointer that opened it is, 13 px clear of the item's rows (below them, else above), so that a
// click on the item does not land on the submenu; where the screen has no room for that, 13 px clear
// of the pointer; and where neither can be, it covers them. The menu is 106 x 46 wide, "More" its
// second item (23 to 43 px from its top), and the submenu 106 x 46 too.
TEST(PopupMenuTracker, ASubmenuThatFitsOnNeitherSideKeepsClearOfItsItemAndThePointer) {
  struct Case {
    const char* what;
    int screenW, screenH;
    PopupMenuTracker::Point menu, pointer, placed;
  } const cases[] = {
      // Moved in to 44 it would cover "More" (rows 123 to 142): below it, 13 px clear.
      {"below the item", 150, 800, {20, 100}, {60, 133}, {44, 142 + 13}},
      // Below the item's last row (742) it could keep only 12 px from it: above it.
      {"no room below: above the item", 150, 800, {20, 700}, {60, 733}, {44, 723 - 13 - 46 + 1}},
      // The screen's 46 rows are all the menu's: beside the pointer at the item's right end instead.
      {"no room above or below: clear of the pointer", 150, 46, {20, 0}, {120, 33}, {120 - 13 - 106 + 1, 0}},
      {"no room anywhere: over the pointer", 110, 46, {0, 0}, {50, 33}, {4, 0}},
  };
  const DesktopMenu menu = TwoLevels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopupMenuTracker t(
        menu, PopupMenuTracker::Metrics::AtScale(1.0), [](const std::string&) { return 30; }, c.screenW, c.screenH,
        c.menu.x, c.menu.y);
    ASSERT_EQ(t.Levels()[0].x, c.menu.x);
    ASSERT_EQ(t.Levels()[0].y, c.menu.y);
    t.PointerMoved(c.pointer.x, c.pointer.y);  // on "More"
    ASSERT_EQ(t.Levels().size(), 2u);
    EXPECT_EQ(t.Levels()[1].x, c.placed.x);
    EXPECT_EQ(t.Levels()[1].y, c.placed.y);
  }
}

}  // namespace
