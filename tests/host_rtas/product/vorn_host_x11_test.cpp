// vorn-host editor on an X server of the test's own (Xvfb), whose connections the test takes away
// as a user's desktop may: xkill on the window (the host's connection), the editor's own
// connection killed, the server gone. The program ends by itself with a message, and the state
// asked for is written whole, the same bytes a session that ended normally writes; nothing else is
// left in its folder. A window closed while a menu or a message box is up ends the session as well. And a user's
// session on a laptop's screen: one click near the screen's bottom, or a double click whose second press
// wanders a few pixels, changes nothing and writes nothing;
// the About box tells the delay, rate and block size the host prepared the plug-in with.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool ...) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/PopupMenuTracker.h"
#include "platform/raster/Raster.h"
#include "platform/rtas_host/CloseWatcher.h"
#include "platform/rtas_host/OutputFile.h"
#include "tests/editor/X11Input.h"
#include "tests/host_rtas/product/HostProgram.h"
#include "tests/host_rtas/product/PrivateXServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11CloseRequest.h"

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

// The editor's window (at the GUI scale) inside the host's once the editor has drawn there (its top
// bar is no longer the window's black), when it is the only one there; or 0. A window that goes away
// meanwhile is taken as not there (the test programs' X error handler reports instead of ending).
Window DrawnEditorIn(Display* d, Window host, double scale) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, host, &root, &parent, &children, &n)) return 0;
  const Window only = n == 1 ? children[0] : 0;
  if (children) XFree(children);
  XWindowAttributes a;
  if (!only || !XGetWindowAttributes(d, only, &a) || a.map_state != IsViewable ||
      a.width != static_cast<int>(std::lround(872 * scale)))
    return 0;
  XImage* image = XGetImage(d, only, static_cast<int>(340 * scale), static_cast<int>(15 * scale), 1, 1, AllPlanes,
                            ZPixmap);
  if (!image) return 0;
  const bool drawn = (XGetPixel(image, 0, 0) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return drawn ? only : 0;
}

// The host's window and the editor's window inside it, once the editor keeps that window: the
// same drawn window has been the only one there for a second. The first opening sizes the editor
// anew, so the first window it draws may be replaced (a new window on a new connection), and the
// loss of a connection being replaced rightly ends nothing. False after a minute.
bool WaitForSteadyEditor(Display* d, Window* host, Window* editor, double scale = 1.0) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  Window candidate = 0;
  auto since = Clock::now();
  for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    *host = HostWindow(d);
    const Window now = *host ? DrawnEditorIn(d, *host, scale) : 0;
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
  std::string pattern = vorn::test::TempPattern("vorn_host_x11_XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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
  EXPECT_EQ(vorn::test::RunShell("rm -rf " + dir), 0);
}

// The test's own X requests (XTest, the open menus) go to a private server while it lives.
class DisplayOfTheTest {
 public:
  explicit DisplayOfTheTest(const std::string& display) {
    if (const char* old = std::getenv("DISPLAY")) old_ = old, hadOld_ = true;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayOfTheTest() {
    if (hadOld_) {
      setenv("DISPLAY", old_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

// The server's times of the pointer's moves, presses and releases from its making on, on a
// connection of its own: XInput 2's raw events, which reach every client that asks for them whatever
// grab is on. A gap a test means as under or over a rule's time is judged by these, which load on the
// machine may have stretched.
class PointerTimes {
 public:
  struct Event {
    char what;  // 'm' move, 'p' press, 'r' release
    unsigned long ms;
  };
  explicit PointerTimes(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    int event = 0, error = 0, major = 2, minor = 2;
    if (!d_ || !XQueryExtension(d_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(d_, &major, &minor) != Success) {
      ADD_FAILURE() << "no XInput 2 on " << display;
      return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease}) XISetMask(bits, type);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
    XSync(d_, False);
  }
  ~PointerTimes() {
    if (d_) XCloseDisplay(d_);
  }
  PointerTimes(const PointerTimes&) = delete;
  PointerTimes& operator=(const PointerTimes&) = delete;
  // The events seen until `releases` releases have come; fewer after 30 s.
  std::vector<Event> Until(size_t releases) {
    std::vector<Event> events;
    size_t seen = 0;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (d_ && seen < releases && Clock::now() < end) {
      if (XPending(d_) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
      const char what = e.xcookie.evtype == XI_RawMotion ? 'm' : e.xcookie.evtype == XI_RawButtonPress ? 'p' : 'r';
      // The wheel's notches are presses too; only buttons 1 to 3 click.
      if (what == 'm' || raw->detail <= 3) events.push_back({what, raw->time});
      if (what == 'r' && raw->detail <= 3) ++seen;
      XFreeEventData(d_, &e.xcookie);
    }
    return events;
  }
  // The times of the presses among events.
  static std::vector<unsigned long> Presses(const std::vector<Event>& events) {
    std::vector<unsigned long> times;
    for (const Event& e : events)
      if (e.what == 'p') times.push_back(e.ms);
    return times;
  }

 private:
  Display* d_;
  int opcode_ = 0;
};

// The most between a menu's appearing, or a click of a run, and the next press for the press to be
// taken as unaimed (a double click's second click): the menus' rule.
constexpr unsigned long kUnseenMs = 500;

// A folder of the test's own, removed with everything in it at the end.
struct TestFolder {
  TestFolder() {
    std::string pattern = vorn::test::TempPattern("vorn_host_x11_XXXXXX");
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TestFolder() {
    if (!path.empty()) {
      EXPECT_EQ(vorn::test::RunShell("rm -rf " + path), 0);
    }
  }
  std::string path;
};

// The regular files below a folder.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name, path = folder + "/" + name;
      struct stat st;
      if (name == "." || name == ".." || lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        for (const std::string& f : FilesBelow(path)) files.push_back(f);
      } else {
        files.push_back(path);
      }
    }
    closedir(dir);
  }
  return files;
}

// An editor session of its own user: its home and data folders in `folder` (they must stay free of
// anything the plug-in would save), on the given server.
HostRunOptions UserSession(const std::string& display, const std::string& folder) {
  HostRunOptions options;
  options.display = display;
  for (const char* sub : {"/home", "/data", "/config"}) mkdir((folder + sub).c_str(), 0755);
  options.environment = {"HOME=" + folder + "/home", "XDG_DATA_HOME=" + folder + "/data",
                         "XDG_CONFIG_HOME=" + folder + "/config"};
  return options;
}

// Closes the host's window as a user does, and waits for the program.
HostRun CloseSession(HostProcess& host, Display* d, Window hostWindow) {
  vorn::test::AskToClose(d, hostWindow);
  if (!host.WaitForEnd(60000)) host.Signal(SIGKILL);
  return host.Finish();
}

// Runs a session with these arguments (which save the state to `state`), lets `act` (when given)
// do its part with the host's and the editor's windows, and closes the window as a user does;
// returns what it saved, "" (with a failure) where it did not save. *closeSeconds, when given, gets
// the time from the close request to the program's end.
std::string StateOfASession(const std::string& display, const std::vector<std::string>& args,
                            const HostRunOptions& session, const std::string& state, double scale,
                            const std::function<void(Window host, Window editor)>& act,
                            double* closeSeconds = nullptr) {
  HostProcess host(args, session);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) {
    ADD_FAILURE() << "cannot open the display " << display;
    return "";
  }
  Window hostWindow = 0, editorWindow = 0;
  EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow, scale)) << "the editor never showed";
  if (act) act(hostWindow, editorWindow);
  const auto closed = Clock::now();
  const HostRun r = CloseSession(host, d, hostWindow);
  if (closeSeconds) *closeSeconds = std::chrono::duration<double>(Clock::now() - closed).count();
  XCloseDisplay(d);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  return r.code == 0 ? ReadWholeFile(state) : "";
}

// The same session closed untouched.
std::string StateOfAnUntouchedSession(const std::string& display, const std::vector<std::string>& args,
                                      const HostRunOptions& session, const std::string& state,
                                      double scale = 1.0, double* closeSeconds = nullptr) {
  return StateOfASession(display, args, session, state, scale, nullptr, closeSeconds);
}

bool Contains(const ScreenRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// On a 1366 x 768 screen the preset menu of a window at these places must move up to stay on the
// screen, where "Reset to Default" or "Save as Default" would lie under the preset button: it opens
// beside the pointer instead (above it), and the click (press, release 20 ms later) leaves it open;
// Escape closes it, the window is closed, and the state saved is the state of the same settings
// saved without the click; nothing is written into the user's folders (the start-up preset). The
// sessions share one user, whose folders the state names.
TEST(VornHostX11, OneClickOnThePresetButtonNearTheScreensBottomChangesAndWritesNothing) {
  PrivateXServer server("1366x768x24");
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  const HostRunOptions session = UserSession(server.Display(), user);
  const std::vector<std::string> settings = {"editor", "--set", "Output Gain=3", "--set", "dEQ Threshold=-20",
                                             "--save-state"};

  // The same settings, the window closed without a click.
  std::vector<std::string> referenceArgs = settings;
  referenceArgs.push_back(dir.path + "/reference.state");
  const std::string expected =
      StateOfAnUntouchedSession(server.Display(), referenceArgs, session, dir.path + "/reference.state");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(FilesBelow(user), std::vector<std::string>{});

  const struct {
    int x, y;  // the host window's place
  } places[] = {{200, 662}, {500, 700}, {1000, 700}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
    const std::string state = dir.path + "/at" + std::to_string(place.x) + ".state";
    std::vector<std::string> args = settings;
    args.push_back(state);
    HostProcess host(args, session);
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
    EXPECT_TRUE(MoveWindowTo(hostWindow, place.x, place.y));
    constexpr int kButtonX = 343, kButtonY = 18;
    ClickInWindowHeld(editorWindow, kButtonX, kButtonY, 1, 20);
    std::vector<ScreenRect> menus;
    const bool opened = WaitFor([&] { return !(menus = OpenMenus()).empty(); }, 10);
    EXPECT_TRUE(opened) << "no menu stayed open after the click";
    if (opened) {
      EXPECT_FALSE(Contains(menus.back(), place.x + kButtonX, place.y + kButtonY))
          << "the menu opened under the pointer";
      TypeKey(XK_Escape);
      EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 10)) << "Escape did not close the menu";
    }
    const HostRun r = CloseSession(host, d, hostWindow);
    XCloseDisplay(d);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
    EXPECT_EQ(FilesBelow(user), std::vector<std::string>{}) << "written into the user's folders";
  }
}

// Where band 1's node lies in the editor with these settings (band 1 active among them): the centre
// of the plot's pixels that band 1's being active changes, from the editor drawn in memory with and
// without it.
bool NodeCentre(const std::string& folder, std::vector<std::string> settings, double scale, int* x, int* y) {
  settings.insert(settings.begin(), "editor");
  std::vector<std::string> off = settings;
  for (const char* a : {"--set", "Active 1=Off"}) off.push_back(a);
  settings.push_back("--png");
  settings.push_back(folder + "/on.png");
  off.push_back("--png");
  off.push_back(folder + "/off.png");
  if (RunHost(settings).code != 0 || RunHost(off).code != 0) return false;
  const std::unique_ptr<LICE_MemBitmap> on = RasterLoadPNG((folder + "/on.png").c_str());
  const std::unique_ptr<LICE_MemBitmap> without = RasterLoadPNG((folder + "/off.png").c_str());
  if (!on || !without || on->Width() != without->Width() || on->Height() != without->Height()) return false;
  // The plot's control, at the scale.
  const int left = static_cast<int>(93 * scale), top = static_cast<int>(85 * scale);
  const int right = std::min(on->Width(), static_cast<int>(780 * scale));
  const int bottom = std::min(on->Height(), static_cast<int>(429 * scale));
  long sumX = 0, sumY = 0, n = 0;
  for (int row = top; row < bottom; ++row) {
    for (int col = left; col < right; ++col) {
      if (on->Row(row)[col] == without->Row(row)[col]) continue;
      sumX += col;
      sumY += row;
      ++n;
    }
  }
  if (n == 0) return false;
  *x = static_cast<int>(sumX / n);
  *y = static_cast<int>(sumY / n);
  return true;
}

// A double click as a hand makes it (each press and release 20 ms apart), the second press gapMs
// after the first release, dy pixels lower and dx further right (a hand's jitter: negative is higher,
// or further left), on a point of the window that lies at (screenX, screenY) on the screen. A menu
// that fits below its control (fitsBelow) opens 5 px under the control, whose bottom row is pressed:
// its top 6 px under the press.
struct DoubleClick {
  const char* name;
  int x, y;  // in the window
  int screenX, screenY;
  unsigned button;
  int gapMs;
  int dy;
  int dx = 0;
  bool fitsBelow = false;
};

// Double clicks on menus' buttons and band 1's node on a 1366 x 768 screen: the first click opens the
// menu, beside the pointer rather than under it where the menu must move to stay on the screen, and
// 5 px under the control where it fits there; neither click chooses anything. After Escape and the
// window's closing, the state saved is the state of the same settings saved without the clicks,
// nothing is written into the user's folders ("Save as Default" would write the start-up preset),
// and no file action's dialog was asked for (stand-in dialog programs record any call). One session a
// double click; band 1 is active, so that its node is there to be clicked (targets gets where it
// lies in the window), and Processing Mode is at Strong, so that the first item of its list, Soft,
// would change it.
void DoubleClicksChooseNothing(double scale, const std::function<std::vector<DoubleClick>(int nodeX, int nodeY)>& targets) {
  PrivateXServer server("1366x768x24");
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  HostRunOptions session = UserSession(server.Display(), user);
  const std::string bin = dir.path + "/bin", dialogs = dir.path + "/dialogs.txt";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  for (const char* tool : {"zenity", "kdialog"}) {
    {
      std::ofstream script(bin + "/" + tool);
      script << "#!/bin/sh\nprintf '%s\\n' \"$0 $*\" >> '" << dialogs << "'\nexit 1\n";
    }
    ASSERT_EQ(chmod((bin + "/" + tool).c_str(), 0755), 0);
  }
  const char* path = std::getenv("PATH");
  session.environment.push_back("PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"));
  const std::vector<std::string> settings = {"--set", "GUI Scale=" + std::to_string(std::lround(scale * 100)) + "%",
                                             "--set", "Output Gain=3",
                                             "--set", "Active 1=On",
                                             "--set", "Freq 1=1000",
                                             "--set", "Gain 1=0",
                                             "--set", "Processing Mode=Strong"};
  int nodeX = 0, nodeY = 0;
  ASSERT_TRUE(NodeCentre(dir.path, settings, scale, &nodeX, &nodeY)) << "band 1's node was not found";
  const auto args = [&settings](const std::string& state) {
    std::vector<std::string> a = {"editor"};
    a.insert(a.end(), settings.begin(), settings.end());
    a.push_back("--save-state");
    a.push_back(state);
    return a;
  };

  // The same settings, the window closed without a click.
  const std::string expected = StateOfAnUntouchedSession(server.Display(), args(dir.path + "/reference.state"),
                                                         session, dir.path + "/reference.state", scale);
  ASSERT_FALSE(expected.empty());

  const std::vector<DoubleClick> clicks = targets(nodeX, nodeY);
  for (size_t i = 0; i < clicks.size(); ++i) {
    const DoubleClick& click = clicks[i];
    SCOPED_TRACE(std::string(click.name) + ", the second press " + std::to_string(click.gapMs) +
                 " ms after the first release, " + std::to_string(click.dx) + " px right and " +
                 std::to_string(click.dy) + " px down (negative: left, up)");
    // A second press meant to come within the menus' half second is judged where it did: on a busy
    // machine the server may have stretched the gap, and the case is made again (a new session).
    const bool meantWithin = 20 + click.gapMs < static_cast<int>(kUnseenMs);
    for (int attempt = 1;; ++attempt) {
      const std::string state = dir.path + "/" + std::to_string(i) + "." + std::to_string(attempt) + ".state";
      HostProcess host(args(state), session);
      Display* d = XOpenDisplay(server.Display().c_str());
      ASSERT_NE(d, nullptr);
      Window hostWindow = 0, editorWindow = 0;
      EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow, scale)) << "the editor never showed";
      EXPECT_TRUE(MoveWindowTo(hostWindow, click.screenX - click.x, click.screenY - click.y));
      MenuWatch watch;
      PointerTimes times(server.Display());
      EXPECT_TRUE(DoubleClickInWindow(editorWindow, click.x, click.y, click.button, 20, click.gapMs, click.dx,
                                      click.dy));
      const std::vector<unsigned long> presses = PointerTimes::Presses(times.Until(2));
      unsigned long menu = 0;
      ScreenRect rect;
      const bool opened = watch.WaitForMade(&menu, &rect);
      EXPECT_TRUE(opened) << "no menu opened";
      if (opened) {
        EXPECT_FALSE(Contains(rect, click.screenX, click.screenY)) << "the menu opened under the pointer";
        if (click.fitsBelow) {
          EXPECT_EQ(rect.y, click.screenY + 6) << "not the menu that fits below its control";
        }
        // The second click may have closed the menu already; either way the menu has taken both
        // clicks once it is gone.
        TypeKey(XK_Escape);
        EXPECT_TRUE(watch.WaitForDestroyed(menu)) << "the menu did not close";
      }
      const HostRun r = CloseSession(host, d, hostWindow);
      XCloseDisplay(d);
      EXPECT_EQ(r.code, 0) << r.err;
      const std::string dialogsAsked = ReadWholeFile(dialogs);
      std::remove(dialogs.c_str());
      ASSERT_EQ(presses.size(), 2u) << "the server did not report both presses";
      const unsigned long gap = presses[1] - presses[0];
      if (meantWithin && gap >= kUnseenMs) {
        std::printf("the second press came %lu ms after the first (attempt %d): not judged\n", gap, attempt);
        // What an unjudged choice wrote (the start-up preset) is no later case's.
        EXPECT_EQ(vorn::test::RunShell("find '" + user + "' -type f -delete"), 0);
        if (attempt < 3) continue;
        break;
      }
      EXPECT_TRUE(ReadWholeFile(state) == expected)
          << "not the state of these settings (the second press " << gap << " ms after the first)";
      EXPECT_EQ(FilesBelow(user), std::vector<std::string>{}) << "written into the user's folders";
      EXPECT_EQ(dialogsAsked, "") << "a file action's dialog was asked for";
      break;
    }
  }
}

// The second press 20 to 400 ms after the first release: the main-menu button, the preset's name and
// band 1's node (its menu opened by the right button), each in a window placed so that the point
// clicked is where the main-menu button is in a window at (358, 700) at 100 %; and the node again,
// the hand moving a little between the clicks.
std::vector<DoubleClick> ClicksNearTheScreensBottom(double scale, int nodeX, int nodeY) {
  constexpr int kScreenX = 358 + 342, kScreenY = 700 + 18;
  const int buttonX = static_cast<int>(342 * scale), nameX = static_cast<int>(450 * scale);
  const int buttonY = static_cast<int>(18 * scale);
  return {{"main-menu button", buttonX, buttonY, kScreenX, kScreenY, 1, 120, 0},
          {"preset name", nameX, buttonY, kScreenX, kScreenY, 1, 400, 0},
          {"band 1's node", nodeX, nodeY, kScreenX, kScreenY, 3, 20, 0},
          // At 100 % onto the node menu's last item, Reset, above the pointer.
          {"band 1's node, the hand moving", nodeX, nodeY, kScreenX, kScreenY, 3, 120, -4}};
}

TEST(VornHostX11, ADoubleClickOnAMenuButtonNearTheScreensBottomChoosesNothingAt100Percent) {
  DoubleClicksChooseNothing(1.0, [](int x, int y) { return ClicksNearTheScreensBottom(1.0, x, y); });
}

TEST(VornHostX11, ADoubleClickOnAMenuButtonNearTheScreensBottomChoosesNothingAt300Percent) {
  DoubleClicksChooseNothing(3.0, [](int x, int y) { return ClicksNearTheScreensBottom(3.0, x, y); });
}

// A double click whose second press wanders up by 4 to 12 px, as a hand's does, the second press 100
// to 600 ms after the first: on the Processing Mode button of a window at (494, 270) at 100 %, whose
// menu must move up above the pointer, and on band 1's node at the same place on the screen; the
// menu keeps clear of the pointer, so the second press lands beside it and chooses nothing.
std::vector<DoubleClick> WanderingClicks(double scale, int nodeX, int nodeY) {
  constexpr int kScreenX = 494 + 725, kScreenY = 270 + 467;
  const int modeX = static_cast<int>(725 * scale), modeY = static_cast<int>(467 * scale);
  const struct {
    int dy, gapMs;
  } hands[] = {{-4, 580}, {-5, 80}, {-8, 230}, {-12, 430}};
  std::vector<DoubleClick> clicks;
  for (const auto& hand : hands) {
    clicks.push_back({"Processing Mode", modeX, modeY, kScreenX, kScreenY, 1, hand.gapMs, hand.dy});
    clicks.push_back({"band 1's node", nodeX, nodeY, kScreenX, kScreenY, 3, hand.gapMs, hand.dy});
  }
  return clicks;
}

TEST(VornHostX11, ADoubleClickThatWandersChoosesNothingFromAMenuMovedToFitTheScreenAt100Percent) {
  DoubleClicksChooseNothing(1.0, [](int x, int y) { return WanderingClicks(1.0, x, y); });
}

TEST(VornHostX11, ADoubleClickThatWandersChoosesNothingFromAMenuMovedToFitTheScreenAt300Percent) {
  DoubleClicksChooseNothing(3.0, [](int x, int y) { return WanderingClicks(3.0, x, y); });
}

// A double click whose second press wanders up to 12 px every way, 80 to 380 ms after the first,
// from the bottom row of the Processing Mode button and from band 1's node, in a window placed so
// that their menus fit below them (at (600, 250) on the screen). Such a menu opens 5 px under its
// control: its first item 9 px (100 %) or 12 px (200 %) below the press, where a second press that
// wanders down lands; beside the menu a press ends it.
std::vector<DoubleClick> WanderingClicksOnMenusThatFit(double scale, int nodeX, int nodeY) {
  constexpr int kScreenX = 600, kScreenY = 250;
  // The button is the 22-pixel image at (677, 456) at 100 %; its bottom row is pressed.
  const int modeX = static_cast<int>(std::lround(727 * scale));
  const int modeY = static_cast<int>(std::lround(478 * scale)) - 1;
  const struct {
    int dx, dy, gapMs;
  } hands[] = {{0, 12, 120},  {0, 9, 80},     {5, 10, 300},  {12, 12, 230}, {-12, 12, 380},
               {12, 0, 150},  {-12, 0, 90},   {0, -12, 200}, {12, -12, 350}, {-12, -12, 260}};
  std::vector<DoubleClick> clicks;
  for (const auto& hand : hands)
    clicks.push_back({"Processing Mode", modeX, modeY, kScreenX, kScreenY, 1, hand.gapMs, hand.dy, hand.dx, true});
  // The node's menu opens 5 px under the node (its radius 7 px at 100 %): pressed on its lowest rows.
  const int nodeBottom = nodeY + static_cast<int>(7 * scale) - 1;
  for (const auto& hand : {hands[0], hands[1], hands[3]})
    clicks.push_back({"band 1's node", nodeX, nodeBottom, kScreenX, kScreenY, 3, hand.gapMs, hand.dy, hand.dx});
  return clicks;
}

TEST(VornHostX11, ADoubleClickThatWandersChoosesNothingFromAMenuThatFitsBelowItsControlAt100Percent) {
  DoubleClicksChooseNothing(1.0, [](int x, int y) { return WanderingClicksOnMenusThatFit(1.0, x, y); });
}

TEST(VornHostX11, ADoubleClickThatWandersChoosesNothingFromAMenuThatFitsBelowItsControlAt200Percent) {
  DoubleClicksChooseNothing(2.0, [](int x, int y) { return WanderingClicksOnMenusThatFit(2.0, x, y); });
}

// From the Processing Mode list, which fits below its button (the window placed as for the double
// clicks above), a choice the user meant still chooses: a click 700 ms after the menu was seen on the
// screen (well past its half second however slowly it came); the second press of a double click held
// 700 ms; the press that opened the menu dragged onto the first item. Each session saves the state of
// "Soft" (from "Strong"), as a session set to it and closed without a click saves it.
void DeliberateChoicesFromAMenuThatFits(double scale) {
  PrivateXServer server("1366x768x24");
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  const HostRunOptions session = UserSession(server.Display(), user);
  const std::string guiScale = "GUI Scale=" + std::to_string(std::lround(scale * 100)) + "%";
  const std::string expected = StateOfAnUntouchedSession(
      server.Display(),
      {"editor", "--set", guiScale, "--set", "Processing Mode=Soft", "--save-state", dir.path + "/soft.state"},
      session, dir.path + "/soft.state", scale);
  ASSERT_FALSE(expected.empty());

  constexpr int kScreenX = 600, kScreenY = 250;
  const int modeX = static_cast<int>(std::lround(727 * scale));
  const int modeY = static_cast<int>(std::lround(478 * scale)) - 1;  // the button's bottom row
  const int down = static_cast<int>(std::lround(12 * scale));        // on the list's first item
  const struct {
    const char* name;
    std::function<bool(Window editor)> act;
  } cases[] = {
      {"a click once the menu is seen",
       [&](Window editor) {
         ScreenRect menu;
         if (!ClickInWindowHeld(editor, modeX, modeY, 1, 20) || !WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h))
           return false;
         std::this_thread::sleep_for(std::chrono::milliseconds(700));
         return ClickOnScreen(kScreenX, kScreenY + down);
       }},
      {"the second press held 700 ms",
       [&](Window editor) { return DoubleClickInWindow(editor, modeX, modeY, 1, 20, 100, 0, down, 700); }},
      {"the opening press dragged onto the first item",
       [&](Window editor) { return DragFromWindowToScreen(editor, modeX, modeY, kScreenX, kScreenY + down); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = dir.path + "/" + std::to_string(&c - cases) + ".state";
    HostProcess host({"editor", "--set", guiScale, "--set", "Processing Mode=Strong", "--save-state", state},
                     session);
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow, scale)) << "the editor never showed";
    EXPECT_TRUE(MoveWindowTo(hostWindow, kScreenX - modeX, kScreenY - modeY));
    MenuWatch watch;
    EXPECT_TRUE(c.act(editorWindow));
    unsigned long menu = 0;
    ScreenRect rect;
    const bool opened = watch.WaitForMade(&menu, &rect);
    EXPECT_TRUE(opened) << "no menu opened";
    if (opened) {
      EXPECT_EQ(rect.y, kScreenY + 6) << "not the menu that fits below its control";
      EXPECT_TRUE(watch.WaitForDestroyed(menu)) << "nothing was chosen: the menu stayed open";
    }
    CloseMenus();
    const HostRun r = CloseSession(host, d, hostWindow);
    XCloseDisplay(d);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state with Soft chosen";
  }
}

TEST(VornHostX11, AClickOnceTheMenuIsSeenAHoldAndADragStillChooseFromAMenuThatFitsAt100Percent) {
  DeliberateChoicesFromAMenuThatFits(1.0);
}

TEST(VornHostX11, AClickOnceTheMenuIsSeenAHoldAndADragStillChooseFromAMenuThatFitsAt200Percent) {
  DeliberateChoicesFromAMenuThatFits(2.0);
}

// What a session saves after `act` (given the editor's window, the host's moved to `at` on the
// screen first) has done its part and the menus it left are closed.
std::string StateAfter(const std::string& display, const std::vector<std::string>& args,
                       const HostRunOptions& session, const std::string& state, double scale, ScreenRect at,
                       const std::function<void(Window editor)>& act) {
  return StateOfASession(display, args, session, state, scale, [&](Window host, Window editor) {
    EXPECT_TRUE(MoveWindowTo(host, at.x, at.y));
    act(editor);
    CloseMenus();
    EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 20)) << "the menus did not close";
  });
}

// A submenu that fits on neither side of its menu, on a 1024 x 600 screen: the preset menu's
// Factory list at 300 % and 275 % (the window placed so that the menu opens at (600, 92)),
// and its User list at 100 % when a user preset's file name is 120 characters long. The pointer is
// moved onto the submenu's item ("Factory", "User") and clicked there: 150 ms after the move, before
// the submenu that opened with it can have been seen (judged by the server's times of the move and
// the press: a case the machine's load stretched past half a second is made again), or 800 ms after
// it where the screen leaves room for the submenu clear of the item (the User list; the Factory list
// at these scales is as wide as the screen allows and covers the pointer). Neither click chooses from
// the submenu: the session saves the state of the same settings saved without a click. Hovering into
// the User list and clicking its item at once still chooses it, as the keys do.
TEST(VornHostX11, AClickOnASubmenusItemChoosesNothingFromASubmenuThatFitsOnNeitherSide) {
  PrivateXServer server("1024x600x24");
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  const HostRunOptions session = UserSession(server.Display(), user);
  // The user preset: a preset file of other settings, under a long name.
  std::string name = "A user preset named at length";
  while (name.size() < 120) name += " and on";
  name.resize(120);
  ASSERT_EQ(mkdir((user + "/data/VORNMono").c_str(), 0755), 0);
  const char* source = std::getenv("VORN_SOURCE_DIR");
  ASSERT_EQ(vorn::test::RunShell("cp '" + std::string(source ? source : "..") +
                                 "/fuzz/corpus/fuzz_preset_action/no_data.vrx' '" + user + "/data/VORNMono/" + name +
                                 ".vrx'"),
            0);
  const auto args = [&dir](double scale, const std::string& state) {
    return std::vector<std::string>{"editor", "--set", "GUI Scale=" + std::to_string(std::lround(scale * 100)) + "%",
                                    "--set", "Output Gain=3", "--save-state", dir.path + "/" + state};
  };
  const auto untouched = [&](double scale) {
    const std::string state = "untouched" + std::to_string(std::lround(scale * 100));
    return StateOfAnUntouchedSession(server.Display(), args(scale, state), session, dir.path + "/" + state, scale);
  };

  // The preset menu's rows at the scale: Load, Reset, -, Save, Save as Default, -, Factory, -, User.
  const auto rowTop = [](double scale, int items, int separators) {
    const PopupMenuTracker::Metrics m = PopupMenuTracker::Metrics::AtScale(scale);
    return m.border + items * m.itemHeight + separators * m.separatorHeight;
  };
  const struct {
    const char* name;
    double scale;
    int items, separators;  // above the submenu's item
    int gapMs;
  } cases[] = {
      {"Factory at 300 %, 150 ms", 3.0, 4, 2, 150},
      {"Factory at 275 %, 150 ms", 2.75, 4, 2, 150},
      {"User at 100 %, 150 ms", 1.0, 5, 3, 150},
      {"User at 100 %, 800 ms", 1.0, 5, 3, 800},
  };
  std::map<long, std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long percent = std::lround(c.scale * 100);
    if (!expected.count(percent)) expected[percent] = untouched(c.scale);
    ASSERT_FALSE(expected[percent].empty());
    // The preset bar's left at 600 on the screen: the menu below it reaches the screen's right edge.
    const ScreenRect at{600 - static_cast<int>(std::lround(331 * c.scale)), 0, 0, 0};
    for (int attempt = 1;; ++attempt) {
      const std::string state = std::to_string(&c - cases) + "." + std::to_string(attempt);
      unsigned long gap = 0;
      bool judged = true;
      const std::string saved = StateAfter(
          server.Display(), args(c.scale, state), session, dir.path + "/" + state, c.scale, at,
          [&](Window editor) {
            ScreenRect menu;
            ASSERT_TRUE(ClickInWindow(editor, static_cast<int>(343 * c.scale), static_cast<int>(18 * c.scale)) &&
                        WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h))
                << "the preset menu did not open";
            const int x = menu.x + 20;
            const int y = menu.y + rowTop(c.scale, c.items, c.separators) + static_cast<int>(10 * c.scale);
            PointerTimes times(server.Display());
            ASSERT_TRUE(MoveThenClickOnScreen(x, y, c.gapMs));
            const std::vector<PointerTimes::Event> events = times.Until(1);
            ASSERT_EQ(events.size(), 3u) << "not a move, a press and a release";
            gap = events[1].ms - events[0].ms;
            judged = c.gapMs >= static_cast<int>(kUnseenMs) || gap < kUnseenMs;
            std::vector<ScreenRect> menus;
            EXPECT_TRUE(WaitFor([&] { return (menus = OpenMenus()).size() == 2; }, 10))
                << "the submenu is not open after the click (" << menus.size() << " menus)";
            if (menus.size() == 2) {
              EXPECT_LT(menus[1].x, menu.x + menu.w) << "the submenu fits beside the menu: not the case meant";
              if (c.gapMs >= static_cast<int>(kUnseenMs)) {
                EXPECT_FALSE(Contains(menus[1], x, y)) << "the submenu covers the pointer";
              }
            }
          });
      if (!judged) {
        std::printf("the press came %lu ms after the move (attempt %d): not judged\n", gap, attempt);
        if (attempt < 3) continue;
        break;
      }
      EXPECT_TRUE(saved == expected[percent]) << "not the state of these settings (the press " << gap
                                              << " ms after the move)";
      break;
    }
  }

  // Chosen from the User list: by the keys (the last item, its submenu, its first item), and by the
  // pointer hovering into it and clicking its item 150 ms after reaching it.
  const ScreenRect at{600 - 331, 0, 0, 0};
  const std::string byKeys =
      StateAfter(server.Display(), args(1.0, "keys"), session, dir.path + "/keys", 1.0, at, [](Window editor) {
        ScreenRect menu;
        EXPECT_TRUE(ClickInWindow(editor, 343, 18) && WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h));
        EXPECT_TRUE(PressKeys({"Up", "Right", "Return"}));
        EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 20)) << "the keys chose nothing";
      });
  EXPECT_FALSE(byKeys == expected[100]) << "the user preset was not loaded";
  const std::string byPointer = StateAfter(
      server.Display(), args(1.0, "pointer"), session, dir.path + "/pointer", 1.0, at, [&](Window editor) {
        ScreenRect menu;
        EXPECT_TRUE(ClickInWindow(editor, 343, 18) && WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h));
        EXPECT_TRUE(MoveOnScreen(menu.x + 20, menu.y + rowTop(1.0, 5, 3) + 10));
        std::vector<ScreenRect> menus;
        EXPECT_TRUE(WaitFor([&] { return (menus = OpenMenus()).size() == 2; }, 20)) << "the User list did not open";
        if (menus.size() == 2) {
          EXPECT_TRUE(MoveThenClickOnScreen(menus[1].x + 40, menus[1].y + 13, 150));
        }
        EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 20)) << "the click chose nothing";
      });
  EXPECT_TRUE(byPointer == byKeys) << "not the state the keys' choice saved";
}

// The clicks of one run act once, on a 1366 x 768 screen at 100 % (the window at its top-left
// corner). A double click on the item "5" of the band list, the list seen first, the second click
// 150 ms after the first: band 5 is selected, and "Record custom threshold", which lay under the item,
// is not pressed: the session saves what a single click on the item saves. A triple click on the OS
// Mode list's button (OS Mode at 2x), each click 200 to 300 ms after the one before and the later two
// 12 px lower, on the list's first item "Off": nothing is chosen. Each case is judged by the server's
// times of its presses (each within half a second of the one before), and made again where the
// machine's load stretched a gap past that.
TEST(VornHostX11, TheClicksOfADoubleOrTripleClickOnAMenuActOnce) {
  PrivateXServer server("1366x768x24");
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  const HostRunOptions session = UserSession(server.Display(), user);
  const auto args = [&dir](const std::string& state) {
    return std::vector<std::string>{"editor", "--set", "OS Mode=2x", "--set", "Output Gain=3", "--save-state",
                                    dir.path + "/" + state};
  };
  const std::string untouched =
      StateOfAnUntouchedSession(server.Display(), args("untouched"), session, dir.path + "/untouched");
  ASSERT_FALSE(untouched.empty());
  constexpr int kBandListX = 134, kBandListY = 378, kItemX = 150;
  // The band list, seen, and its item "5" (the fifth row) clicked once, or twice.
  const auto onFive = [&](Window editor, std::vector<FurtherClick> further) {
    ScreenRect menu;
    if (!ClickInWindow(editor, kBandListX, kBandListY) || !WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h)) {
      ADD_FAILURE() << "the band list did not open";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    const int y = menu.y + 3 + 4 * 20 + 10;
    EXPECT_TRUE(ClicksInWindow(editor, kItemX, y, 1, 20, further));
  };
  // Where a pressed "Record custom threshold" shows: the preset bar greyed out, "Recording Input ..."
  // in the custom threshold's field (the window is at the screen's top-left corner).
  const auto picture = [] {
    std::vector<long> pixels = ScreenPixels(331, 7, 270, 23);
    const std::vector<long> field = ScreenPixels(104, 457, 300, 23);
    pixels.insert(pixels.end(), field.begin(), field.end());
    return pixels;
  };
  std::vector<long> shown;  // after the single click, once it has stayed the same for half a second
  const std::string single =
      StateAfter(server.Display(), args("single"), session, dir.path + "/single", 1.0, {}, [&](Window editor) {
        onFive(editor, {});
        EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 20)) << "the click chose nothing";
        for (std::vector<long> before; (shown = picture()) != before;) {
          before = shown;
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
      });
  ASSERT_FALSE(single.empty());
  EXPECT_FALSE(single == untouched) << "the click did not select band 5";

  // The OS Mode button is the 100 x 26 image at (38, 50); its bottom row is pressed.
  constexpr int kModeX = 88, kModeY = 75;
  const struct {
    const char* name;
    std::function<void(Window editor)> act;
    int presses, runGaps;  // the presses made, and the gaps between the run's last ones to judge
    const std::string& expected;
  } cases[] = {
      {"a double click on the band list's 5",
       [&](Window editor) {
         onFive(editor, {{130, 0, 0, 20}});
         EXPECT_TRUE(WaitFor([&] { return picture() == shown; }, 20)) << "not what the single click shows";
       },
       3, 1, single},
      {"a triple click on the OS Mode list's button, 200 ms between the clicks",
       [&](Window editor) { ClicksInWindow(editor, kModeX, kModeY, 1, 20, {{200, 0, 12, 20}, {200, 0, 12, 20}}); }, 3,
       2, untouched},
      {"a triple click on the OS Mode list's button, 250 ms between the clicks",
       [&](Window editor) { ClicksInWindow(editor, kModeX, kModeY, 1, 20, {{250, 0, 12, 20}, {250, -5, 12, 20}}); },
       3, 2, untouched},
      {"a triple click on the OS Mode list's button, 300 ms between the clicks",
       [&](Window editor) { ClicksInWindow(editor, kModeX, kModeY, 1, 20, {{300, 0, 12, 20}, {300, 12, 12, 20}}); },
       3, 2, untouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int attempt = 1;; ++attempt) {
      const std::string state = std::to_string(&c - cases) + "." + std::to_string(attempt);
      std::vector<unsigned long> presses;
      const std::string saved =
          StateAfter(server.Display(), args(state), session, dir.path + "/" + state, 1.0, {}, [&](Window editor) {
            PointerTimes times(server.Display());
            c.act(editor);
            presses = PointerTimes::Presses(times.Until(static_cast<size_t>(c.presses)));
          });
      ASSERT_EQ(presses.size(), static_cast<size_t>(c.presses)) << "the server did not report every press";
      // The run's clicks after its first: each within half a second of the one before.
      unsigned long longest = 0;
      for (size_t p = presses.size() - static_cast<size_t>(c.runGaps); p < presses.size(); ++p)
        longest = std::max(longest, presses[p] - presses[p - 1]);
      if (longest >= kUnseenMs) {
        std::printf("a press came %lu ms after the one before (attempt %d): not judged\n", longest, attempt);
        if (attempt < 3) continue;
        break;
      }
      EXPECT_TRUE(saved == c.expected) << "not the state expected (the longest gap " << longest << " ms)";
      break;
    }
  }
}

// A close request to the host's window while the editor holds the host's thread in a loop of its
// own: a menu (the preset menu, its factory submenu, the Processing Mode list) or our own message box
// (a file action's, no dialog program being installed). The menu or the box ends unanswered, and the
// session ends as soon as one closed without either (its time twice over and five seconds more, on
// a busy machine; a session that waited for the menu would not end at all), with status 0 and the
// state of the same settings saved without the menu.
TEST(VornHostX11, AClosedWindowEndsAMenuOrOurBoxUnansweredAndTheSessionSavesAtOnce) {
  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user", noTools = dir.path + "/bin";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(noTools.c_str(), 0755), 0);
  HostRunOptions session = UserSession(server.Display(), user);
  session.environment.push_back("PATH=" + noTools);  // no zenity or kdialog: our own box
  const auto args = [](const std::string& state) {
    return std::vector<std::string>{"editor", "--set", "Output Gain=3", "--save-state", state};
  };

  double referenceSeconds = 0;
  const std::string expected = StateOfAnUntouchedSession(server.Display(), args(dir.path + "/reference.state"),
                                                         session, dir.path + "/reference.state", 1.0,
                                                         &referenceSeconds);
  ASSERT_FALSE(expected.empty());

  // The preset menu's rows at 100 %: Load, Reset, -, Save, Save as Default, -, Factory.
  const auto presetMenu = [](Window editor, ScreenRect* menu) {
    return ClickInWindow(editor, 343, 18) && WaitForOpenMenu(&menu->x, &menu->y, &menu->w, &menu->h);
  };
  const struct {
    const char* name;
    std::function<bool(Window editor)> open;  // true once it is up
  } cases[] = {
      {"the preset menu", [&](Window editor) { ScreenRect menu; return presetMenu(editor, &menu); }},
      {"the factory submenu",
       [&](Window editor) {
         ScreenRect menu;
         return presetMenu(editor, &menu) && MoveOnScreen(menu.x + 20, menu.y + 3 + 94 + 10) &&
                WaitFor([] { return OpenMenus().size() == 2; }, 20);
       }},
      {"the Processing Mode list",
       [&](Window editor) {
         ScreenRect menu;
         return ClickInWindow(editor, 727, 470) && WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h);
       }},
      {"our box saying the file dialog could not be opened",
       [&](Window editor) {
         ScreenRect menu, box;
         return presetMenu(editor, &menu) && ClickOnScreen(menu.x + 20, menu.y + 3 + 10) &&
                WaitFor([&] { return FindWindowNamed("File dialog", &box); }, 60);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = dir.path + "/" + std::to_string(&c - cases) + ".state";
    HostProcess host(args(state), session);
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
    EXPECT_TRUE(c.open(editorWindow)) << "it did not come up";
    const auto closed = Clock::now();
    vorn::test::AskToClose(d, hostWindow);
    const bool ended = host.WaitForEnd(static_cast<int>(1000 * (30 + 2 * referenceSeconds)));
    const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
    EXPECT_TRUE(ended) << "the session did not end when its window was closed";
    EXPECT_LT(seconds, 5.0 + 2 * referenceSeconds) << "the session closed without a menu ended in "
                                                  << referenceSeconds << " s";
    if (!ended) {
      CloseMenus();
      CloseOtherTopWindows(hostWindow);
      if (!host.WaitForEnd(30000)) host.Signal(SIGKILL);
    }
    const HostRun r = host.Finish();
    XCloseDisplay(d);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
    EXPECT_EQ(MenusOpen(), 0) << "a menu is still open";
    ScreenRect box;
    EXPECT_FALSE(FindWindowNamed("File dialog", &box)) << "the box is still up";
  }
}

// Whether a process is still running (not gone, and no zombie waiting to be reaped). A process
// that ends while its stat is read fails the read (ESRCH): gone.
bool Running(pid_t pid) {
  std::string stat;
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) stat.append(buf, static_cast<size_t>(n));
  close(fd);
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The ids a stand-in dialog program wrote, one a line.
std::vector<pid_t> PidsIn(const std::string& file) {
  std::ifstream in(file);
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

// A window lost, closed, or the session ended by a signal, while the editor holds the host's thread
// in a wait for a person: our own box (About, or the box saying the file dialog cannot open, no
// dialog program being installed), or a dialog program that does not answer (a stand-in zenity or
// kdialog on the session's PATH), some with a child that keeps its output open. Some stand-ins end
// with a status of their own when they are stopped (SIGTERM), as a wrapper script may: the one a
// program reports when it could not run (zenity 255, kdialog 254) or 127, a shell's "not found";
// others ignore SIGTERM, their child too, so that only the SIGKILL that follows a second later ends
// them. Lost is xkill on the host's window or the editor's own connection killed. The wait ends
// unanswered and nothing else is asked in its place (no other program, none of our boxes), the
// session ends as soon as one closed without it (its time twice over and five seconds more, on a
// busy machine; one that waited would not end), with status 0 for a close and 1 for a lost window,
// saying so, and the state of the same settings saved; by a signal (SIGKILL too, and a SIGPIPE sent
// to it), it leaves no state. What a stopped program prints (a preset's path, with status 0) is no
// answer. No dialog program, nor any child of one, outlives the session.
TEST(VornHostX11, ALostOrClosedWindowEndsOurBoxOrADialogProgramAndTheSessionSavesAtOnce) {
  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string user = dir.path + "/user", noTools = dir.path + "/none";
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(noTools.c_str(), 0755), 0);
  const HostRunOptions session = UserSession(server.Display(), user);
  const auto args = [](const std::string& state) {
    return std::vector<std::string>{"editor", "--set", "Output Gain=3", "--save-state", state};
  };
  const auto withPath = [&](const std::string& path) {
    HostRunOptions options = session;
    options.environment.push_back("PATH=" + path);
    return options;
  };
  double referenceSeconds = 0;
  const std::string expected =
      StateOfAnUntouchedSession(server.Display(), args(dir.path + "/reference.state"), withPath(noTools),
                                dir.path + "/reference.state", 1.0, &referenceSeconds);
  ASSERT_FALSE(expected.empty());

  enum class Asking { kOurAbout, kOurFileDialog, kProgramAbout, kProgramFileDialog };
  enum class Ending { kClose, kXkill, kEditorConnection, kSigterm, kSigkill, kSigpipe };
  const struct {
    const char* name;
    Asking asking;
    bool childKeepsOutput;
    Ending ending;
    const char* program = "zenity";  // the stand-in, alone on PATH
    // What it does on SIGTERM, as a trap's action: "" ignores it (its child too); none, it ends by it.
    const char* onTerm = nullptr;
  } cases[] = {
      {"our About box, xkill", Asking::kOurAbout, false, Ending::kXkill},
      {"our About box, the editor's connection killed", Asking::kOurAbout, false, Ending::kEditorConnection},
      {"our About box, SIGPIPE", Asking::kOurAbout, false, Ending::kSigpipe},
      {"our file dialog box, xkill", Asking::kOurFileDialog, false, Ending::kXkill},
      {"our file dialog box, the editor's connection killed", Asking::kOurFileDialog, false,
       Ending::kEditorConnection},
      {"the About program, closed", Asking::kProgramAbout, false, Ending::kClose},
      {"the About program with a child, xkill", Asking::kProgramAbout, true, Ending::kXkill},
      {"the About program with a child, SIGTERM", Asking::kProgramAbout, true, Ending::kSigterm},
      {"the file dialog program with a child, SIGKILL", Asking::kProgramFileDialog, true, Ending::kSigkill},
      {"the file dialog program with a child, closed", Asking::kProgramFileDialog, true, Ending::kClose},
      {"the file dialog program, the editor's connection killed", Asking::kProgramFileDialog, false,
       Ending::kEditorConnection},
      {"the About program ending with 255 when stopped, closed", Asking::kProgramAbout, false, Ending::kClose,
       "zenity", "exit 255"},
      {"the About program ending with 255 when stopped, the editor's connection killed",
       Asking::kProgramAbout, false, Ending::kEditorConnection, "zenity", "exit 255"},
      {"kdialog's About ending with 254 when stopped, xkill", Asking::kProgramAbout, false, Ending::kXkill,
       "kdialog", "exit 254"},
      {"the file dialog program ending with 127 when stopped, closed", Asking::kProgramFileDialog, false,
       Ending::kClose, "zenity", "exit 127"},
      {"the file dialog program with a child ending with 127 when stopped, xkill", Asking::kProgramFileDialog,
       true, Ending::kXkill, "zenity", "exit 127"},
      {"kdialog's file dialog ending with 127 when stopped, the editor's connection killed",
       Asking::kProgramFileDialog, false, Ending::kEditorConnection, "kdialog", "exit 127"},
      {"the About program and its child ignoring SIGTERM, closed", Asking::kProgramAbout, true,
       Ending::kClose, "zenity", ""},
      {"the file dialog program and its child ignoring SIGTERM, SIGTERM", Asking::kProgramFileDialog, true,
       Ending::kSigterm, "zenity", ""},
      {"the file dialog program printing a preset and ending with 0 when stopped, closed",
       Asking::kProgramFileDialog, false, Ending::kClose, "zenity", "echo \"${0%/*}/chosen.vrx\"; exit 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.path + "/" + std::to_string(&c - cases), bin = folder + "/bin",
                      state = folder + "/s.state", pids = folder + "/pids", up = folder + "/up";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    // A preset of other settings beside the stand-in, for one that answers with it.
    const char* source = std::getenv("VORN_SOURCE_DIR");
    ASSERT_EQ(vorn::test::RunShell("cp '" + std::string(source ? source : "..") +
                                   "/fuzz/corpus/fuzz_preset_action/no_data.vrx' '" + bin + "/chosen.vrx'"),
              0);
    const bool program = c.asking == Asking::kProgramAbout || c.asking == Asking::kProgramFileDialog;
    if (program) {
      // It never answers, and ends by itself once this test program has gone. Each start adds its
      // process id, and its child's, to pids.
      const std::string waits = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do /bin/sleep 0.2; done";
      const std::string trap = c.onTerm ? std::string("trap '") + c.onTerm + "' TERM\n" : "";
      const bool ignores = c.onTerm && !*c.onTerm;
      std::ofstream tool(bin + "/" + c.program);
      tool << "#!/bin/sh\necho $$ >> '" << pids << "'\n" << trap;
      if (c.childKeepsOutput)
        tool << "(" << (ignores ? trap : "") << waits << ") &\necho $! >> '" << pids << "'\n";
      tool << ": > '" << up << "'\n" << waits << "\n";
      tool.close();
      ASSERT_EQ(chmod((bin + "/" + c.program).c_str(), 0755), 0);
    }
    HostProcess host(args(state), withPath(bin));
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
    // About: the help menu's first choice; the file dialog: the preset menu's "Load".
    const bool about = c.asking == Asking::kOurAbout || c.asking == Asking::kProgramAbout;
    ScreenRect menu, box;
    EXPECT_TRUE(ClickInWindow(editorWindow, about ? 56 : 343, about ? 16 : 18) &&
                WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h))
        << "the menu did not open";
    EXPECT_TRUE(ClickOnScreen(menu.x + 20, menu.y + 3 + (about ? 20 + 7 : 0) + 10));
    const char* title = about ? "About" : "File dialog";
    struct stat st;
    EXPECT_TRUE(WaitFor([&] { return program ? stat(up.c_str(), &st) == 0 : FindWindowNamed(title, &box); }, 60))
        << "it did not come up";

    const auto ended = Clock::now();
    if (c.ending == Ending::kClose) vorn::test::AskToClose(d, hostWindow);
    if (c.ending == Ending::kXkill) XKillClient(d, hostWindow);
    if (c.ending == Ending::kEditorConnection) XKillClient(d, editorWindow);
    const int sig = c.ending == Ending::kSigterm   ? SIGTERM
                    : c.ending == Ending::kSigkill ? SIGKILL
                    : c.ending == Ending::kSigpipe ? SIGPIPE
                                                   : 0;
    if (sig) host.Signal(sig);
    XSync(d, False);
    const bool gone = host.WaitForEnd(static_cast<int>(1000 * (30 + 2 * referenceSeconds)));
    const double seconds = std::chrono::duration<double>(Clock::now() - ended).count();
    EXPECT_TRUE(gone) << "the session did not end";
    if (!gone) {
      CloseOtherTopWindows(hostWindow);
      if (!host.WaitForEnd(30000)) host.Signal(SIGKILL);
    }
    // Before the session's output is read to its end: a process left behind may hold it open. One
    // start of the program only: none after it was stopped.
    const std::vector<pid_t> started = PidsIn(pids);
    EXPECT_EQ(started.size(), program ? (c.childKeepsOutput ? 2u : 1u) : 0u) << "programs started";
    for (pid_t pid : started) {
      // The signal's case: the program's keeper ends it as the session goes, an instant later.
      EXPECT_TRUE(WaitFor([&] { return !Running(pid); }, 5)) << "the dialog program's process " << pid
                                                             << " outlived the session";
      if (Running(pid)) kill(pid, SIGKILL);
    }
    const HostRun r = host.Finish();
    XCloseDisplay(d);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    if (sig) {
      EXPECT_EQ(r.signal, sig) << r.err;
      std::vector<std::string> left = FilesIn(folder);
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (program ? std::vector<std::string>{"bin", "pids", "up"} : std::vector<std::string>{"bin"}))
          << "something of the state is left";
    } else {
      EXPECT_EQ(r.code, c.ending == Ending::kClose ? 0 : 1) << r.err;
      EXPECT_EQ(r.err.find("the editor's window was lost") != std::string::npos, c.ending != Ending::kClose)
          << r.err;
      EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
    }
    EXPECT_FALSE(FindWindowNamed(title, &box)) << "the box is still up";
    // The untouched session's time drifts with the machine's load: a session slower than that
    // allows is judged again against one closed now.
    if (gone && seconds >= 5.0 + 2 * referenceSeconds) {
      const std::string again = dir.path + "/again" + std::to_string(&c - cases) + ".state";
      double now = 0;
      StateOfAnUntouchedSession(server.Display(), args(again), withPath(noTools), again, 1.0, &now);
      referenceSeconds = std::max(referenceSeconds, now);
    }
    EXPECT_LT(seconds, 5.0 + 2 * referenceSeconds)
        << "the session closed untouched ended in " << referenceSeconds << " s";
  }
}

// Xlib writes on its socket without MSG_NOSIGNAL, so a write to a connection whose server has gone
// raises SIGPIPE (Xlib looks for the connection's end before it writes, but the server may go in
// between). While the editor's display is open that ends nothing, at SIGPIPE's default action as
// under the ending signals' handlers that a state being saved installs: the write fails, and Xlib
// finds the connection lost, so that the session ends as for any lost window. The program's own
// output to a pipe nobody reads inside a ProgramOutputWrite (the state) still ends it by SIGPIPE.
// Forced in a child process: a write on the connection's socket once the server has gone.
TEST(VornHostX11, AWriteAfterTheServerWentEndsNothingWhileTheEditorsDisplayIsOpen) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const struct {
    const char* name;
    bool saving;     // an output open: the ending signals' handlers installed
    bool ownOutput;  // the write is the program's own, to a pipe nobody reads
  } cases[] = {{"no output", false, false},
               {"a state being saved", true, false},
               {"the program's own output", false, true},
               {"the program's own output, a state being saved", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    int ready[2], gone[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(gone, O_CLOEXEC), 0);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      vorn::test::EndWithParent(parent);
      vorn::test::DefaultEndingSignals();
      std::string error;
      OutputFile state;
      if (c.saving && !state.Open(dir.path + "/" + std::to_string(&c - cases) + ".state", "state file", &error))
        _exit(2);
      XSetIOErrorHandler([](Display*) { return 0; });
      Display* d = XOpenDisplay(server.Display().c_str());
      if (!d) _exit(2);
      bool lost = false;
      XSetIOErrorExitHandler(d, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &lost);
      const WritesToLostConnectionsLetGo writes;
      char byte = 0;
      if (write(ready[1], &byte, 1) != 1 || read(gone[0], &byte, 1) != 1) _exit(2);
      if (c.ownOutput) {
        int unread[2];
        if (pipe(unread) != 0) _exit(2);
        close(unread[0]);
        const ProgramOutputWrite ours;
        (void)!write(unread[1], &byte, 1);
        _exit(4);  // not ended by it
      }
      const unsigned char noOperation[4] = {127, 0, 1, 0};
      if (write(ConnectionNumber(d), noOperation, sizeof noOperation) >= 0 || errno != EPIPE) _exit(3);
      XNoOp(d);
      XFlush(d);
      _exit(lost ? 0 : 3);
    }
    close(ready[1]);
    close(gone[0]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the child did not get ready";
    server.Kill();  // and waits until it has gone
    EXPECT_EQ(write(gone[1], &byte, 1), 1);
    int status = 0;
    const bool ended = vorn::test::WaitForChild(child, 60000, &status);
    EXPECT_TRUE(ended);
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (c.ownOutput) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "wait status " << status;
    } else {
      EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the connection was not found lost";
    }
    EXPECT_EQ(FilesIn(dir.path), std::vector<std::string>{}) << "a state's part is left";
    close(ready[0]);
    close(gone[1]);
  }
}

// A session started with SIGPIPE ignored (as `trap '' PIPE` leaves it, for every program started
// then), its state going to standard output, a pipe whose reader has gone: when the X server goes,
// the session ends as for a lost window, and the state cannot be written: status 1, saying why
// (EPIPE), the signal still ignored: the action that lets a write to a lost connection go stands
// only over an action that is not ignored.
TEST(VornHostX11, ASessionStartedWithSigpipeIgnoredSaysWhyItsStateCannotBeWrittenWhenTheServerGoes) {
  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  HostRunOptions options;
  options.display = server.Display();
  options.program = "/bin/sh";
  HostProcess host(
      {"-c",
       "trap '' PIPE; { \"$0\" editor --set 'Output Gain=3' --save-state -; echo \"status $?\" >&2; } | :",
       VORN_HOST_PROGRAM},
      options);
  Display* d = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  Window hostWindow = 0, editorWindow = 0;
  EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
  XCloseDisplay(d);
  server.Kill();
  const bool ended = host.WaitForEnd(60000);
  EXPECT_TRUE(ended) << "the session did not end when its display went";
  if (!ended) host.Signal(SIGKILL);
  const HostRun r = host.Finish();
  EXPECT_NE(r.err.find("cannot write state file \"-\": Broken pipe"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("status 1\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

// The X server goes while a menu holds the host's thread (long enough for the host to watch its
// own connection meanwhile, which may then be the first to find it lost), a file dialog program
// (a stand-in zenity that ends with 127, a shell's "not found", when it is stopped), or the first
// of two boxes in a row (a custom threshold file of the wrong type imported: "Wrong File Type",
// then a box naming the file): the session still ends at once, with status 1, saying that the
// window was lost, and the state is saved whole. The stopped program is not taken for a missing
// one: nothing else is asked in its place (no kdialog, no box saying that no dialog program is
// installed, not the second box, which would find no display), and it is left running nowhere.
TEST(VornHostX11, TheDisplayGoingWhileAMenuOrADialogProgramIsUpEndsTheSessionAndSavesTheState) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  enum class Up { kMenu, kFileDialog, kFirstOfTwoBoxes };
  const struct {
    Up up;
    int waitMs;  // from its opening to the server's end
  } cases[] = {{Up::kMenu, 300},       {Up::kMenu, 400},     {Up::kMenu, 500},
               {Up::kFileDialog, 300}, {Up::kFirstOfTwoBoxes, 0}, {Up::kFirstOfTwoBoxes, 300}};
  for (const auto& c : cases) {
    const std::string round = std::to_string(&c - cases);
    SCOPED_TRACE("round " + round);
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const std::string user = dir.path + "/user" + round, state = user + ".state", bin = user + "/bin",
                      pids = user + "/pids", up = user + "/up", wrongType = user + "/wrong.cth";
    ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::ofstream(wrongType) << "not a custom threshold\n";
    {
      // Each start adds its process id to pids; it never answers, and ends by itself once this
      // test program has gone. For the boxes in a row, the file dialog chooses the file of the
      // wrong type at once (not counted).
      std::ofstream zenity(bin + "/zenity");
      zenity << "#!/bin/sh\n";
      if (c.up == Up::kFirstOfTwoBoxes)
        zenity << "case \" $* \" in *' --file-selection '*) echo '" << wrongType << "'; exit 0 ;; esac\n";
      zenity << "echo $$ >> '" << pids << "'\ntrap 'exit 127' TERM\n: > '" << up << "'\nwhile kill -0 " << getpid()
             << " 2>/dev/null; do /bin/sleep 0.2; done\n";
    }
    ASSERT_EQ(chmod((bin + "/zenity").c_str(), 0755), 0);
    HostRunOptions session = UserSession(server.Display(), user);
    session.environment.push_back("PATH=" + bin);
    HostProcess host({"editor", "--set", "Output Gain=3", "--save-state", state}, session);
    {
      DisplayOfTheTest test(server.Display());
      Display* d = XOpenDisplay(server.Display().c_str());
      ASSERT_NE(d, nullptr);
      Window hostWindow = 0, editorWindow = 0;
      EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
      // The preset menu, or the custom threshold's ("Import custom threshold file ..." is its
      // third row, after a separator).
      const bool boxes = c.up == Up::kFirstOfTwoBoxes;
      ScreenRect menu;
      EXPECT_TRUE(ClickInWindow(editorWindow, boxes ? 292 : 343, boxes ? 468 : 18) &&
                  WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h))
          << "the menu did not open";
      struct stat st;
      if (c.up != Up::kMenu) {
        EXPECT_TRUE(ClickOnScreen(menu.x + 20, menu.y + (boxes ? 40 : 3 + 10)) &&
                    WaitFor([&] { return stat(up.c_str(), &st) == 0; }, 60))
            << "the dialog program did not start";
      }
      XCloseDisplay(d);  // before the server goes: the test's own connections end first
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
    server.Kill();
    const bool ended = host.WaitForEnd(60000);
    EXPECT_TRUE(ended) << "the session did not end when its display went";
    if (!ended) host.Signal(SIGKILL);
    const std::vector<pid_t> started = PidsIn(pids);
    EXPECT_EQ(started.size(), c.up == Up::kMenu ? 0u : 1u) << "programs started";
    for (pid_t pid : started) {
      EXPECT_TRUE(WaitFor([&] { return !Running(pid); }, 5)) << "the dialog program outlived the session";
      if (Running(pid)) kill(pid, SIGKILL);
    }
    const HostRun r = host.Finish();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("the editor's window was lost"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_FALSE(ReadWholeFile(state).empty()) << "no state saved";
  }
}

// The ways of asking a person that the tests below drive: the help menu's About (its first choice,
// below the "Info" title and a separator), and the preset menu's Load Preset... (its first row).
enum class Asking { kAbout, kLoadPreset };

// The sessions below: these settings, then the file their state is saved to.
const std::vector<std::string> kAskingSession = {"editor", "--set", "Output Gain=3", "--save-state"};

// The state of those settings from a session that ended normally (drawn in memory), saved in
// folder; "" (with a failure) where it could not be made.
std::string StateOfTheAskingSession(const std::string& folder) {
  std::vector<std::string> args = kAskingSession;
  for (const char* name : {"/reference.state", "--png", "/reference.png"})
    args.push_back(name[0] == '/' ? folder + name : name);
  const HostRun r = RunHost(args);
  EXPECT_EQ(r.code, 0) << r.err;
  return ReadWholeFile(folder + "/reference.state");
}

// Such a session on `display`, in a folder of its own: its state in folder/s.state, on its PATH only
// folder/bin, where the stand-in dialog program `program` (if any) adds its process id to
// folder/pids as it starts, then answers at once (exit 0) or never (it ends once this test program
// has gone). Once the editor is steady in the host's window, the menu of a way of asking is opened
// in it (on the test's DISPLAY, the server); d is null, with a failure, where it did not open.
struct AskingSession {
  AskingSession(const std::string& folder, const std::string& display, const char* program, bool answers,
                Asking asking) {
    const std::string bin = folder + "/bin";
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(bin.c_str(), 0755), 0);
    if (program) {
      {
        std::ofstream tool(bin + "/" + program);
        tool << "#!/bin/sh\necho $$ >> '" << folder << "/pids'\n";
        if (!answers) tool << "while kill -0 " << getpid() << " 2>/dev/null; do /bin/sleep 0.2; done\n";
      }
      EXPECT_EQ(chmod((bin + "/" + program).c_str(), 0755), 0);
    }
    std::vector<std::string> args = kAskingSession;
    args.push_back(folder + "/s.state");
    HostRunOptions options;
    options.display = display;
    options.environment = {"PATH=" + bin};
    host = std::make_unique<HostProcess>(args, options);
    d = XOpenDisplay(nullptr);
    Window editor = 0;
    const bool about = asking == Asking::kAbout;
    ScreenRect menu;
    if (!d || !WaitForSteadyEditor(d, &hostWindow, &editor) ||
        !ClickInWindow(editor, about ? 56 : 343, about ? 16 : 18) ||
        !WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h)) {
      ADD_FAILURE() << "the editor never showed, or its menu did not open";
      if (d) XCloseDisplay(d);
      d = nullptr;
      return;
    }
    x = menu.x + 20;
    y = menu.y + 3 + (about ? 20 + 7 : 0) + 10;
  }
  ~AskingSession() {
    if (d) XCloseDisplay(d);
  }
  AskingSession(const AskingSession&) = delete;
  AskingSession& operator=(const AskingSession&) = delete;

  // The server's free places, taken by connections of the test's (to be closed by the caller).
  std::vector<Display*> TakeEveryPlace(const std::string& display) {
    std::vector<Display*> taken;
    while (taken.size() < 1000) {
      Display* place = XOpenDisplay(display.c_str());
      if (!place) break;
      taken.push_back(place);
    }
    EXPECT_LT(taken.size(), 1000u) << "the server took every connection";
    return taken;
  }
  // The choice clicked on the test's connection, made before the server was full.
  void ClickTheChoice() {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
  }

  std::unique_ptr<HostProcess> host;
  Display* d = nullptr;  // the test's own connection to the server
  Window hostWindow = 0;
  int x = 0, y = 0;  // the choice on the screen
};

// The display goes while the editor opens a connection of its own for a wait for a person: the
// watch of a dialog program's wait (a stand-in zenity or kdialog alone on PATH, which would never
// answer), or our own box (no dialog program installed: after the watches of the two programs
// looked for, and for Load Preset... after those of the box saying that the file dialog could not
// be opened). A display of the test's own in front of the server goes at a chosen step of that
// connection's opening: when it has sent its set-up (the open fails), or at its first request after
// the server's answer (inside Xlib's open, whose own ending would end the program there and then).
// Either way the session ends as for any lost window: status 1, saying so, the state of the same
// settings saved whole, no dialog program started.
TEST(VornHostX11, TheDisplayGoingWhileAWaitOpensItsConnectionEndsTheSessionAndSavesTheState) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());

  using Step = VanishingXDisplay::Step;
  const struct {
    const char* name;
    Asking asking;
    const char* program;  // the stand-in alone on PATH; none: our own box
    int nth;              // the connection the editor opens from the click on whose step the display goes
    Step step;
  } cases[] = {
      {"About through zenity, at its watch's first request", Asking::kAbout, "zenity", 1,
       Step::kFirstRequest},
      {"About in our box, at its first request", Asking::kAbout, nullptr, 3, Step::kFirstRequest},
      {"Load Preset... through zenity, at its watch's first request", Asking::kLoadPreset, "zenity", 1,
       Step::kFirstRequest},
      {"Load Preset... through kdialog, at its watch's first request", Asking::kLoadPreset, "kdialog", 2,
       Step::kFirstRequest},
      {"Load Preset..., our box that the file dialog could not be opened, at its first request",
       Asking::kLoadPreset, nullptr, 5, Step::kFirstRequest},
      {"About through zenity, at its watch's set-up", Asking::kAbout, "zenity", 1, Step::kSetUp},
      {"Load Preset..., our box that the file dialog could not be opened, at its set-up", Asking::kLoadPreset,
       nullptr, 5, Step::kSetUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    VanishingXDisplay display(server);
    ASSERT_TRUE(display.Ok());
    const std::string folder = dir.path + "/" + std::to_string(&c - cases);
    DisplayOfTheTest test(server.Display());
    AskingSession session(folder, display.Display(), c.program, false, c.asking);
    HostProcess& host = *session.host;
    ASSERT_NE(session.d, nullptr);
    display.GoAt(c.nth, c.step);
    EXPECT_TRUE(ClickOnScreen(session.x, session.y));
    const bool ended = host.WaitForEnd(60000);
    EXPECT_TRUE(ended) << "the session did not end when its display went";
    if (!ended) host.Signal(SIGKILL);
    EXPECT_TRUE(display.Gone()) << "the display did not go: the step meant never came";
    const HostRun r = host.Finish();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("the editor's window was lost"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(folder + "/s.state") == expected) << "not the state of these settings";
    EXPECT_EQ(PidsIn(folder + "/pids").size(), 0u) << "a dialog program started";
  }
}

// The display goes while `vorn-host editor` opens its own connection, before there is a window. At
// the connection's first request, inside Xlib's open (whose own ending would end the program there
// and then), the session ends as for a window lost at once: status 1, saying so, the state of the
// settings saved whole. At its set-up, no server ever answered: there is no display, as without one.
TEST(VornHostX11, TheDisplayGoingWhileTheHostOpensItsConnectionEndsTheSessionAndSavesTheState) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());
  using Step = VanishingXDisplay::Step;
  for (const Step step : {Step::kSetUp, Step::kFirstRequest}) {
    SCOPED_TRACE(step == Step::kSetUp ? "at its set-up" : "at its first request");
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    VanishingXDisplay display(server);
    ASSERT_TRUE(display.Ok());
    display.GoAt(1, step);
    const std::string state = dir.path + "/s" + std::to_string(static_cast<int>(step)) + ".state";
    std::vector<std::string> args = kAskingSession;
    args.push_back(state);
    HostRunOptions options;
    options.display = display.Display();
    const HostRun r = RunHost(args, options);
    EXPECT_TRUE(display.Gone()) << "the display did not go: the step meant never came";
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    if (step == Step::kSetUp) {
      EXPECT_NE(r.err.find("no X display"), std::string::npos) << r.err;
      EXPECT_FALSE(std::ifstream(state).good()) << "a state saved without a session";
      continue;
    }
    EXPECT_NE(r.err.find("the editor's window was lost"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
  }
}

// The display goes while `vorn-host editor` makes its own window: at a request of its connection
// from the window's making to its mapping (Xlib sends them in three writes: the window made, named
// and its close protocol's atom asked for; the atom of the protocols' property asked for; the
// protocol set, the events chosen and the window mapped), as the server tells it that the window
// is mapped, and once the window is up (at the editor's first resizing). The session ends as for
// any lost window: status 1, saying so, the state of the settings saved whole.
TEST(VornHostX11, TheDisplayGoingWhileTheHostMakesItsWindowEndsTheSessionAndSavesTheState) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());
  using Step = VanishingXDisplay::Step;
  const struct {
    const char* name;
    Step step;
    int kind;  // a request's major opcode, an event's type
    int count;
  } cases[] = {
      {"at its window's making", Step::kRequest, X_CreateWindow, 1},
      {"at the second atom asked for", Step::kRequest, X_InternAtom, 2},
      {"at its window's mapping", Step::kRequest, X_MapWindow, 1},
      {"as the server says its window is mapped", Step::kEvent, MapNotify, 1},
      {"at its window's first resizing", Step::kRequest, X_ConfigureWindow, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server;
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    VanishingXDisplay display(server);
    ASSERT_TRUE(display.Ok());
    display.GoAt(1, c.step, c.kind, c.count);
    const std::string state = dir.path + "/" + std::to_string(&c - cases) + ".state";
    std::vector<std::string> args = kAskingSession;
    args.push_back(state);
    HostRunOptions options;
    options.display = display.Display();
    HostProcess host(args, options);
    const bool ended = host.WaitForEnd(60000);
    EXPECT_TRUE(ended) << "the session did not end";
    if (!ended) host.Signal(SIGKILL);
    const HostRun r = host.Finish();
    EXPECT_TRUE(display.Gone()) << "the display did not go: the step meant never came";
    EXPECT_EQ(r.code, 1) << "ended by a signal or not at all (-1)\n" << r.err;
    EXPECT_NE(r.err.find("the editor's window was lost"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
  }
}

// An X server that takes no one more (Xvfb -maxclients 64, its free places taken once the editor
// is up, the menu open) is no lost window: a wait for a person cannot open a connection of its
// own, but the editor's window stands, and the user's action is not dropped. About still asks the
// dialog program (a stand-in zenity that answers at once); with no dialog program installed, our
// own box cannot be shown either, and standard error says so, and why (About, and the box of Load
// Preset... saying that the file dialog could not be opened). The session goes on, and a close
// ends it with status 0 and the state of the same settings.
TEST(VornHostX11, ADisplayThatTakesNoOneMoreStillAsksOrSaysWhyNot) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());

  const std::string notShown =
      " (not shown: a new connection to the X display failed; answered with no button)\n";
  const struct {
    const char* name;
    Asking asking;
    const char* program;  // the stand-in alone on PATH; none: our own box
    std::string says;     // on standard error
  } cases[] = {
      {"About through zenity", Asking::kAbout, "zenity", ""},
      {"About in our box", Asking::kAbout, nullptr, "Block Size: 1024 smp\n" + notShown},
      {"Load Preset... in our box", Asking::kLoadPreset, nullptr,
       std::string("File dialog: ") + kNoFileDialogMessage + notShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server("1600x1200x24", {"-maxclients", "64"});
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const std::string folder = dir.path + "/" + std::to_string(&c - cases), pids = folder + "/pids";
    DisplayOfTheTest test(server.Display());
    AskingSession session(folder, server.Display(), c.program, true, c.asking);
    HostProcess& host = *session.host;
    Display* d = session.d;
    ASSERT_NE(d, nullptr);
    std::vector<Display*> taken = session.TakeEveryPlace(server.Display());
    session.ClickTheChoice();
    if (c.program) {
      EXPECT_TRUE(WaitFor([&] { return !PidsIn(pids).empty(); }, 60)) << "the dialog program was not asked";
    } else {
      EXPECT_TRUE(host.WaitForError(c.says, 60000))
          << "standard error does not say why the box is not shown:\n"
          << host.SoFar().err;
    }
    for (Display* place : taken) XCloseDisplay(place);
    const HostRun r = CloseSession(host, d, session.hostWindow);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(folder + "/s.state") == expected) << "not the state of these settings";
    EXPECT_EQ(PidsIn(pids).size(), c.program ? 1u : 0u) << "programs started";
  }
}

// On an X server that takes no one more (Xvfb -maxclients 64, its free places taken once the editor
// is up and its menu open), the wait for a dialog program that never answers (a stand-in zenity or
// kdialog alone on PATH, asked for About or Load Preset...) has no connection of its own. Closing
// the window, or xkill on it, still ends the program unanswered and the session with it (within
// half a minute on a busy machine; else it would wait for ever), whether the server is still full
// then or has places free again: status 0 for a close and 1 for a lost window, saying so, the state
// of the same settings saved, and the program not left running.
TEST(VornHostX11, ClosingOrLosingTheWindowOnADisplayThatTakesNoOneMoreEndsTheDialogProgramAndTheSession) {
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());

  const struct {
    const char* name;
    Asking asking;
    const char* program;  // the stand-in alone on PATH
    bool xkill;           // else closed
    bool freed;           // the server's places given back before
  } cases[] = {
      {"About through zenity, closed", Asking::kAbout, "zenity", false, false},
      {"Load Preset... through kdialog, closed", Asking::kLoadPreset, "kdialog", false, false},
      {"About through kdialog, xkill", Asking::kAbout, "kdialog", true, false},
      {"Load Preset... through zenity, xkill", Asking::kLoadPreset, "zenity", true, false},
      {"About through zenity, closed once the server has places again", Asking::kAbout, "zenity", false, true},
      {"Load Preset... through zenity, xkill once the server has places again", Asking::kLoadPreset, "zenity",
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server("1600x1200x24", {"-maxclients", "64"});
    if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const std::string folder = dir.path + "/" + std::to_string(&c - cases), pids = folder + "/pids";
    DisplayOfTheTest test(server.Display());
    AskingSession session(folder, server.Display(), c.program, false, c.asking);
    HostProcess& host = *session.host;
    Display* d = session.d;
    ASSERT_NE(d, nullptr);
    std::vector<Display*> taken = session.TakeEveryPlace(server.Display());
    session.ClickTheChoice();
    EXPECT_TRUE(WaitFor([&] { return !PidsIn(pids).empty(); }, 60)) << "the dialog program was not asked";
    const auto freePlaces = [&] {
      for (Display* place : taken) XCloseDisplay(place);
      taken.clear();
    };
    if (c.freed) freePlaces();
    if (c.xkill) {
      XKillClient(d, session.hostWindow);
      XSync(d, False);
    } else {
      vorn::test::AskToClose(d, session.hostWindow);
    }
    const bool gone = host.WaitForEnd(30000);
    EXPECT_TRUE(gone) << "the session did not end";
    if (!gone) host.Signal(SIGKILL);
    for (pid_t pid : PidsIn(pids)) {
      EXPECT_TRUE(WaitFor([&] { return !Running(pid); }, 5)) << "the dialog program outlived the session";
      if (Running(pid)) kill(pid, SIGKILL);
    }
    freePlaces();
    const HostRun r = host.Finish();
    EXPECT_EQ(r.code, c.xkill ? 1 : 0) << r.err;
    EXPECT_EQ(r.err.find("the editor's window was lost") != std::string::npos, c.xkill) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(folder + "/s.state") == expected) << "not the state of these settings";
    EXPECT_EQ(PidsIn(pids).size(), 1u) << "programs started";
  }
}

// The automation gesture (Control and the right button on a control) answered on a standard output
// that can no longer be written: closed from the start, or a pipe whose reader has gone (as
// `| head -1` leaves it once head has ended). The session goes on, saves its state when closed and
// ends with status 1, saying that standard output could not be written, as it does with the answer
// read (then with status 0 and the line naming the control).
TEST(VornHostX11, AnAutomationAnswerThatCannotBeWrittenEndsNothingAndTheStateIsSaved) {
  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string expected = StateOfTheAskingSession(dir.path);
  ASSERT_FALSE(expected.empty());
  const struct {
    const char* name;
    const char* output;  // what the shell does with the session's standard output
  } cases[] = {{"read", ""}, {"closed", " >&-"}, {"a pipe whose reader has gone", " | true"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool read = !*c.output;
    const std::string state = dir.path + "/" + std::to_string(&c - cases) + ".state";
    HostRunOptions options;
    options.display = server.Display();
    options.program = "/bin/sh";
    HostProcess host({"-c",
                      std::string("{ \"$0\" editor --set 'Output Gain=3' --save-state \"$1\"; echo \"status $?\" >&2; }") +
                          c.output,
                      VORN_HOST_PROGRAM, state},
                     options);
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    Window hostWindow = 0, editorWindow = 0;
    EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
    // On the band list.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, editorWindow, DefaultRootWindow(d), 134, 378, &x, &y, &child);
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XSync(d, False);
    // The preset menu opened after it, and closed: the editor passed the gesture on to the host's
    // window before that, so the host reads it before the close request that follows.
    ScreenRect menu;
    EXPECT_TRUE(ClickInWindow(editorWindow, 343, 18) && WaitForOpenMenu(&menu.x, &menu.y, &menu.w, &menu.h))
        << "the menu did not open";
    TypeKey(XK_Escape);
    EXPECT_TRUE(WaitFor([] { return OpenMenus().empty(); }, 10)) << "Escape did not close the menu";
    const HostRun r = CloseSession(host, d, hostWindow);
    XCloseDisplay(d);
    EXPECT_NE(r.err.find(read ? "status 0\n" : "status 1\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("vorn-host: cannot write standard output") != std::string::npos, !read) << r.err;
    if (read) {
      EXPECT_EQ(r.out.rfind("automation click: control ", 0), 0u) << r.out;
    }
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(state) == expected) << "not the state of these settings";
  }
}

// The About box of `vorn-host editor` (read where it goes: the desktop's dialog tool, here a
// stand-in on PATH that records its arguments) tells the latency `vorn-host info` reports, with
// the rate and block size the host set the plug-in up with (render's: 44.1 kHz, 1024).
TEST(VornHostX11, TheAboutBoxTellsTheDelayRateAndBlockSizeOfThePreparedPlugIn) {
  const HostRun info = RunHost({"info"});
  ASSERT_EQ(info.code, 0) << info.err;
  const size_t at = info.out.find("latency: ");
  ASSERT_NE(at, std::string::npos) << info.out;
  const std::string latency = std::to_string(std::atoi(info.out.c_str() + at + 9));
  ASSERT_NE(info.out.find("latency: " + latency + " samples at 44100 Hz"), std::string::npos) << info.out;
  ASSERT_NE(latency, "0");

  PrivateXServer server;
  if (!server.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  DisplayOfTheTest test(server.Display());
  TestFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string record = dir.path + "/about.txt";
  ASSERT_EQ(mkdir((dir.path + "/bin").c_str(), 0755), 0);
  {
    std::ofstream tool(dir.path + "/bin/zenity");
    tool << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part' && mv '" << record << ".part' '" << record
         << "'\n";
  }
  ASSERT_EQ(chmod((dir.path + "/bin/zenity").c_str(), 0755), 0);
  HostRunOptions options = UserSession(server.Display(), dir.path);
  const char* path = std::getenv("PATH");
  options.environment.push_back("PATH=" + dir.path + "/bin:" + (path ? path : "/usr/bin:/bin"));
  HostProcess host({"editor"}, options);
  Display* d = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(d, nullptr);
  Window hostWindow = 0, editorWindow = 0;
  EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";
  // The help menu's button at the editor's top-left corner; About is its first choice, below the
  // "Info" title and a separator.
  ClickInWindow(editorWindow, 56, 16);
  int x = 0, y = 0, w = 0, h = 0;
  EXPECT_TRUE(WaitForOpenMenu(&x, &y, &w, &h)) << "the help menu did not open";
  ClickOnScreen(x + w / 2, y + 3 + 20 + 7 + 10);
  EXPECT_TRUE(WaitFor([&] { return !ReadWholeFile(record).empty(); }, 20)) << "no About box";
  const HostRun r = CloseSession(host, d, hostWindow);
  XCloseDisplay(d);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string about = ReadWholeFile(record);
  EXPECT_NE(about.find("--title=About"), std::string::npos) << about;
  EXPECT_NE(about.find("Plugin delay: " + latency + " smp ("), std::string::npos) << about;
  EXPECT_NE(about.find("Sample Rate: 44100.00 Hz"), std::string::npos) << about;
  EXPECT_NE(about.find("Block Size: 1024 smp"), std::string::npos) << about;
}

// The environment of the programs this test starts: PATH and XDG_DATA_HOME, put back afterwards.
using vorn::test::ScopedEnvironment;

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
  // The waiting box keeps its process id (the test looks for it afterwards) and ends by itself
  // once this test program has gone, so that it never outlives the test; so does a child it starts,
  // which keeps the box's output open.
  const std::string loop = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do /bin/sleep 0.2; done";
  const std::string waits = "(" + loop + ") & echo $! >> '" + pidFile + "'; " + loop + "; exit 0";
  const std::string onInfo = mode == ResultBox::kAnsweredAtOnce ? "exit 0"
                             : mode == ResultBox::kWaits        ? waits
                                                                : "exit 255";
  {
    std::ofstream zenity(bin + "/zenity");
    zenity << "#!/bin/sh\ncase \" $* \" in\n"
           << "  *' --file-selection '*) printf '%s\\n' '" << example << "'; exit 0 ;;\n"
           << "  *' --info '*) echo $$ >> '" << pidFile << "'; : > '" << upFile << "'; " << onInfo << " ;;\n"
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
  EXPECT_TRUE(WaitForSteadyEditor(d, &hostWindow, &editorWindow)) << "the editor never showed";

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
  vorn::test::AskToClose(d, hostWindow);
  const bool ended = host.WaitForEnd(60000);
  *endSeconds = std::chrono::duration<double>(Clock::now() - closed).count();
  EXPECT_TRUE(ended) << "the session did not end when its window was closed";
  // No dialog program is left behind, nor its child (one still waiting holds the host's output
  // open: it goes before the output is read to its end).
  const std::vector<pid_t> started = PidsIn(pidFile);  // written before the box was up
  if (mode == ResultBox::kWaits) {
    EXPECT_EQ(started.size(), 2u);
  }
  for (pid_t pid : started) {
    EXPECT_FALSE(Running(pid)) << "the dialog program's process " << pid << " is still running";
    if (Running(pid)) kill(pid, SIGKILL);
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
  std::string pattern = vorn::test::TempPattern("vorn_host_x11_box_XXXXXX");
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  {
    PrivateXServer probe;
    if (!probe.Ok()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  }
  double answeredSeconds = 0;
  ASSERT_EQ(mkdir((dir + "/answered").c_str(), 0755), 0);
  const std::string expected =
      CloseWhileTheResultBoxIsUp(dir + "/answered", ResultBox::kAnsweredAtOnce, &answeredSeconds);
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
    double seconds = 0;
    const std::string state = CloseWhileTheResultBoxIsUp(folder, c.mode, &seconds);
    // As soon as the session whose box was answered ended: its time twice over, and five seconds
    // more, on a busy machine; a session that waited for the box would not end at all.
    EXPECT_LT(seconds, 5.0 + 2 * answeredSeconds) << "the session whose box was answered ended in "
                                                  << answeredSeconds << " s";
    EXPECT_TRUE(state == expected) << "not the state the session with the answered box saved";
  }
  EXPECT_EQ(vorn::test::RunShell("rm -rf '" + dir + "'"), 0);
}

}  // namespace
