// The host's close watcher, with the host's display connection cut at a moment the test chooses:
// while the plug-in holds the host's thread, so that the watcher is the one that finds the
// connection lost. The host's thread must then see the loss at its next call on the display, as
// when it finds the loss itself, and not wait for ever for a display lock the watcher's thread
// still holds.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros collide with its names.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/rtas_host/CloseWatcher.h"
#include "support/X11CloseRequest.h"
#include "support/X11Errors.h"

namespace {

using Clock = std::chrono::steady_clock;

int ContinueAfterIOError(Display*) { return 0; }
void MarkLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

TEST(CloseWatcher, AConnectionLostWhileThePlugInHoldsTheHostsThreadIsSeenByTheHostsThread) {
  const XIOErrorHandler previous = XSetIOErrorHandler(ContinueAfterIOError);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    XSetIOErrorHandler(previous);
    GTEST_SKIP() << "no X display";
  }
  bool lost = false;
  XSetIOErrorExitHandler(d, MarkLost, &lost);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  const Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSync(d, False);

  // Left behind, not destroyed, should the host's thread never come back: its destruction would
  // wait for the same lock.
  auto watcher = std::make_unique<CloseWatcher>(d, &lost, window, deleteAtom);
  watcher->InPlugIn(true);
  shutdown(ConnectionNumber(d), SHUT_RDWR);  // the server gone, as far as this connection knows
  const auto found = [&] {
    std::lock_guard<std::mutex> lock(watcher->Lock());
    return lost;
  };
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!found() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(found()) << "the watcher never looked at the connection";

  // The plug-in returns; the host's thread reads its window's events, as each pass does.
  watcher->InPlugIn(false);
  std::atomic<bool> returned{false};
  std::thread host([&] {
    std::lock_guard<std::mutex> lock(watcher->Lock());
    XPending(d);
    returned = true;
  });
  const auto ceiling = Clock::now() + std::chrono::seconds(10);
  while (!returned && Clock::now() < ceiling) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(returned) << "the host's thread waits for ever for the display";
  if (!returned) {
    host.detach();
    watcher.release();  // NOLINT: see above
    return;
  }
  host.join();
  watcher.reset();
  XCloseDisplay(d);
  XSetIOErrorHandler(previous);
}

// A close request for the host's window while the plug-in holds the host's thread, passed on to the
// plug-in's window inside, reaches those who watch that window then. A wait for a person the plug-in
// begins only afterwards (another way of asking, an error box) watches from then on: the close must
// reach it too, or the plug-in would not come back.
TEST(CloseWatcher, AWaitThePlugInBeginsAfterTheCloseWasPassedOnStillGetsIt) {
  Display* d = XOpenDisplay(nullptr);
  Display* others = d ? XOpenDisplay(nullptr) : nullptr;
  if (!others) {
    if (d) XCloseDisplay(d);
    GTEST_SKIP() << "no X display";
  }
  bool lost = false;
  const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  const Window plugIn = XCreateSimpleWindow(others, host, 0, 0, 50, 50, 0, 0, 0);
  const Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSync(d, False);
  XSync(others, False);
  {
    CloseWatcher watcher(d, &lost, host, deleteAtom);
    watcher.InPlugIn(true);
    // The window manager's request goes to the window's owner, the host.
    vorn::test::AskToClose(others, host);
    auto until = Clock::now() + std::chrono::seconds(20);
    while (!watcher.Closed() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(watcher.Closed()) << "the close was not passed on";

    // The late wait, on a connection of its own.
    Display* late = XOpenDisplay(nullptr);
    ASSERT_NE(late, nullptr);
    XSelectInput(late, plugIn, StructureNotifyMask);
    XSync(late, False);
    bool got = false;
    until = Clock::now() + std::chrono::seconds(20);
    while (!got && Clock::now() < until) {
      while (!got && XPending(late) > 0) {
        XEvent e;
        XNextEvent(late, &e);
        got = e.type == ClientMessage && e.xclient.window == plugIn &&
              static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(got) << "a wait begun after the close was passed on never got it";
    XCloseDisplay(late);
    watcher.InPlugIn(false);
  }
  XCloseDisplay(others);
  XCloseDisplay(d);
}

// The close passed on to a window of the plug-in's that went meanwhile: the server answers the send
// with BadWindow, which must not reach the handler before the host's (Xlib's default ends the host).
// Other errors, and the same error on another connection, still do.
TEST(CloseWatcher, ASendToAWindowThatWentDoesNotEndTheHost) {
  Display* d = XOpenDisplay(nullptr);
  Display* other = d ? XOpenDisplay(nullptr) : nullptr;
  if (!other) {
    if (d) XCloseDisplay(d);
    GTEST_SKIP() << "no X display";
  }
  // A window made and destroyed by the other connection: its id is known and gone.
  const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other, gone);
  XSync(other, False);
  const auto send = [](Display* to, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(to, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    XSendEvent(to, window, False, StructureNotifyMask, &close);
    XSync(to, False);
  };
  const int before = vorn::test::XErrorsTaken();
  {
    const SendsToGoneWindowsIgnored ignored(d);
    send(d, gone);
    EXPECT_EQ(vorn::test::XErrorsTaken(), before) << "the send to a window that went reached the earlier handler";
    send(other, gone);
    EXPECT_EQ(vorn::test::XErrorsTaken(), before + 1) << "another connection's error was let go";
    XMapWindow(d, gone);  // BadWindow from another request: not the host's passing on
    XSync(d, False);
    EXPECT_EQ(vorn::test::XErrorsTaken(), before + 2) << "another request's error was let go";
  }
  send(d, gone);
  EXPECT_EQ(vorn::test::XErrorsTaken(), before + 3) << "the earlier handler was not put back";
  XCloseDisplay(other);
  XCloseDisplay(d);
}

}  // namespace
