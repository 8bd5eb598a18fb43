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

}  // namespace
