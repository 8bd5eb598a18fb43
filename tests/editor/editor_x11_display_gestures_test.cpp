// A node-menu choice on the analyser display, then other gestures, in the plug-in's real X11 window
// with real pointer events: a right click on a node and a click on "Solo" make the band current and
// solo it; the pointer resting on another node marks it hovered and changes nothing; a click on it
// makes it current and leaves its Solo alone. Runs where an X display is available (CTest starts one with xvfb-run).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "editor/display/IScope.h"

namespace {

// The node menu's rows as the X11 view lays them out (3 pixels of margin, items 20 pixels high,
// separators 7): "Filter n", a separator, six information lines, a separator, Type, Channel, Slope,
// a separator, then "Solo".
constexpr int kSoloRowCentre = 3 + 20 + 7 + 6 * 20 + 7 + 3 * 20 + 7 + 10;

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(EditorX11, NodeMenuChoiceThenHoverAndClickOnAnotherNode) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  X11PlugWindow w("vorn_x11_gestures");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();
  IScope* scope = plug->GetEditorLinks().scope;
  ASSERT_NE(scope, nullptr);

  // Three active peak nodes apart in the middle of the plot.
  const double freqs[3] = {250.0, 1000.0, 4000.0};
  for (int b = 0; b < 3; ++b) {
    plug->PushParam(BandParam(b, kFilter_Active), 1);
    plug->PushParam(BandParam(b, kFilter_Type), 10);  // D-Peak: its node sits at its gain
    plug->PushParam(BandParam(b, kFilter_Freq), freqs[b]);
    plug->PushParam(BandParam(b, kFilter_Gain), 3.0 * b);
  }
  plug->PushParam(kCurrentFilterNr, 0);
  scope->Axes();
  auto value = [&](int idx) { return plug->GetParam(idx)->Value(); };

  ASSERT_TRUE(w.Open());
  const unsigned long window = w.Window();

  // A right click on band 2's node, then "Solo" in the menu it opens.
  const int x0 = scope->NodeX(0), y0 = scope->NodeY(0);
  const int x1 = scope->NodeX(1), y1 = scope->NodeY(1);
  const int x2 = scope->NodeX(2), y2 = scope->NodeY(2);
  bool menuSeen = false;
  const bool soloed = w.Act(
      [&] {
        int x = 0, y = 0, width = 0, height = 0;
        if (!ClickInWindow(window, x1, y1, 3) || !WaitForOpenMenu(&x, &y, &width, &height)) {
          ADD_FAILURE() << "band 2's menu did not open and draw itself in the step's time after the right click";
          return;
        }
        menuSeen = true;
        ClickOnScreen(x + 30, y + kSoloRowCentre);
      },
      [&] { return value(BandParam(1, kFilter_Solo)) == 1.0; });
  ASSERT_TRUE(menuSeen);
  ASSERT_TRUE(soloed);
  // The view reports a right click with the left button too: the band became current first.
  EXPECT_EQ(value(kCurrentFilterNr), 1.0);

  std::vector<double> before;
  for (int i = 0; i < plug->NParams(); ++i) before.push_back(value(i));
  auto changed = [&] {
    std::vector<int> idx;
    for (int i = 0; i < plug->NParams(); ++i)
      if (value(i) != before[i]) idx.push_back(i);
    return idx;
  };

  // The pointer passes over band 3's node and rests there: the display marks the node hovered,
  // and no parameter changes.
  const bool hovered = w.Act(
      [&] {
        Pause(400);  // apart from the menu's click, so nothing counts as a double-click
        MoveInWindow(window, x2 + 20, y2 + 20);
        MoveInWindow(window, x2, y2);
      },
      [&] { return scope->Gesture().hoverFlag[2] == 1 && scope->Gesture().hoverWeight[2] == 1.0; });
  EXPECT_TRUE(hovered) << "the pointer's rest over the node never reached the display";
  EXPECT_EQ(scope->Gesture().hoverFlag[1], 0);
  EXPECT_EQ(changed(), std::vector<int>{});

  // A click on band 1's node makes it current; its Solo and band 2's stay as they are.
  const bool selected =
      w.Act([&] { ClickInWindow(window, x0, y0); }, [&] { return value(kCurrentFilterNr) == 0.0; });
  EXPECT_TRUE(selected);
  EXPECT_EQ(changed(), std::vector<int>{kCurrentFilterNr});
  EXPECT_EQ(value(BandParam(0, kFilter_Solo)), 0.0);
  EXPECT_EQ(value(BandParam(1, kFilter_Solo)), 1.0);
}

}  // namespace
