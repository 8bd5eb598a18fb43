// The window tests' own harness (X11PlugWindow::Act): a step never leaves the editor's thread
// waiting for input nobody sends. Whatever the step's last events leave open once the person's
// thread has ended (a menu, our own message box) is closed, a value field a failed step left open is
// ended, no wait of the person's outlasts the step, and a wait until the step ends lasts it. Each
// case also guards itself: should the step not end, the case reports it and closes what is open, so
// it fails instead of hanging. CTest runs these under a virtual display (editor_x11_view).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "platform/desktop/DesktopServices.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frequency's value button of the current band, where a right click opens its field.
constexpr int kFreqX = 480, kFreqY = 375;

// Runs w.Act(act, done, seconds) and returns what it returned. Should the step not have ended a
// minute after its time, the failure is reported and every menu and box closed, until it ends.
bool ActGuarded(X11PlugWindow& w, const std::function<void()>& act, const std::function<bool()>& done,
                int seconds) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  const unsigned long window = w.Window();
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(seconds + 60), [&] { return ended; })) return;
    ADD_FAILURE() << "the step did not end: the editor's thread waits for input nobody sends";
    while (!ended) {
      lock.unlock();
      CloseMenus();
      CloseOtherTopWindows(window);
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return ended; });
    }
  });
  const bool result = w.Act(act, done, seconds);
  {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
  }
  cv.notify_all();
  guard.join();
  return result;
}

// PATH is an empty folder of the test's own while it lives: no dialog program, so the file actions
// show our own message box.
class NoDialogProgram {
 public:
  NoDialogProgram() : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", folder_.Path().c_str(), 1);
  }
  ~NoDialogProgram() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  vorn::test::TempDir folder_{"vorn-no-dialog-path"};
  std::string old_;
};

TEST(EditorX11Harness, WhatAStepLeavesOpenIsClosedAndItsWaitsEndWithIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  NoDialogProgram noDialogProgram;
  X11PlugWindow w("vorn_x11_harness");
  ASSERT_NE(w.mac, nullptr);
  w.mac->SetPlatformServices(std::make_shared<DesktopServices>());
  ASSERT_TRUE(w.Open());
  const unsigned long window = w.Window();

  const struct Case {
    const char* name;
    int seconds;  // the step's
    // Acts; *seen: the case's situation came about. (The first case's is seen from outside.)
    std::function<void(std::atomic<bool>* seen)> act;
  } cases[] = {
      // The click comes when the step's time is up and the person leaves at once: the editor takes
      // it only in the step's last events, and its menu would wait in its own loop for ever.
      {"a menu opened by the step's last events", 2,
       [&](std::atomic<bool>*) {
         std::this_thread::sleep_for(std::chrono::milliseconds(2500));
         ClickInWindow(window, 340, 15);  // the preset menu's button
       }},
      // "Load Preset..." without a dialog program: our own box says so, and nobody answers it.
      {"a message box nobody answers", 30,
       [&](std::atomic<bool>* seen) {
         int x = 0, y = 0, width = 0, height = 0;
         if (!ClickInWindow(window, 340, 15) || !WaitForOpenMenu(&x, &y, &width, &height)) {
           ADD_FAILURE() << "the preset menu did not open in the step's time";
           return;
         }
         ClickOnScreen(x + 20, y + 3 + 10);
         ScreenRect box;
         *seen = WaitFor([&] { return FindWindowNamed("File dialog", &box); }, 30);
       }},
      // The field opens and the step fails before anything is typed.
      {"a value field", 3,
       [&](std::atomic<bool>* seen) {
         *seen = true;
         ClickInWindow(window, kFreqX, kFreqY, 3);
       }},
      // A wait that asks for longer than the step ends with the step.
      {"a wait longer than the step", 2,
       [&](std::atomic<bool>* seen) {
         const auto start = Clock::now();
         int x = 0, y = 0, width = 0, height = 0;
         WaitForOpenMenu(&x, &y, &width, &height, 20);  // no menu opens
         *seen = Clock::now() - start < std::chrono::seconds(12);
       }},
      // A wait until the step ends lasts the step's time, longer than a wait's own 20 s.
      {"a wait until the step ends", 22,
       [&](std::atomic<bool>* seen) {
         const auto start = Clock::now();
         int x = 0, y = 0, width = 0, height = 0;
         WaitForOpenMenu(&x, &y, &width, &height, kUntilTheStepEnds);  // no menu opens
         *seen = Clock::now() - start >= std::chrono::milliseconds(21500);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> seen{false};
    MenuWatch watch;
    const auto start = Clock::now();
    EXPECT_FALSE(ActGuarded(
        w, [&] { c.act(&seen); }, [] { return false; }, c.seconds));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (&c == &cases[0]) {
      unsigned long menu = 0;
      ScreenRect rect;
      seen = watch.WaitForMade(&menu, &rect, 5);
    }
    EXPECT_TRUE(seen) << "the case's situation did not come about";
    EXPECT_LT(took, c.seconds + 30.0) << "the step outlasted its time";
    EXPECT_EQ(MenusOpen(), 0) << "a menu is still open";
    ScreenRect box;
    EXPECT_FALSE(FindWindowNamed("File dialog", &box)) << "the message box is still up";
    EXPECT_FALSE(w.view->TextFieldOpen()) << "the value field is still open";
  }
}

}  // namespace
