// The preset bar in the plug-in's real X11 window: a real click opens its menu, drawn in the
// editor's palette, and a real click on "Load Preset..." loads the file the (scripted) dialog
// answers with. CTest runs it under a virtual display (editor_x11_view).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "X11Input.h"
#include "X11Readback.h"
#include "graphics/mac/IGraphicsCarbon.h"
#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/ScriptedServices.h"
#include "platform/desktop/x11/X11View.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(EditorX11, ARealClickOnThePresetMenuLoadsAPresetFile) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  vorn::test::TempDir dataHome("vorn_x11_menus");
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string oldDataHome = old ? old : "";
  setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
  StaticInit_PluginUnit();
  SetPluginEditorMaker(nullptr);
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  auto* mac = dynamic_cast<IGraphicsMac*>(plug->GetGraphics());
  ASSERT_NE(mac, nullptr);
  auto services = std::make_shared<ScriptedServices>();
  mac->SetPlatformServices(services);

  // A preset file with a threshold of -33 dB, then the threshold elsewhere.
  const std::string file = plug->IPlugPathes::productFolder + "x11 take.1.vrx";
  mac->ApplyUserValueToControls(kdeq_threshold, -33.0, false);
  plug->presetFilePath = file;
  plug->HandleGUIAction(kCmdSavePreset);
  mac->ApplyUserValueToControls(kdeq_threshold, -10.0, false);
  ASSERT_DOUBLE_EQ(plug->GetParam(kdeq_threshold)->Value(), -10.0);
  services->PushFileAnswer(file);

  DesktopViewParent parent;
  parent.frontEnd = DesktopViewParent::FrontEnd::kX11;
  ASSERT_NE(mac->OpenView(&parent), nullptr);
  X11View* view = mac->GetX11View();
  ASSERT_NE(view, nullptr);
  // Shown: the window holds the editor's frame.
  const LICE_IBitmap& frame = *mac->GetDrawBitmap();
  const auto shown = Clock::now() + std::chrono::seconds(20);
  while (CountWindowDifferences(view->Window(), frame.Pixels(), frame.RowSpan(), frame.Width(),
                                frame.Height()) != 0 &&
         Clock::now() < shown) {
    mac->PumpViewEvents(10);
  }

  // The clicks come from another connection while this thread runs the window's events (and the
  // menu's own loop once it is open).
  std::atomic<int> step{0};
  std::atomic<long> menuBackground{-1};
  const unsigned long window = view->Window();
  const long background = static_cast<long>(EditorMenuStyle().background);
  std::thread person([&] {
    if (!ClickInWindow(window, 340, 15)) return;  // the preset menu button at (331, 7)
    step = 1;
    int x = 0, y = 0, w = 0, h = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!FindOpenMenu(&x, &y, &w, &h) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (w == 0) return;
    step = 2;
    // Drawn: the menu's top border, right of its items, shows the menu's background.
    while (ScreenPixel(x + w - 4, y + 1) != background && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    menuBackground = ScreenPixel(x + w - 4, y + 1);
    ClickOnScreen(x + 20, y + 3 + 10);  // the first item, "Load Preset..."
    step = 3;
  });
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end && plug->GetParam(kdeq_threshold)->Value() != -33.0) mac->PumpViewEvents(10);
  person.join();
  EXPECT_EQ(step.load(), 3);
  EXPECT_EQ(menuBackground.load(), background) << "a dark menu on the dark editor";
  EXPECT_DOUBLE_EQ(plug->GetParam(kdeq_threshold)->Value(), -33.0);
  int x, y, w, h;
  EXPECT_FALSE(FindOpenMenu(&x, &y, &w, &h));
  mac->CloseView();
  plug.reset();
  if (old)
    setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
