// Editor hosting in a real X11 window under a virtual display: the stand-in host makes its own
// window, the binding opens the fixture's platform editor inside it, the host's idle passes draw
// it, a real click (XTest) edits a parameter that reaches the host inside its gesture, a GUI-scale
// change rebuilds the window at the new size, and closing leaves nothing open. The host's editor
// command answers the automation click and ends cleanly when its window is destroyed from outside.
// The product's editor in a fresh instance shows its tooltips.
// Every wait is for the state it expects, under a ceiling far above what it needs.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BindingTestSupport.h"
#include "platform/desktop/x11/X11View.h"
#include "platform/rtas_host/EditorSession.h"
#include "platform/rtas_host/InstanceSettings.h"
#include "platform/rtas_host/PlugInBundle.h"
#include "tests/editor/X11Input.h"
#include "x11/TestDisplay.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs pass until done() holds or the ceiling passes; the result of the last done().
bool Until(const std::function<bool()>& done, const std::function<void()>& pass, int ceilingMs = 20000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class X11Hosting : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<TestDisplay>(600, 400);
    if (!screen_->Ok()) GTEST_SKIP() << "no X display";
    hostWindow_.x11Window = screen_->Window();
  }
  // The host's idle passes until the condition holds.
  static bool IdleUntil(HostInstance& h, const std::function<bool()>& done) {
    return Until(done, [&] { h.Idle(); });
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
  // The switch, off, on the background.
  EXPECT_TRUE(
      IdleUntil(*host.instance, [&] { return Pixel(30, 30) == 0x3C3C3Cu && Pixel(200, 150) == 0x141478u; }));

  host.process->TakeControlEvents();
  Click(30, 30);
  EXPECT_TRUE(IdleUntil(*host.instance, [&] { return Pixel(30, 30) == 0x00C800u; }));  // on
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kSwitch)->Value(), 1.0);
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
  // Drawn again after the reopen: the switch, still on.
  EXPECT_TRUE(IdleUntil(*host.instance, [&] { return Pixel(30, 30) == 0x00C800u; }));

  host.instance->CloseEditor();
  EXPECT_FALSE(g->IsWindowOpen());
  EXPECT_EQ(host.plug->editorCloses, 2);  // the rebuild's close and this one
  // Open and close again, then go with the editor open.
  ASSERT_TRUE(host.instance->OpenEditor(&hostWindow_));
  host.instance->Idle();
}

// The editor's own connection to the display killed (xkill on its window): the editor closes on
// the host's next passes and the host's process goes on; the host can open it again.
TEST_F(X11Hosting, AnEditorWhoseConnectionIsKilledClosesAndTheHostGoesOn) {
  FixturePlug::Settings settings;
  settings.platformEditor = true;
  FixtureHost host(settings);
  auto* g = dynamic_cast<IGraphicsMac*>(host.plug->GetGUI());
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(host.instance->OpenEditor(&hostWindow_));
  ASSERT_TRUE(IdleUntil(*host.instance, [&] { return Pixel(30, 30) == 0x3C3C3Cu; }));

  screen_->KillClientOf(g->GetX11View()->Window());
  EXPECT_TRUE(IdleUntil(*host.instance, [&] { return !g->IsWindowOpen(); }));
  EXPECT_EQ(host.plug->editorCloses, 1);
  // Nothing of the lost connection is left to trip over: more passes, a close, a new editor.
  for (int i = 0; i < 10; ++i) host.instance->Idle();
  host.instance->CloseEditor();
  ASSERT_TRUE(host.instance->OpenEditor(&hostWindow_));
  EXPECT_TRUE(IdleUntil(*host.instance, [&] { return Pixel(30, 30) == 0x3C3C3Cu; }));
  host.instance->CloseEditor();
}

}  // namespace

namespace {

// The editor command of the stand-in host on the fixture loaded as a bundle, with its platform
// editor, and a folder for what the command writes.
class EditorCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<TestDisplay>(10, 10);
    if (!screen_->Ok()) GTEST_SKIP() << "no X display";
    setenv("VORN_FIXTURE_PLATFORM_EDITOR", "1", 1);
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    state_ = std::string(folder_) + "/s.chunk";
  }
  void TearDown() override {
    unsetenv("VORN_FIXTURE_PLATFORM_EDITOR");
    if (!state_.empty()) {
      EXPECT_EQ(vorn::test::RunShell(std::string("rm -rf ") + folder_), 0);
    }
  }
  void ExpectStateSaved() {
    std::vector<unsigned char> chunk;
    std::string error;
    EXPECT_TRUE(ReadStateFile(state_, FourCC("QN35"), &chunk, &error)) << error;
  }
  std::unique_ptr<TestDisplay> screen_;
  std::string folder_ = vorn::test::TempPattern("vorn_editor_XXXXXX");
  std::string state_;
};

// The editor command in a person's hands: the automation click (Control with the right button)
// on the switch passes through the editor to the host's window, and the host asks the plug-in
// which control that is and whether it may automate it. Then the window is destroyed from outside,
// as a window manager or xdotool may do: the command ends without an X error, the state saved.
TEST_F(EditorCommand, AnswersTheAutomationClickAndEndsCleanlyWhenItsWindowIsDestroyed) {
  TestDisplay& screen = *screen_;
  // The command's report lines, read as they come.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(stdout);
  const int savedOut = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  std::atomic<int> result{-1};
  std::atomic<bool> over{false};
  std::string error;
  std::thread command([&] {
    PlugInBundle bundle;
    if (bundle.Open(VORN_FIXTURE_BUNDLE, &error)) {
      EditorOptions options;
      options.saveState = state_;
      result = RunEditor(bundle, options, &error);
    }
    over = true;
  });
  unsigned long window = 0;
  const bool drawn = Until(
      [&] {
        window = screen.FindWindowNamed("VORNMono");
        return window != 0 && screen.PixelOf(window, 30, 30) == 0x3C3C3Cu;  // the switch
      },
      [] {});
  std::string said;
  if (drawn) {
    screen.ClickIn(window, 30, 30, 3, true);
    Until([&] { return said.find('\n') != std::string::npos; },
          [&] {
            pollfd p{fds[0], POLLIN, 0};
            char chunk[256];
            if (::poll(&p, 1, 0) > 0) {
              const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
              if (n > 0) said.append(chunk, static_cast<size_t>(n));
            }
          });
  }
  // The command ends only with its window: one that shows only now is destroyed as well, so that
  // a slow start fails the case instead of holding it here.
  if (!window) Until([&] { return over || (window = screen.FindWindowNamed("VORNMono")) != 0; }, [] {}, 120000);
  if (window) screen.DestroyWindow(window);
  command.join();
  std::fflush(stdout);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedOut);
  ::close(fds[0]);
  ::close(fds[1]);

  ASSERT_TRUE(drawn) << "the editor never showed";
  EXPECT_EQ(said, "automation click: control 2 \"Switch\"\n");
  EXPECT_EQ(result.load(), 0) << error;
  ExpectStateSaved();
}

}  // namespace

#ifdef VORN_PRODUCT_BUNDLE
namespace {

// The product loaded as the host loads it: one instance, its editor opened in the host's window.
class ProductEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<TestDisplay>(900, 520);
    if (!screen_->Ok()) GTEST_SKIP() << "no X display";
    std::string error;
    ASSERT_TRUE(bundle_.Open(VORN_PRODUCT_BUNDLE, &error)) << error;
    instance_ = std::make_unique<HostInstance>(bundle_.Group()->EffectTypeAt(0), HostInstance::Setup());
    ASSERT_TRUE(instance_->Valid());
    window_.x11Window = screen_->Window();
    ASSERT_TRUE(instance_->OpenEditor(&window_));
  }
  void TearDown() override {
    instance_.reset();
    bundle_.Close();
  }

  std::unique_ptr<TestDisplay> screen_;
  PlugInBundle bundle_;
  std::unique_ptr<HostInstance> instance_;
  HostWindow window_;
};

// Its first opening asks for a rebuild at its GUI-scaled size, which the host performs on its idle
// pass; the editor draws into the window; closing leaves it closed.
TEST_F(ProductEditor, OpensDrawsRescalesAndCloses) {
  HostInstance& instance = *instance_;
  int rebuilds = 0;
  auto lit = [&] {  // the editor drew into the host's window
    int n = 0;
    for (int y = 10; y < 490; y += 40)
      for (int x = 10; x < 860; x += 40) n += screen_->Pixel(x, y) != 0 ? 1 : 0;
    return n;
  };
  // The rebuild, then the reopened editor's drawing.
  EXPECT_TRUE(Until([&] { return rebuilds > 0 && lit() > 100; }, [&] { rebuilds += instance.Idle(); }));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_TRUE(instance.EditorOpen());
  EXPECT_EQ(instance.EditorBounds().right, 872);
  EXPECT_EQ(instance.EditorBounds().bottom, 498);
  instance.CloseEditor();
  EXPECT_FALSE(instance.EditorOpen());
}

// A fresh instance's editor shows tooltips as its help menu says they are on: the pointer resting
// on the preset menu button brings up its tooltip below the pointer.
TEST_F(ProductEditor, AFreshInstanceShowsATooltipWhereThePointerRests) {
  HostInstance& instance = *instance_;
  int rebuilds = 0;
  // Drawn after the first opening's rebuild: the top bar is no longer the window's black.
  ASSERT_TRUE(
      Until([&] { return rebuilds > 0 && screen_->Pixel(340, 15) != 0; }, [&] { rebuilds += instance.Idle(); }));
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_FALSE(FindOpenMenu(&x, &y, &w, &h));
  MoveInWindow(screen_->Window(), 340, 15);  // the preset menu button at (331, 7)
  EXPECT_TRUE(Until([&] { return FindOpenMenu(&x, &y, &w, &h); }, [&] { instance.Idle(); })) << "no tooltip showed";
  int expectedX = 0, expectedY = 0;
  screen_->ScreenPosition(screen_->Window(), 340, 15 + 23, &expectedX, &expectedY);
  EXPECT_EQ(x, expectedX);
  EXPECT_EQ(y, expectedY);
}

}  // namespace
#endif
