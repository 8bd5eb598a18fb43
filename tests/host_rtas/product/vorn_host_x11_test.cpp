// vorn-host editor on an X server of the test's own (Xvfb), whose connections the test takes away
// as a user's desktop may: xkill on the window (the host's connection), the editor's own
// connection killed, the server gone. The program ends by itself with a message, and the state
// asked for is written whole, the same bytes a session that ended normally writes; nothing else is
// left in its folder. A window closed while a message box is up ends the session as well.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool ...) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/editor/X11Input.h"
#include "tests/host_rtas/product/HostProgram.h"
#include "tests/host_rtas/product/PrivateXServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The host's top-level window titled "VORNMono" and the editor's window inside it, once the editor
// has drawn there (its top bar is no longer the window's black); false after twenty seconds.
bool WaitForDrawnEditor(Display* d, Window* host, Window* editor) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    Window root = 0, parent = 0, *tops = nullptr;
    unsigned n = 0;
    *host = *editor = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &tops, &n);
    for (unsigned i = 0; i < n && !*host; ++i) {
      char* name = nullptr;
      if (XFetchName(d, tops[i], &name) && name) {
        if (std::string(name) == "VORNMono") *host = tops[i];
        XFree(name);
      }
    }
    if (tops) XFree(tops);
    if (!*host) continue;
    Window* children = nullptr;
    XQueryTree(d, *host, &root, &parent, &children, &n);
    if (n > 0) *editor = children[n - 1];
    if (children) XFree(children);
    if (!*editor) continue;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, *editor, &a) || a.map_state != IsViewable || a.width != 872) continue;
    XImage* image = XGetImage(d, *editor, 340, 15, 1, 1, AllPlanes, ZPixmap);
    if (!image) continue;
    const bool drawn = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    if (drawn) return true;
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
    const bool drawn = WaitForDrawnEditor(d, &hostWindow, &editorWindow);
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
  EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

// The environment of the programs this test starts: PATH and XDG_DATA_HOME, put back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : mName(name) {
    const char* old = std::getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }

 private:
  std::string mName, mOld;
  bool mHad = false;
};

// What the stand-in dialog program does with the analysis's result box.
enum class ResultBox {
  kAnsweredAtOnce,  // OK at once: the reference session
  kWaits,           // a person who does not answer: it waits until it is ended
  kCannotShow,      // it fails, so the plain X11 box of our own shows instead
};

// A session with the custom threshold's "Load audio file ..." chosen by real clicks, the stand-in
// zenity answering the file dialog with the example, then the window closed once the result box is
// up. Returns the session's state file's bytes; *endSeconds how long the close took to end it.
std::string CloseWhileTheResultBoxIsUp(const std::string& dir, ResultBox mode, double* endSeconds) {
  const std::string example = std::string(std::getenv("VORN_SOURCE_DIR") ? std::getenv("VORN_SOURCE_DIR") : "..") +
                              "/examples/example.wav";
  const std::string bin = dir + "/bin", data = dir + "/data", pidFile = dir + "/box.pid", upFile = dir + "/box.up";
  EXPECT_EQ(mkdir(bin.c_str(), 0755), 0);
  EXPECT_EQ(mkdir(data.c_str(), 0755), 0);
  const char* onInfo = mode == ResultBox::kAnsweredAtOnce ? "exit 0"
                       : mode == ResultBox::kWaits        ? "exec /bin/sleep 600"
                                                          : "exit 255";
  {
    std::ofstream zenity(bin + "/zenity");
    zenity << "#!/bin/sh\ncase \" $* \" in\n"
           << "  *' --file-selection '*) printf '%s\\n' '" << example << "'; exit 0 ;;\n"
           << "  *' --info '*) echo $$ > '" << pidFile << "'; : > '" << upFile << "'; " << onInfo << " ;;\n"
           << "esac\nexit 1\n";
  }
  EXPECT_EQ(chmod((bin + "/zenity").c_str(), 0755), 0);
  PrivateXServer server;  // started from the test's own PATH
  if (!server.Ok()) return std::string();
  // Only the stand-in: no real zenity or kdialog.
  ScopedEnvironment path("PATH", bin);
  ScopedEnvironment dataHome("XDG_DATA_HOME", data);
  ScopedEnvironment display("DISPLAY", server.Display());  // for the input helpers
  HostRunOptions options;
  options.display = server.Display();
  HostProcess host({"editor", "--save-state", dir + "/s.state"}, options);
  Display* d = XOpenDisplay(server.Display().c_str());
  EXPECT_NE(d, nullptr);
  if (!d) return std::string();
  Window hostWindow = 0, editorWindow = 0;
  EXPECT_TRUE(WaitForDrawnEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";

  // The custom threshold's label, then the menu's first item.
  int x = 0, y = 0, w = 0, h = 0;
  EXPECT_TRUE(ClickInWindow(editorWindow, 292, 468));
  EXPECT_TRUE(WaitForOpenMenu(&x, &y, &w, &h)) << "no menu opened";
  EXPECT_TRUE(ClickOnScreen(x + 20, y + 13));  // "Load audio file ..."
  struct stat st;
  const auto until = Clock::now() + std::chrono::seconds(120);
  auto boxUp = [&] {
    return mode == ResultBox::kCannotShow ? server.HasWindowNamed("Success!") : stat(upFile.c_str(), &st) == 0;
  };
  while (!boxUp() && Clock::now() < until && !host.WaitForEnd(20)) {
  }
  EXPECT_TRUE(boxUp()) << "the analysis's result box never came up\n" << host.SoFar().err;

  // A person closes the window, as a window manager asks it to.
  const auto closed = Clock::now();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = hostWindow;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, hostWindow, False, NoEventMask, &e);
  XSync(d, False);
  const bool ended = host.WaitForEnd(mode == ResultBox::kAnsweredAtOnce ? 60000 : 5000);
  *endSeconds = std::chrono::duration<double>(Clock::now() - closed).count();
  EXPECT_TRUE(ended) << "the session did not end when its window was closed";
  // No dialog program is left behind (one still waiting holds the host's output open: it goes
  // before the output is read to its end).
  std::ifstream pidIn(pidFile);  // written before the box was up
  pid_t boxPid = 0;
  if (mode == ResultBox::kWaits && (pidIn >> boxPid) && boxPid > 0) {
    const bool gone = kill(boxPid, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "the dialog program " << boxPid << " is still running";
    if (!gone) kill(boxPid, SIGKILL);
  }
  if (!ended) host.Signal(SIGKILL);
  const HostRun r = host.Finish();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  XCloseDisplay(d);
  return ReadWholeFile(dir + "/s.state");
}

// Closing the editor while the worker's message box is up ends the session at once, with or
// without a dialog program, and the state written is the one a session saves after the box was
// answered.
TEST(VornHostX11, ClosingWhileAMessageBoxIsUpEndsTheSessionAtOnce) {
  char pattern[] = "/tmp/vorn_host_x11_box_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    PrivateXServer probe;
    if (!probe.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  }
  double seconds = 0;
  ASSERT_EQ(mkdir((dir + "/answered").c_str(), 0755), 0);
  const std::string expected = CloseWhileTheResultBoxIsUp(dir + "/answered", ResultBox::kAnsweredAtOnce, &seconds);
  ASSERT_FALSE(expected.empty());
  // The analysis is in it: a session without one saves another state.
  HostRun untouched;
  {
    ScopedEnvironment dataHome("XDG_DATA_HOME", dir + "/answered/data");
    untouched = RunHost({"editor", "--png", dir + "/u.png", "--save-state", dir + "/u.state"});
  }
  ASSERT_EQ(untouched.code, 0) << untouched.err;
  EXPECT_FALSE(ReadWholeFile(dir + "/u.state") == expected) << "the analysed threshold is not in the state";
  const struct {
    const char* name;
    ResultBox mode;
  } cases[] = {{"dialog program", ResultBox::kWaits}, {"plain X11 box", ResultBox::kCannotShow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string state = CloseWhileTheResultBoxIsUp(folder, c.mode, &seconds);
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(state == expected) << "not the state the session with the answered box saved";
  }
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
