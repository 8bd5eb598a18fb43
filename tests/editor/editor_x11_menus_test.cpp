// The preset bar in the plug-in's real X11 window: a real click opens its menu and a real click on
// "Load Preset..." loads the file the (scripted) dialog answers with. Runs where an X display is
// available (CTest starts one with xvfb-run).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "X11Input.h"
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
  for (int i = 0; i < 30; ++i) mac->PumpViewEvents(10);

  // The clicks come from another connection while this thread runs the window's events (and the
  // menu's own loop once it is open).
  std::atomic<int> step{0};
  const unsigned long window = view->Window();
  std::thread person([&] {
    if (!ClickInWindow(window, 340, 15)) return;  // the preset menu button at (331, 7)
    step = 1;
    int x = 0, y = 0, w = 0, h = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!FindOpenMenu(&x, &y, &w, &h) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (w == 0) return;
    step = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ClickOnScreen(x + 20, y + 3 + 10);  // the first item, "Load Preset..."
    step = 3;
  });
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end && plug->GetParam(kdeq_threshold)->Value() != -33.0) mac->PumpViewEvents(10);
  person.join();
  EXPECT_EQ(step.load(), 3);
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
