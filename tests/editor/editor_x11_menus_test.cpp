// The preset bar in the plug-in's real X11 window: a real click opens its menu, drawn in the
// editor's palette, and a real click on "Load Preset..." loads the file the (scripted) dialog
// answers with. CTest runs it under a virtual display (editor_x11_view).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "graphics/mac/IGraphicsCarbon.h"

namespace {

TEST(EditorX11, ARealClickOnThePresetMenuLoadsAPresetFile) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  X11PlugWindow w("vorn_x11_menus");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();

  // A preset file with a threshold of -33 dB, then the threshold elsewhere.
  const std::string file = plug->IPlugPathes::productFolder + "x11 take.1.vrx";
  w.mac->ApplyUserValueToControls(kdeq_threshold, -33.0, false);
  plug->presetFilePath = file;
  plug->HandleGUIAction(kCmdSavePreset);
  w.mac->ApplyUserValueToControls(kdeq_threshold, -10.0, false);
  ASSERT_DOUBLE_EQ(plug->GetParam(kdeq_threshold)->Value(), -10.0);
  w.services->PushFileAnswer(file);
  ASSERT_TRUE(w.Open());

  std::atomic<int> step{0};
  std::atomic<long> menuBackground{-1};
  const unsigned long window = w.Window();
  w.Act(
      [&] {
        if (!ClickInWindow(window, 340, 15)) {  // the preset menu button at (331, 7)
          ADD_FAILURE() << "no click on the preset menu's button (no display or XTest)";
          return;
        }
        step = 1;
        int x = 0, y = 0, width = 0, height = 0;
        if (!WaitForOpenMenu(&x, &y, &width, &height)) {
          ADD_FAILURE() << "the preset menu did not open and draw itself in the step's time after the click";
          return;
        }
        menuBackground = ScreenPixel(x + width - 4, y + 1);  // the top border, right of the items
        step = 2;
        ClickOnScreen(x + 20, y + 3 + 10);  // the first item, "Load Preset..."
        step = 3;
      },
      [&] { return plug->GetParam(kdeq_threshold)->Value() == -33.0; });
  EXPECT_EQ(step.load(), 3);
  EXPECT_EQ(menuBackground.load(), static_cast<long>(EditorMenuStyle().background))
      << "a dark menu on the dark editor";
  EXPECT_DOUBLE_EQ(plug->GetParam(kdeq_threshold)->Value(), -33.0);
  int x, y, width, height;
  EXPECT_FALSE(FindOpenMenu(&x, &y, &width, &height));
}

}  // namespace
