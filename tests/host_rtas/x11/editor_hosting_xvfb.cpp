// Editor hosting in a real X11 window under a virtual display: the stand-in host makes its own
// window, the binding opens the fixture's platform editor inside it, the host's idle passes draw
// it, a real click (XTest) edits a parameter that reaches the host inside its gesture, a GUI-scale
// change rebuilds the window at the new size, and closing leaves nothing open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BindingTestSupport.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "x11/TestDisplay.h"

namespace {

class X11Hosting : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<TestDisplay>(600, 400);
    if (!screen_->Ok()) GTEST_SKIP() << "no X display";
    hostWindow_.x11Window = screen_->Window();
  }
  // The host's idle passes for a while.
  static void Idle(HostInstance& h, int passes = 30) {
    for (int i = 0; i < passes; ++i) {
      h.Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  unsigned long Pixel(int x, int y) { return screen_->Pixel(x, y); }
  void Click(int x, int y) { screen_->Click(x, y); }

  std::unique_ptr<TestDisplay> screen_;
  HostWindow hostWindow_;
};

TEST_F(X11Hosting, OpenDrawClickRebuildAndClose) {
  FixturePlug::Settings settings;
  settings.platformEditor = true;
  settings.editorWidth = 300;
  settings.editorHeight = 200;
  FixtureHost host(settings);
  auto* g = dynamic_cast<IGraphicsMac*>(host.plug->GetGUI());
  ASSERT_NE(g, nullptr);

  ASSERT_TRUE(host.instance->OpenEditor(&hostWindow_));
  ASSERT_NE(g->GetX11View(), nullptr);
  EXPECT_EQ(host.plug->editorOpens, 1);
  Idle(*host.instance);
  EXPECT_EQ(Pixel(30, 30), 0x3C3C3Cu);    // the switch, off
  EXPECT_EQ(Pixel(200, 150), 0x141478u);  // the background

  host.process->TakeControlEvents();
  Click(30, 30);
  Idle(*host.instance);
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kSwitch)->Value(), 1.0);
  EXPECT_EQ(Pixel(30, 30), 0x00C800u);  // on
  const auto events = host.process->TakeControlEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, ControlEvent::kOpenGesture);
  EXPECT_EQ(events[1].kind, ControlEvent::kWrite);
  EXPECT_EQ(events[1].index, FixturePlug::kSwitch + 2);
  EXPECT_EQ(events[1].gestureDepth, 1);
  EXPECT_EQ(events[2].kind, ControlEvent::kCloseGesture);

  // A GUI-scale change: the editor closes, and the host reopens it at the new size on its pass.
  host.plug->ScaleEditor(1.5);
  EXPECT_FALSE(g->IsWindowOpen());
  EXPECT_EQ(host.instance->Idle(), 1);
  EXPECT_EQ(host.instance->EditorBounds().right, 450);
  EXPECT_EQ(host.instance->EditorBounds().bottom, 300);
  ASSERT_NE(g->GetX11View(), nullptr);
  Idle(*host.instance);
  EXPECT_EQ(Pixel(30, 30), 0x00C800u);  // drawn again after the reopen: the switch, still on

  host.instance->CloseEditor();
  EXPECT_FALSE(g->IsWindowOpen());
  EXPECT_EQ(host.plug->editorCloses, 2);  // the rebuild's close and this one
  // Open and close again, then go with the editor open.
  ASSERT_TRUE(host.instance->OpenEditor(&hostWindow_));
  Idle(*host.instance, 5);
}

}  // namespace

#ifdef VORN_PRODUCT_BUNDLE
namespace {

// The product's own editor in the host's window: its first opening asks for a rebuild at its
// GUI-scaled size, which the host performs on its idle pass; the editor draws into the window;
// closing leaves it closed.
TEST(ProductEditor, OpensDrawsRescalesAndCloses) {
  TestDisplay screen(900, 520);
  if (!screen.Ok()) GTEST_SKIP() << "no X display";
  PlugInBundle bundle;
  std::string error;
  ASSERT_TRUE(bundle.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
  {
    HostInstance instance(bundle.Group()->EffectTypeAt(0), HostInstance::Setup());
    ASSERT_TRUE(instance.Valid());
    HostWindow window;
    window.x11Window = screen.Window();
    ASSERT_TRUE(instance.OpenEditor(&window));
    int rebuilds = 0;
    for (int i = 0; i < 60; ++i) {
      rebuilds += instance.Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(instance.EditorOpen());
    EXPECT_EQ(instance.EditorBounds().right, 872);
    EXPECT_EQ(instance.EditorBounds().bottom, 498);
    int lit = 0;  // the editor drew into the host's window
    for (int y = 10; y < 490; y += 40)
      for (int x = 10; x < 860; x += 40) lit += screen.Pixel(x, y) != 0 ? 1 : 0;
    EXPECT_GT(lit, 100);

    instance.CloseEditor();
  }
  bundle.Close();
}

}  // namespace
#endif
