// vorn-host editor on an X server of the test's own (Xvfb), whose connections the test takes away
// as a user's desktop may: xkill on the window (the host's connection), the editor's own
// connection killed, the server gone. The program ends by itself with a message, and the state
// asked for is written whole, the same bytes a session that ended normally writes; nothing else is
// left in its folder.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool ...) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/host_rtas/product/HostProgram.h"
#include "tests/host_rtas/product/PrivateXServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host's top-level window titled "VORNMono", or 0.
Window HostWindow(Display* d) {
  Window root = 0, parent = 0, *tops = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &tops, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(d, tops[i], &name) && name) {
      if (std::string(name) == "VORNMono") found = tops[i];
      XFree(name);
    }
  }
  if (tops) XFree(tops);
  return found;
}

// The editor's window inside the host's once the editor has drawn there (its top bar is no
// longer the window's black), when it is the only one there; or 0. A window that goes away
// meanwhile is taken as not there (the test programs' X error handler reports instead of ending).
Window DrawnEditorIn(Display* d, Window host) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, host, &root, &parent, &children, &n)) return 0;
  const Window only = n == 1 ? children[0] : 0;
  if (children) XFree(children);
  XWindowAttributes a;
  if (!only || !XGetWindowAttributes(d, only, &a) || a.map_state != IsViewable || a.width != 872) return 0;
  XImage* image = XGetImage(d, only, 340, 15, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const bool drawn = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return drawn ? only : 0;
}

// The host's window and the editor's window inside it, once the editor keeps that window: the
// same drawn window has been the only one there for a second. The first opening sizes the editor
// anew, so the first window it draws may be replaced (a new window on a new connection), and the
// loss of a connection being replaced rightly ends nothing. False after a minute.
bool WaitForSteadyEditor(Display* d, Window* host, Window* editor) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  Window candidate = 0;
  auto since = Clock::now();
  for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    *host = HostWindow(d);
    const Window now = *host ? DrawnEditorIn(d, *host) : 0;
    if (now != candidate) {
      candidate = now;
      since = Clock::now();
    } else if (now && Clock::now() - since >= std::chrono::seconds(1)) {
      *editor = now;
      return true;
    }
  }
  return false;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

TEST(VornHostX11, AnEditorWhoseConnectionIsLostEndsTheSessionAndTheStateIsWrittenWhole) {
  char pattern[] = "/tmp/vorn_host_x11_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The state of the same settings from a session that ended normally (drawn in memory).
  const std::vector<std::string> settings = {"editor", "--set", "dEQ Threshold=-20"};
  std::vector<std::string> reference = settings;
  for (const char* a : {"--png", "reference.png", "--save-state", "reference.state"})
    reference.push_back(a[0] == '-' ? a : dir + "/" + a);
  const HostRun normal = RunHost(reference);
  ASSERT_EQ(normal.code, 0) << normal.err;
  const std::string expected = ReadWholeFile(dir + "/reference.state");
  ASSERT_FALSE(expected.empty());

  enum class Loss { kHostConnection, kEditorConnection, kServer };
  const struct {
    const char* name;
    Loss loss;
  } cases[] = {{"xkill", Loss::kHostConnection}, {"editor", Loss::kEditorConnection}, {"server", Loss::kServer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const std::string folder = dir + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> args = settings;
    args.push_back("--save-state");
    args.push_back(folder + "/s.state");
    HostRunOptions options;
    options.display = server.Display();
    HostProcess host(args, options);

    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    const bool drawn = WaitForSteadyEditor(d, &hostWindow, &editorWindow);
    EXPECT_TRUE(drawn) << "the editor never showed";
    if (drawn && c.loss == Loss::kHostConnection) XKillClient(d, hostWindow);  // what xkill does
    if (drawn && c.loss == Loss::kEditorConnection) XKillClient(d, editorWindow);
    XSync(d, False);
    XCloseDisplay(d);
    if (c.loss == Loss::kServer || !drawn) server.Kill();

    if (!host.WaitForEnd(60000)) host.Signal(SIGKILL);
    const HostRun r = host.Finish();
    EXPECT_EQ(r.code, 1) << "ended by a signal or not at all (-1)\n" << r.err;
    EXPECT_NE(r.err.find("the editor's window was lost"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("X connection"), std::string::npos) << "Xlib's own ending:\n" << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;  // its exit code is 1 as well
    EXPECT_TRUE(ReadWholeFile(folder + "/s.state") == expected) << "not the state of these settings";
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"s.state"});
  }
  EXPECT_EQ(vorn::test::RunShell(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
