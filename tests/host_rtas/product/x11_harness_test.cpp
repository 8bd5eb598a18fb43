// What the window tests stand on: a test program that dies takes its X server and the host it
// started with it, an X error on a test's own connection (a window gone meanwhile) does not end the
// program, and the host starts while other threads of the test run.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool ...) collide with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/host_rtas/product/HostProgram.h"
#include "tests/host_rtas/product/PrivateXServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/X11Errors.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether the pipe reached its end (every writer gone) within the time.
bool ClosedWithin(int fd, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) < 0) return false;
    char buf[512];
    if ((p.revents & (POLLIN | POLLHUP)) && read(fd, buf, sizeof buf) == 0) return true;
  }
}

// A stand-in test program with its output on a pipe, as CTest runs one, starts an X server of its
// own and the host's editor (on a server of this test's, which outlives the stand-in, so the
// host has no reason of its own to end), and is killed with SIGKILL, as a time-out ends it. This
// process adopts what the stand-in leaves (a child subreaper) to see both end, and the pipe must
// close: an orphan holding it kept a plain ctest run waiting for ever.
TEST(X11TestHarness, AKilledTestProgramLeavesNeitherItsXServerNorItsHostRunning) {
  PrivateXServer screen;
  if (!screen.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int output[2], report[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t program = fork();
  if (program == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    PrivateXServer server;
    HostRunOptions options;
    options.display = screen.Display();
    HostProcess host({"editor"}, options);
    // Up: the host's window shows.
    for (const auto end = Clock::now() + std::chrono::seconds(60);
         !screen.HasWindowNamed("VORNMono") && Clock::now() < end;)
      poll(nullptr, 0, 20);
    const pid_t pids[2] = {server.Ok() ? server.Pid() : -1, screen.HasWindowNamed("VORNMono") ? host.Pid() : -1};
    if (write(report[1], pids, sizeof pids) != sizeof pids) _exit(1);
    for (;;) pause();
  }
  close(output[1]);
  close(report[1]);
  pid_t pids[2] = {-1, -1};
  const bool reported = read(report[0], pids, sizeof pids) == sizeof pids;
  close(report[0]);
  kill(program, SIGKILL);
  EXPECT_TRUE(vorn::test::WaitForChild(program, 20000));
  EXPECT_TRUE(reported);
  EXPECT_GT(pids[0], 0) << "the stand-in's X server did not start";
  EXPECT_GT(pids[1], 0) << "the editor never showed";
  int status = 0;
  if (pids[0] > 0) {
    EXPECT_TRUE(vorn::test::WaitForChild(pids[0], 20000)) << "the X server lives on";
  }
  if (pids[1] > 0) {
    EXPECT_TRUE(vorn::test::WaitForChild(pids[1], 20000, &status)) << "the host lives on";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  EXPECT_TRUE(ClosedWithin(output[0], 20000)) << "the runner's output is held open";
  close(output[0]);
  for (pid_t pid : pids)
    if (pid > 0 && kill(pid, SIGKILL) == 0) vorn::test::WaitForChild(pid, 20000);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A window another program closes between two of the test's calls: Xlib's default handler ended
// the whole test program on the error that brings; the calls now fail and the test goes on.
TEST(X11TestHarness, AWindowGoneMeanwhileIsOnlyGone) {
  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  Display* owner = XOpenDisplay(server.Display().c_str());
  Display* test = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(test, nullptr);
  const Window w = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(owner, w);
  XSync(owner, False);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(test, w, &a));
  XDestroyWindow(owner, w);
  XSync(owner, False);

  const int before = vorn::test::XErrorsTaken();
  EXPECT_EQ(XGetImage(test, w, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);
  EXPECT_FALSE(XGetWindowAttributes(test, w, &a));
  XSync(test, False);
  EXPECT_GE(vorn::test::XErrorsTaken(), before + 2);
  XCloseDisplay(test);
  XCloseDisplay(owner);
}

// The launcher's child, between the fork and the program's start, must not wait for a lock another
// thread of the test held at the fork (the allocator's): a test's own display relays connections
// on a thread of its own while the host starts, and a child that waited so never started. Here two
// threads allocate and free blocks of the size of the arguments' strings, in batches larger than a
// thread keeps at hand, so that the allocator's lock for that size is nearly always held, while
// programs with many such arguments start one after another: each must start and end.
TEST(X11TestHarness, TheHostStartsWhileOtherThreadsAllocate) {
  const std::vector<std::string> args(200, std::string(100, 'a'));
  std::atomic<bool> stop{false};
  auto allocate = [&] {
    std::vector<std::unique_ptr<char[]>> blocks(4096);
    while (!stop) {
      for (auto& block : blocks) block = std::make_unique<char[]>(args[0].size() + 1);
      for (auto& block : blocks) block.reset();
    }
  };
  std::thread first(allocate), second(allocate);
  HostRunOptions options;
  options.program = "/bin/true";  // starts and ends at once
  options.environment = {"VORN_SOME_SETTING=" + args[0]};
  constexpr int kStarts = 100;
  int ended = 0;
  for (; ended < kStarts; ++ended) {
    HostProcess program(args, options);
    if (!program.WaitForEnd(20000) || program.Finish().code != 0) break;
  }
  stop = true;
  first.join();
  second.join();
  EXPECT_EQ(ended, kStarts) << "a child did not start its program";
}

}  // namespace
