// The editor in a real X11 window, under a virtual display: the editor-window tool is started and
// driven with XTest input events (pointer and keyboard as a person would use them), and what it
// shows is read back with XGetImage. Run by CTest on a private X server (run_under_xvfb.sh).
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool ...) that collide with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/x11/X11MessageBox.h"
#include "platform/desktop/x11/X11View.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/X11CloseRequest.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the test waits for something the program is expected to do. Every wait ends as soon as
// it is done, so only a failing test waits this long; a sanitizer build on a machine busy with
// other tests can take several seconds over what is otherwise instant.
constexpr int kReplyMs = 30000;

struct Rgb {
  int r, g, b;
};

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display: run under tests/graphics/mac/run_under_xvfb.sh";
    if (!embedded_) Start({});
  }

  // Starts the editor-window tool with args and waits for its first frame.
  void Start(std::vector<std::string> args) {
    const char* tool = std::getenv("VORN_EDITOR_WINDOW");
    ASSERT_NE(tool, nullptr) << "VORN_EDITOR_WINDOW names the editor-window program";
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    args.insert(args.begin(), tool);
    // Its reports on a pipe of the test's; it ends with the test program, however that ends.
    pid_ = vorn::test::StartTiedProgram(args, {-1, fds[1]});
    ::close(fds[1]);
    ASSERT_GT(pid_, 0);
    out_ = fds[0];
    const std::string first = ReadLine(kReplyMs);
    unsigned long id = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "window %lx %d %d", &id, &w_, &h_), 3) << first;
    window_ = id;
    // Mapped and drawn: both corner squares show (an expose may arrive in pieces).
    ASSERT_TRUE(WaitFor([&] { return Is(Pixel(1, 1), {255, 0, 0}) && Is(Pixel(w_ - 2, h_ - 2), {0, 0, 255}); }))
        << "the first frame never arrived";
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (display_) XCloseDisplay(display_);
  }

  // The program says "closed" and exits with 0 (under the sanitizers also: no leak, no bad access).
  void ExpectCleanExit() {
    EXPECT_TRUE(Says("closed", kReplyMs));
    int status = 0;
    const bool exited = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, kReplyMs);
    ASSERT_TRUE(exited);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  std::string ReadLine(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return "(timeout)";
      ServeSelections();  // the program may be waiting for text this test offers
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, std::min(left, 20)) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "(closed)";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Reads the program's lines until one equals expected (other reports are passed over).
  bool Says(const std::string& expected, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return false;
      const std::string line = ReadLine(left);
      if (line == expected) return true;
      if (line == "(timeout)" || line == "(closed)") return false;
    }
  }

  template <typename F>
  bool WaitFor(F condition, int timeoutMs = kReplyMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (condition()) return true;
      ServeSelections();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
  }

  // ---- another program's side of the selections ----
  Atom AtomNamed(const char* name) { return XInternAtom(display_, name, False); }
  Window Own() {
    if (!own_) own_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    return own_;
  }
  // This test owns the selection with text, as an editor elsewhere on the desktop would.
  void OfferSelection(const char* selection, const std::string& text) {
    offered_[AtomNamed(selection)] = text;
    XSetSelectionOwner(display_, AtomNamed(selection), Own(), CurrentTime);
    XSync(display_, False);
  }
  // Answers the requests for what this test offers: as UTF-8 only (the editor asks for that
  // first), or, with latin1Only_, as Latin-1 only (STRING), as older programs do.
  void ServeSelections() {
    if (!own_) return;
    XEvent e;
    while (XCheckTypedWindowEvent(display_, own_, SelectionRequest, &e)) {
      const XSelectionRequestEvent& req = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      reply.xselection.time = req.time;
      reply.xselection.property = None;
      auto it = offered_.find(req.selection);
      if (it != offered_.end() && req.target == (latin1Only_ ? XA_STRING : AtomNamed("UTF8_STRING"))) {
        XChangeProperty(display_, req.requestor, req.property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->second.data()),
                        static_cast<int>(it->second.size()));
        reply.xselection.property = req.property;
      }
      XSendEvent(display_, req.requestor, False, NoEventMask, &reply);
    }
    XFlush(display_);
  }
  // What the selection's owner gives as UTF-8 text; "(none)" when it gives nothing.
  std::string ReadSelection(const char* selection) {
    const Atom property = AtomNamed("VORN_TEST_SELECTION");
    XConvertSelection(display_, AtomNamed(selection), AtomNamed("UTF8_STRING"), property, Own(), CurrentTime);
    XFlush(display_);
    XEvent e{};
    if (!WaitFor([&] { return XCheckTypedWindowEvent(display_, own_, SelectionNotify, &e) != 0; }))
      return "(timeout)";
    if (e.xselection.property == None) return "(none)";
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text = "(unreadable)";
    if (XGetWindowProperty(display_, own_, property, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == AtomNamed("UTF8_STRING")) {
      text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return text;
  }
  bool EditorOwns(const char* selection) {
    return WaitFor([&] { return XGetSelectionOwner(display_, AtomNamed(selection)) == window_; });
  }

  Rgb Pixel(int x, int y) {
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    Rgb rgb{static_cast<int>((p & image->red_mask) >> 16), static_cast<int>((p & image->green_mask) >> 8),
            static_cast<int>(p & image->blue_mask)};
    XDestroyImage(image);
    return rgb;
  }
  static std::string Describe(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  }
  static bool Is(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

  void RootPos(int x, int y, int* rx, int* ry) {
    Window child;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, rx, ry, &child);
  }
  void MoveTo(int x, int y) {
    int rx, ry;
    RootPos(x, y, &rx, &ry);
    XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
    XFlush(display_);
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  }
  // Two clicks at one place in quick succession are a double click.
  static void PauseBetweenClicks() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
  void RightClick(int x, int y) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, 3, True, CurrentTime);
    XTestFakeButtonEvent(display_, 3, False, CurrentTime);
    XFlush(display_);
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }
  // A key, or a click (button 1 to 3), with a modifier key held down: Control_L, Shift_L ...
  void Holding(KeySym modifier, KeySym sym) {
    HoldingDo(modifier, [&] { Key(sym); });
  }
  template <typename F>
  void HoldingDo(KeySym modifier, F action) {
    const KeyCode code = XKeysymToKeycode(display_, modifier);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    action();
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }
  void Press(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }
  void WindowSize(int* w, int* h) {
    XWindowAttributes a;
    XGetWindowAttributes(display_, window_, &a);
    *w = a.width;
    *h = a.height;
  }
  // Override-redirect windows on screen other than the editor's: the open menus.
  int MenusOnScreen() {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    int menus = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.override_redirect && a.map_state == IsViewable) ++menus;
    }
    if (children) XFree(children);
    return menus;
  }

  bool embedded_ = false;
  Display* display_ = nullptr;
  Window window_ = 0;
  Window own_ = 0;  // this test's own window, for the selections
  std::map<Atom, std::string> offered_;
  bool latin1Only_ = false;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  int w_ = 0, h_ = 0;
};

TEST_F(EditorWindow, OpensAtTheEditorSizeAndShowsTheDrawBitmapInOrder) {
  int w = 0, h = 0;
  WindowSize(&w, &h);
  EXPECT_EQ(w, 872);
  EXPECT_EQ(h, 498);
  EXPECT_EQ(w_, 872);
  // Red at the top-left and blue at the bottom-right: a swapped channel or a flipped row shows.
  const Rgb topLeft = Pixel(0, 0), bottomRight = Pixel(871, 497), middle = Pixel(436, 300);
  EXPECT_TRUE(Is(topLeft, {255, 0, 0})) << topLeft.r << " " << topLeft.g << " " << topLeft.b;
  EXPECT_TRUE(Is(bottomRight, {0, 0, 255})) << bottomRight.r << " " << bottomRight.g << " " << bottomRight.b;
  EXPECT_TRUE(Is(middle, {70, 70, 70}));
}

TEST_F(EditorWindow, ARealClickTogglesTheSwitch) {
  EXPECT_TRUE(Is(Pixel(50, 40), {60, 60, 60}));
  Click(50, 40);
  EXPECT_TRUE(Says("switch 1", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Is(Pixel(50, 40), {0, 200, 0}); }));
  PauseBetweenClicks();
  Click(50, 40);
  EXPECT_TRUE(Says("switch 0", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Is(Pixel(50, 40), {60, 60, 60}); }));
}

TEST_F(EditorWindow, KeysReachTheControlUnderThePointerWithTheirKeyCodes) {
  MoveTo(50, 40);
  const struct {
    KeySym sym;
    const char* line;
  } keys[] = {{XK_space, "key 0"}, {XK_Up, "key 1"}, {XK_Left, "key 3"}, {XK_0, "key 5"}, {XK_9, "key 14"},
              {XK_a, "key 15"},    {XK_z, "key 40"}};
  for (const auto& k : keys) {
    Key(k.sym);
    EXPECT_TRUE(Says(k.line, kReplyMs)) << k.line;
  }
}

// The keys the editor has no key code for edit the open value field, each as itself: a key mapped
// to another (Backspace as Delete, Home as End) ends on another value.
TEST_F(EditorWindow, FieldKeysEditAsTheirNamesSay) {
  Click(150, 40);  // the value field, "25.0" selected
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(131, 33), {255, 255, 255}); }));
  // End and 1: "25.01"; Home and 9: "925.01"; Right: the caret after "92"; two Backspaces:
  // "5.01"; 7: "75.01"; Delete: "7.01"; Return commits.
  const KeySym keys[] = {XK_End,       XK_1,         XK_Home, XK_9,      XK_Right,
                         XK_BackSpace, XK_BackSpace, XK_7,    XK_Delete, XK_Return};
  for (KeySym k : keys) Key(k);
  std::string line;
  do {
    line = ReadLine(kReplyMs);
  } while (line.rfind("value ", 0) != 0 && line != "(timeout)" && line != "(closed)");
  EXPECT_EQ(line, "value 7.01");
}

// The wheel turned away from the user (button 4) raises the value under the pointer, towards the
// user (button 5) lowers it, one hundredth of the range a notch (the button starts at 0 here).
TEST_F(EditorWindow, TheWheelStepsTheValueUpAndDown) {
  MoveTo(560, 40);  // the value button
  for (unsigned button : {4u, 4u, 5u}) {
    Press(button, true);
    Press(button, false);
  }
  EXPECT_EQ(ReadLine(kReplyMs), "param 1 1");
  EXPECT_EQ(ReadLine(kReplyMs), "param 1 2");
  EXPECT_EQ(ReadLine(kReplyMs), "param 1 1");
}

TEST_F(EditorWindow, TwoQuickClicksAreADoubleClick) {
  Click(50, 40);
  EXPECT_TRUE(Says("switch 1", kReplyMs));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
  EXPECT_TRUE(Says("double", kReplyMs));
  EXPECT_TRUE(Says("param 0 0", kReplyMs));  // a double-click resets to the default
}

TEST_F(EditorWindow, TypedTextCommitsThroughTheTextField) {
  Click(150, 40);
  // The field is drawn in a 40 x 16 box on the control's centre: a gray frame, white inside.
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(130, 32), {90, 90, 90}) && Is(Pixel(131, 33), {255, 255, 255}); }))
      << Describe(Pixel(130, 32)) << " " << Describe(Pixel(131, 33));
  Key(XK_4);
  Key(XK_2);
  Key(XK_Return);
  EXPECT_TRUE(Says("value 42", kReplyMs));
  // The field is gone and the control shows through again.
  EXPECT_TRUE(WaitFor([&] { return !Is(Pixel(130, 32), {90, 90, 90}); }));
}

TEST_F(EditorWindow, APopupOpensAndARealClickChoosesAnItem) {
  Click(260, 40);
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
  // The menu's top-left is 5 pixels below the control: items 20 high from 3, a 7-pixel separator.
  Click(240, 65 + 3 + 20 + 7 + 10);
  EXPECT_TRUE(Says("menu Beta", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return MenusOnScreen() == 0; }));

  // A submenu opens on hover and its item is chosen; a click outside every menu chooses nothing.
  PauseBetweenClicks();
  Click(260, 40);
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
  MoveTo(240, 65 + 3 + 20 + 7 + 20 + 10);
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 2; }));
  // The submenu opens at the right edge of the menu, level with its item; find it.
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  int subX = -1, subY = -1;
  XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, children[i], &a) && a.override_redirect && a.map_state == IsViewable &&
        a.x > subX) {
      subX = a.x;
      subY = a.y;
    }
  }
  if (children) XFree(children);
  int ex, ey;
  RootPos(0, 0, &ex, &ey);
  Click(subX - ex + 20, subY - ey + 3 + 20 + 10);
  EXPECT_TRUE(Says("menu Delta", kReplyMs));

  PauseBetweenClicks();
  Click(260, 40);
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
  Click(700, 400);
  EXPECT_TRUE(Says("menu none", kReplyMs));
}

TEST_F(EditorWindow, TheGenericPopupControlTakesItsChoiceFromARealMenu) {
  EXPECT_TRUE(Is(Pixel(470, 40), {200, 200, 0}));  // frame 1: "Peak"
  Click(470, 40);
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
  // Below the 60 x 40 image: "Peak", "Shelf", "Notch", 20 pixels each from 3.
  Click(460, 20 + 40 + 5 + 3 + 40 + 10);
  EXPECT_TRUE(Says("param 2 2", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Is(Pixel(470, 40), {160, 0, 160}); }));  // frame 3
}

TEST_F(EditorWindow, TheGenericValueButtonTakesATypedValueAfterARightClick) {
  RightClick(560, 40);
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(521, 21), {255, 255, 255}); }));  // the field over the button
  Key(XK_7);
  Key(XK_5);
  Key(XK_KP_Enter);
  EXPECT_TRUE(Says("param 1 75", kReplyMs));
}

TEST_F(EditorWindow, ATooltipShowsAfterThePointerRestsAndAClickHidesIt) {
  MoveTo(30, 30);
  MoveTo(50, 40);  // over the switch, whose tooltip is set; 90 ticks at 60 per second
  ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
  // The tag's top-left lies 23 pixels below the pointer.
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  int tagX = -1, tagY = -1;
  XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, children[i], &a) && a.override_redirect && a.map_state == IsViewable) {
      tagX = a.x;
      tagY = a.y;
    }
  }
  if (children) XFree(children);
  int rx, ry;
  RootPos(50, 40, &rx, &ry);
  EXPECT_EQ(tagX, rx);
  EXPECT_EQ(tagY, ry + 23);
  Click(50, 40);
  EXPECT_TRUE(WaitFor([&] { return MenusOnScreen() == 0; }));
}

TEST_F(EditorWindow, TheWindowFollowsAGuiScaleChange) {
  Click(380, 40);
  EXPECT_TRUE(Says("scale 1308 747", kReplyMs));
  int w = 0, h = 0;
  EXPECT_TRUE(WaitFor([&] {
    WindowSize(&w, &h);
    return w == 1308 && h == 747;
  }));
  PauseBetweenClicks();
  Click(380, 40);
  EXPECT_TRUE(Says("scale 872 498", kReplyMs));
  EXPECT_TRUE(WaitFor([&] {
    WindowSize(&w, &h);
    return w == 872 && h == 498;
  }));
}

TEST_F(EditorWindow, ClosingTheWindowEndsTheProgramCleanly) {
  vorn::test::AskToClose(display_, window_);
  ExpectCleanExit();
}

TEST_F(EditorWindow, AWindowDestroyedFromOutsideEndsTheProgramCleanly) {
  // What a window manager's "close" or another program (xdotool windowclose) may do.
  XDestroyWindow(display_, window_);
  XFlush(display_);
  ExpectCleanExit();
}

// xkill on the window ends the program's connection to the display, whatever the editor is doing
// then: the window closes and the program ends by itself, not through Xlib's exit.
TEST_F(EditorWindow, AKilledConnectionEndsTheProgramCleanlyWhateverIsOpen) {
  enum class Open { kNothing, kMenu, kField };
  for (Open open : {Open::kNothing, Open::kMenu, Open::kField}) {
    SCOPED_TRACE(static_cast<int>(open));
    if (pid_ < 0) Start({});
    if (open == Open::kMenu) {
      Click(260, 40);
      ASSERT_TRUE(WaitFor([&] { return MenusOnScreen() == 1; }));
    }
    if (open == Open::kField) {
      Click(150, 40);
      ASSERT_TRUE(WaitFor([&] { return Is(Pixel(131, 33), {255, 255, 255}); }));
    }
    XKillClient(display_, window_);
    XSync(display_, False);
    ExpectCleanExit();
    buffer_.clear();
    ::close(out_);
    out_ = -1;
  }
}

TEST_F(EditorWindow, TheFieldPastesFromAndCopiesToOtherPrograms) {
  OfferSelection("CLIPBOARD", "1x2.5\nsecond line");
  Click(150, 40);  // the value field opens with "25.0" selected
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(131, 33), {255, 255, 255}); }));
  // The paste replaces the selection; the field's filter drops the letter, the line break ends it.
  Holding(XK_Control_L, XK_v);
  Key(XK_Return);
  EXPECT_TRUE(Says("value 12.5", kReplyMs));

  PauseBetweenClicks();
  Click(150, 40);
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(131, 33), {255, 255, 255}); }));
  Holding(XK_Control_L, XK_c);
  ASSERT_TRUE(EditorOwns("CLIPBOARD"));
  EXPECT_EQ(ReadSelection("CLIPBOARD"), "12.5");
  // Cut, then paste twice: the field holds seven characters, so the second copy is cut short
  // ("12.512."); Backspace takes the second point, which would make the text no number.
  Holding(XK_Control_L, XK_x);
  Holding(XK_Control_L, XK_v);
  Holding(XK_Control_L, XK_v);
  Key(XK_BackSpace);
  Key(XK_Return);
  EXPECT_TRUE(Says("value 12.512", kReplyMs));
}

// A program that offers its selection only as Latin-1 (STRING): the text arrives as the letters
// it holds, not as its raw bytes.
TEST_F(EditorWindow, APasteOfferedOnlyAsLatin1ArrivesAsItsLetters) {
  latin1Only_ = true;
  OfferSelection("CLIPBOARD", "Caf\xE9 cr\xE8me");
  Click(670, 40);  // the free-text field over the whole control
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(621, 21), {255, 255, 255}); }));
  Holding(XK_Control_L, XK_v);
  Key(XK_Return);
  EXPECT_TRUE(Says("text Caf\xC3\xA9 cr\xC3\xA8me", kReplyMs));
}

TEST_F(EditorWindow, TheFieldFollowsTheMouseAndOffersWhatIsSelected) {
  Click(150, 40);  // the field is the 40 x 16 box from (130, 32), "25.0" selected
  ASSERT_TRUE(WaitFor([&] { return Is(Pixel(131, 33), {255, 255, 255}); }));
  PauseBetweenClicks();
  Click(168, 40);  // past the text: the caret goes to its end
  Key(XK_5);
  Holding(XK_Shift_L, XK_Home);
  ASSERT_TRUE(EditorOwns("PRIMARY"));
  EXPECT_EQ(ReadSelection("PRIMARY"), "25.05");

  // Another program selects something; a drag over the field's text selects it again.
  OfferSelection("PRIMARY", "7");
  MoveTo(131, 40);
  Press(1, true);
  MoveTo(150, 40);
  MoveTo(168, 40);
  Press(1, false);
  ASSERT_TRUE(EditorOwns("PRIMARY"));
  EXPECT_EQ(ReadSelection("PRIMARY"), "25.05");

  // The middle button pastes the other program's selection where it clicks.
  OfferSelection("PRIMARY", "7");
  PauseBetweenClicks();
  MoveTo(168, 40);
  Press(2, true);
  Press(2, false);
  Key(XK_Return);
  EXPECT_TRUE(Says("value 25.057", kReplyMs));
}

TEST_F(EditorWindow, AFileDroppedFromAFileManagerReachesTheControl) {
  // A stand-in file manager: it owns the drag selection and speaks XDND to the editor's window.
  const Window root = DefaultRootWindow(display_);
  const Window source = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
  XSetSelectionOwner(display_, atom("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display_, window_, False, NoEventMask, &e);
    XFlush(display_);
  };
  auto await = [&](int type, XEvent* out) {
    return WaitFor([&] {
      while (XPending(display_) > 0) {
        XNextEvent(display_, out);
        if (out->type == type && out->xany.window == source) return true;
      }
      return false;
    });
  };
  int rx, ry;
  RootPos(50, 40, &rx, &ry);
  send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  send("XdndPosition", 0, (static_cast<long>(rx) << 16) | ry, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
  XEvent e;
  ASSERT_TRUE(await(ClientMessage, &e));
  EXPECT_EQ(e.xclient.message_type, atom("XdndStatus"));
  EXPECT_EQ(e.xclient.data.l[1] & 1, 1);
  send("XdndDrop", 0, CurrentTime, 0, 0);
  ASSERT_TRUE(await(SelectionRequest, &e));
  const std::string list = "file:///tmp/a%20b%3B%24(x).wav\r\nfile:///tmp/second.wav\r\n";
  XChangeProperty(display_, e.xselectionrequest.requestor, e.xselectionrequest.property, e.xselectionrequest.target,
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
                  static_cast<int>(list.size()));
  XEvent notify{};
  notify.xselection.type = SelectionNotify;
  notify.xselection.requestor = e.xselectionrequest.requestor;
  notify.xselection.selection = e.xselectionrequest.selection;
  notify.xselection.target = e.xselectionrequest.target;
  notify.xselection.property = e.xselectionrequest.property;
  notify.xselection.time = e.xselectionrequest.time;
  XSendEvent(display_, e.xselectionrequest.requestor, False, NoEventMask, &notify);
  XFlush(display_);
  EXPECT_TRUE(Says("drop /tmp/a b;$(x).wav", kReplyMs));
  ASSERT_TRUE(await(ClientMessage, &e));
  EXPECT_EQ(e.xclient.message_type, atom("XdndFinished"));
  EXPECT_EQ(e.xclient.data.l[1] & 1, 1);
  XDestroyWindow(display_, source);
}

// The message box of our own, for desktops without a dialog tool: a real click on its second
// button answers 1, and cancelling its owner ends it without a button.
class OwnMessageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    std::string pattern = vorn::test::TempPattern("vorn-nopath-XXXXXX");
    emptyDir_ = ::mkdtemp(pattern.data());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", emptyDir_.c_str(), 1);  // no zenity, no kdialog
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::rmdir(emptyDir_.c_str());
    if (display_) XCloseDisplay(display_);
  }
  // The top-level window titled title, or 0.
  Window FindWindow(const char* title) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::string(name) == title && XGetWindowAttributes(display_, children[i], &a) &&
            a.map_state == IsViewable) {
          found = children[i];
        }
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  // FindWindow until the window shows, for at most twenty seconds.
  Window WaitForWindow(const char* title) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    Window found = 0;
    while (!(found = FindWindow(title)) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return found;
  }
  Display* display_ = nullptr;
  std::string emptyDir_, oldPath_;
};

TEST_F(OwnMessageBox, ARealClickOnTheSecondButtonAnswersIt) {
  DesktopServices services;
  int owner = 0;
  std::atomic<int> answer{-5};
  std::thread asker([&] {
    answer = services.MessageBoxFor(&owner, "Overwrite the preset?", "VORNMono box", {"Yes", "No", "Cancel"});
  });
  Window box = 0;
  int buttonsX = 0, buttonsY = 0;
  // Up and drawn: the default button's blue inner frame shows. Three 90 x 26 buttons 8 apart,
  // right-aligned 16 pixels in from the bottom-right corner.
  const auto end = Clock::now() + std::chrono::seconds(20);
  bool drawn = false;
  while (!drawn && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    box = FindWindow("VORNMono box");
    XWindowAttributes a;
    if (!box || !XGetWindowAttributes(display_, box, &a)) continue;
    buttonsX = a.width - 16 - (3 * 90 + 2 * 8);
    buttonsY = a.height - 16 - 26;
    XImage* image = XGetImage(display_, box, buttonsX + 1, buttonsY + 1, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      drawn = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x3875D7;
      XDestroyImage(image);
    }
  }
  EXPECT_TRUE(drawn) << "the box never showed";
  if (drawn) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(display_, box, DefaultRootWindow(display_), buttonsX + 98 + 45, buttonsY + 13, &rx,
                          &ry, &child);
    XTestFakeMotionEvent(display_, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  } else {
    services.CancelMessageBoxes(&owner);  // the asker ends before the test does
  }
  asker.join();
  EXPECT_EQ(answer.load(), drawn ? 1 : -1);
}

TEST_F(OwnMessageBox, AKilledConnectionEndsItWithoutAButton) {
  DesktopServices services;
  int owner = 0;
  std::atomic<int> answer{-5};
  std::thread asker([&] { answer = services.MessageBoxFor(&owner, "Analysis done", "VORNMono box 3", {"OK"}); });
  const Window box = WaitForWindow("VORNMono box 3");
  EXPECT_NE(box, 0u);
  if (box) {
    XKillClient(display_, box);
    XSync(display_, False);
  } else {
    services.CancelMessageBoxes(&owner);
  }
  asker.join();
  EXPECT_EQ(answer.load(), -1);
}

TEST_F(OwnMessageBox, CancellingTheOwnerEndsIt) {
  DesktopServices services;
  int owner = 0;
  std::atomic<int> answer{-5};
  std::thread asker([&] { answer = services.MessageBoxFor(&owner, "Analysis done", "VORNMono box 2", {"OK"}); });
  EXPECT_NE(WaitForWindow("VORNMono box 2"), 0u);
  services.CancelMessageBoxes(&owner);
  asker.join();
  EXPECT_EQ(answer.load(), -1);
}

// An editor's connection as the registry sees it (its descriptor), whose other end, the server's,
// the test ends as a server that goes does.
class StandInConnection {
 public:
  StandInConnection() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) fd = ends[0], server_ = ends[1];
  }
  ~StandInConnection() {
    End();
    if (fd >= 0) ::close(fd);
  }
  StandInConnection(const StandInConnection&) = delete;
  StandInConnection& operator=(const StandInConnection&) = delete;
  void End() {
    if (server_ >= 0) ::close(server_);
    server_ = -1;
  }
  int fd = -1;

 private:
  int server_ = -1;
};

// An editor's window asked to close while a wait for a person was up (the host passes the request
// on to everyone who watches the window), destroyed while nobody waited, or lost with a display
// that a new wait cannot open (its server gone: here a display nobody serves, the window's own
// connection ended): the editor is going, and a wait its thread begins afterwards (the next way of
// asking, an error box) ends at once, unanswered, with nothing shown: no dialog program (the
// stand-in zenity would answer at once) and none of our boxes, for each way of asking. The
// window's end goes with its registration.
TEST_F(OwnMessageBox, NoWaitForAPersonStartsOnceAnEditorsWindowWasClosedOrWent) {
  const std::string zenity = emptyDir_ + "/zenity", starts = emptyDir_ + "/starts";
  std::ofstream(zenity)
      << "#!/bin/sh\necho \"$*\" >> '" << starts
      << "'\ncase \"$*\" in *--color-selection*) echo 'rgb(1,2,3)' ;; *) echo /chosen ;; esac\n";
  ASSERT_EQ(::chmod(zenity.c_str(), 0755), 0);
  const auto started = [&] {
    std::ifstream in(starts);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  DesktopServices services;
  std::atomic<bool> cancel{false};
  const struct {
    const char* name;
    std::function<bool()> answered;
  } askers[] = {
      {"a message box", [&] { return services.MessageBox("Saved.", "VORNMono late", {"OK"}) != -1; }},
      {"the file dialog",
       [&] {
         std::string chosen;
         return services.FileDialog(false, "/tmp", "", {"vrx"}, &chosen);
       }},
      {"the colour picker",
       [&] {
         uint16_t rgb[3] = {0, 0, 0};
         return services.PickColor(rgb);
       }},
      {"our own box", [&] { return X11MessageBox("Saved.", "VORNMono late", {"OK"}, &cancel) != -1; }},
  };
  enum class End { kClosed, kDestroyed, kDisplayGone };
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  for (const End end : {End::kClosed, End::kDestroyed, End::kDisplayGone}) {
    const bool destroyed = end == End::kDestroyed;
    for (const auto& asker : askers) {
      SCOPED_TRACE(std::string(asker.name) + (destroyed               ? ", the window destroyed"
                                              : end == End::kClosed ? ", the window closed"
                                                                    : ", the display gone"));
      const Window editor =
          XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
      XSync(display_, False);
      StandInConnection ended;
      ended.End();
      RegisterX11EditorWindow(editor, end == End::kDisplayGone ? ended.fd : ConnectionNumber(display_));
      if (destroyed) {
        XDestroyWindow(display_, editor);
        XSync(display_, False);
      } else if (end == End::kDisplayGone) {
        ::setenv("DISPLAY", ":65000", 1);
      } else {
        std::atomic<int> first{-5};
        std::atomic<bool> firstCancel{false};
        std::thread waits(
            [&] { first = X11MessageBox("Analysis done", "VORNMono first", {"OK"}, &firstCancel); });
        EXPECT_NE(WaitForWindow("VORNMono first"), 0u) << "the first box never showed";
        vorn::test::AskToClose(display_, editor, StructureNotifyMask);
        const auto until = Clock::now() + std::chrono::milliseconds(kReplyMs);
        while (first == -5 && Clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(first.load(), -1) << "the close did not end the first box";
        firstCancel = true;
        waits.join();
      }

      ::unlink(starts.c_str());
      cancel = false;
      std::atomic<bool> done{false}, answered{false};
      std::thread late([&] {
        answered = asker.answered();
        done = true;
      });
      const auto until = Clock::now() + std::chrono::milliseconds(kReplyMs);
      while (!done && Clock::now() < until && !FindWindow("VORNMono late"))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(done) << "the wait did not end at once";
      EXPECT_EQ(FindWindow("VORNMono late"), 0u) << "our box showed";
      cancel = true;  // ends our box, should it have shown
      late.join();
      ::setenv("DISPLAY", display.c_str(), 1);
      EXPECT_FALSE(answered);
      EXPECT_EQ(started(), "") << "a dialog program started";

      UnregisterX11EditorWindow(editor);
      if (!destroyed) XDestroyWindow(display_, editor);
      XSync(display_, False);
    }
  }
  // With the window unregistered (its view closed), a box is asked again.
  EXPECT_EQ(services.MessageBox("Saved.", "VORNMono late", {"OK"}), 0);
  EXPECT_NE(started(), "");
  ::unlink(starts.c_str());
  ::unlink(zenity.c_str());
}

// A display that a wait cannot open while the editor's window stands and its own connection is
// there (the server takes no one more; here a display nobody serves, beside a connection that
// stands) is no loss of the editor's: the user's action is not dropped. Each way of asking still
// starts its dialog program (a stand-in zenity that answers at once); with none installed, our own
// box, which cannot be shown either, says so on standard error, and why; a dialog program that waits
// ends unanswered once the window's connection ends (the server gone), and nothing starts after it.
TEST_F(OwnMessageBox, ADisplayThatTakesNoOneMoreStillAsksUntilTheEditorsConnectionEnds) {
  const std::string zenity = emptyDir_ + "/zenity", record = emptyDir_ + "/starts";
  const auto started = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto startCount = [&] {
    const std::string all = started();
    return std::count(all.begin(), all.end(), '\n');
  };
  const auto standIn = [&](const std::string& then) {
    std::ofstream(zenity) << "#!/bin/sh\necho \"$*\" >> '" << record << "'\n" << then << "\n";
    return ::chmod(zenity.c_str(), 0755) == 0;
  };
  ASSERT_TRUE(standIn("case \"$*\" in *--color-selection*) echo 'rgb(1,2,3)' ;; *) echo /chosen ;; esac"));
  const Window editor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
  XSync(display_, False);
  StandInConnection connection;
  RegisterX11EditorWindow(editor, connection.fd);
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::setenv("DISPLAY", ":65000", 1);
  DesktopServices services;

  EXPECT_EQ(services.MessageBox("Saved.", "VORNMono full", {"OK"}), 0);
  std::string chosen;
  EXPECT_TRUE(services.FileDialog(false, "/tmp", "", {"vrx"}, &chosen));
  EXPECT_EQ(chosen, "/chosen");
  uint16_t rgb[3] = {0, 0, 0};
  EXPECT_TRUE(services.PickColor(rgb));
  EXPECT_EQ(rgb[2], 3 * 257);
  EXPECT_EQ(startCount(), 3) << started();

  ::unlink(zenity.c_str());
  std::atomic<bool> cancel{false};
  EXPECT_EQ(X11MessageBox("Saved.", "VORNMono full", {"OK"}, &cancel), kX11MessageBoxNotShown);
  testing::internal::CaptureStderr();
  EXPECT_EQ(services.MessageBox("Saved.", "VORNMono full", {"OK"}), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "VORNMono full: Saved. (not shown: a new connection to the X display failed; answered with no "
            "button)\n");

  ::unlink(record.c_str());
  ASSERT_TRUE(
      standIn("while kill -0 " + std::to_string(::getpid()) + " 2>/dev/null; do /bin/sleep 0.1; done"));
  std::atomic<int> answer{-5};
  std::thread waits([&] {
    answer = services.MessageBox("Replace?", "VORNMono full", {"Yes", "No"});
    // The next way of asking, after the display went: nothing starts.
    if (services.MessageBox("Saved.", "VORNMono full", {"OK"}) != -1) answer = -6;
  });
  const auto until = Clock::now() + std::chrono::milliseconds(kReplyMs);
  while (started().empty() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(started(), "") << "the dialog program did not start";
  connection.End();
  waits.join();  // the connection's end stops the program (or the test's end does)
  EXPECT_EQ(answer.load(), -1);
  EXPECT_EQ(startCount(), 1) << started();

  ::setenv("DISPLAY", display.c_str(), 1);
  UnregisterX11EditorWindow(editor);
  XDestroyWindow(display_, editor);
  XSync(display_, False);
  ::unlink(record.c_str());
  ::unlink(zenity.c_str());
}

// A dialog program stopped because an editor's window was asked to close may still end as if it
// had been answered: a wrapper that exits 0 on SIGTERM, after printing a path. That answer is the
// program's, not the person's: the question is answered with no button, the file dialog chooses
// nothing; zenity's and kdialog's alike (each alone on PATH).
TEST_F(OwnMessageBox, WhatAStoppedDialogProgramAnswersIsDropped) {
  const std::string up = emptyDir_ + "/up";
  DesktopServices services;
  std::string chosen;
  const auto question = [&] {
    return services.MessageBox("a.cth", "Import custom threshold?", {"Yes", "No"}) != -1;
  };
  const auto fileDialog = [&] { return services.FileDialog(false, "/tmp", "", {"cth"}, &chosen); };
  const struct {
    const char* name;
    const char* program;
    std::function<bool()> answered;
  } askers[] = {
      {"a question", "zenity", question},
      {"the file dialog", "zenity", fileDialog},
      {"a question", "kdialog", question},
      {"the file dialog", "kdialog", fileDialog},
  };
  for (const auto& asker : askers) {
    SCOPED_TRACE(std::string(asker.name) + ", " + asker.program);
    const std::string tool = emptyDir_ + "/" + asker.program;
    std::ofstream(tool) << "#!/bin/sh\ntrap 'echo /chosen.cth; exit 0' TERM\n: > '" << up
                        << "'\nwhile kill -0 " << ::getpid() << " 2>/dev/null; do /bin/sleep 0.1; done\n";
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    const Window editor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
    XSync(display_, False);
    RegisterX11EditorWindow(editor, ConnectionNumber(display_));
    std::atomic<bool> done{false}, answered{false};
    std::thread waits([&] {
      answered = asker.answered();
      done = true;
    });
    struct stat st;
    const auto until = Clock::now() + std::chrono::milliseconds(kReplyMs);
    while (::stat(up.c_str(), &st) != 0 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(::stat(up.c_str(), &st), 0) << "the dialog program did not start";
    vorn::test::AskToClose(display_, editor, StructureNotifyMask);
    waits.join();  // the close ends the program (or the test's end does)
    EXPECT_FALSE(answered);
    ::unlink(up.c_str());
    ::unlink(tool.c_str());
    UnregisterX11EditorWindow(editor);
    XDestroyWindow(display_, editor);
    XSync(display_, False);
  }
  EXPECT_EQ(chosen, "");
}

// The host's case: the editor inside another program's window.
class EmbeddedEditorWindow : public EditorWindow {
 protected:
  EmbeddedEditorWindow() { embedded_ = true; }
  // A host window of 1000 x 600 that takes keys and presses, with the editor started inside it.
  Window StartInHost() {
    const int screen = DefaultScreen(display_);
    const Window host = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, 1000, 600, 0,
                                            BlackPixel(display_, screen), WhitePixel(display_, screen));
    XSelectInput(display_, host, KeyPressMask | ButtonPressMask);
    XMapWindow(display_, host);
    XSync(display_, False);
    Start({"--parent", std::to_string(host)});
    return host;
  }
  // The keys and presses that reached the host's window so far, as "key <name>" and
  // "press <button>[ control] at <x>,<y>".
  void HostInput(Window host, std::vector<std::string>* got) {
    XEvent e;
    while (XCheckWindowEvent(display_, host, KeyPressMask | ButtonPressMask, &e)) {
      if (e.type == KeyPress) {
        const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
        got->push_back(std::string("key ") + (name ? name : "?"));
      } else {
        got->push_back("press " + std::to_string(e.xbutton.button) +
                       ((e.xbutton.state & ControlMask) ? " control" : "") + " at " +
                       std::to_string(e.xbutton.x) + "," + std::to_string(e.xbutton.y));
      }
    }
  }
  Window Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
};

TEST_F(EmbeddedEditorWindow, KeysAndClicksTheEditorDoesNotUseGoOnToTheHost) {
  const Window host = StartInHost();
  Click(50, 40);  // a click in the editor leaves the keyboard where it was
  ASSERT_TRUE(Says("switch 1", kReplyMs));
  // Over the switch, which takes every key code: a letter is the editor's; Escape has no key code.
  MoveTo(50, 40);
  Key(XK_a);
  EXPECT_TRUE(Says("key 15", kReplyMs));
  Key(XK_Escape);
  // Over the background, which takes no key; typed while the editor is busy, so the key waits in
  // its queue between two motions and must still land where the pointer was when it was typed.
  ::kill(pid_, SIGSTOP);
  MoveTo(700, 300);
  Key(XK_b);
  MoveTo(50, 40);
  XSync(display_, False);
  ::kill(pid_, SIGCONT);
  // The automation click on the switch's parameter is the host's; the switch is left alone.
  HoldingDo(XK_Control_L, [&] {
    Press(3, true);
    Press(3, false);
  });
  const std::vector<std::string> expected = {"key Escape", "key b", "key Control_L",
                                             "press 3 control at 50,40"};
  std::vector<std::string> got;
  WaitFor([&] {
    HostInput(host, &got);
    return got.size() >= expected.size();
  });
  EXPECT_EQ(got, expected);
  Key(XK_c);
  EXPECT_EQ(ReadLine(kReplyMs), "key 17");  // not "switch 0"
}

TEST_F(EmbeddedEditorWindow, TheTextFieldHoldsTheKeyboardOnlyWhileItIsOpen) {
  const Window host = StartInHost();
  const Window before = Focus();
  Click(150, 40);
  EXPECT_TRUE(WaitFor([&] { return Focus() == window_; }));
  MoveTo(950, 550);  // out of the editor, over the host: the keys still go to the field
  Key(XK_4);
  Key(XK_2);
  Key(XK_Return);
  EXPECT_TRUE(Says("value 42", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Focus() == before; }));
  MoveTo(700, 300);
  Key(XK_Escape);
  std::vector<std::string> got;
  WaitFor([&] {
    HostInput(host, &got);
    return !got.empty();
  });
  EXPECT_EQ(got, std::vector<std::string>{"key Escape"});
}

TEST_F(EmbeddedEditorWindow, OpensInsideAHostWindowAndTakesClicks) {
  const Window host = StartInHost();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(display_, window_, &root, &parent, &children, &n);
  if (children) XFree(children);
  EXPECT_EQ(parent, host);
  EXPECT_TRUE(Is(Pixel(871, 497), {0, 0, 255}));
  Click(50, 40);
  EXPECT_TRUE(Says("switch 1", kReplyMs));
  EXPECT_TRUE(WaitFor([&] { return Is(Pixel(50, 40), {0, 200, 0}); }));
  // The host closes its window: the editor's window goes with it and the program ends.
  XDestroyWindow(display_, host);
  XSync(display_, False);
  ExpectCleanExit();
}

// The tool inside a copy of itself (`--parent` the outer one's window): closing the outer window,
// or the outer copy killed, ends the inner one too.
TEST_F(EmbeddedEditorWindow, TheCopyEmbeddedInAnotherEndsWhenTheOuterWindowGoes) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the outer copy killed" : "the outer window closed");
    Start({});
    const pid_t outer = pid_;
    const Window outerWindow = window_;
    ::close(out_);
    out_ = -1;
    buffer_.clear();
    pid_ = -1;
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", outerWindow);
    Start({"--parent", id});
    if (killed) {
      ::kill(outer, SIGKILL);
    } else {
      vorn::test::AskToClose(display_, outerWindow);
    }
    int status = 0;
    EXPECT_TRUE(WaitFor([&] { return ::waitpid(outer, &status, WNOHANG) == outer; }, kReplyMs));
    ExpectCleanExit();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    ::kill(outer, SIGKILL);
    ::waitpid(outer, nullptr, WNOHANG);
    ::close(out_);
    out_ = -1;
    buffer_.clear();
  }
}

TEST_F(EmbeddedEditorWindow, ABadParentWindowFailsTheOpen) {
  const char* tool = std::getenv("VORN_EDITOR_WINDOW");
  ASSERT_NE(tool, nullptr);
  const pid_t pid = vorn::test::StartTiedProgram({tool, "--parent", "0x7fffff0"});
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // refused, not killed by an X error
}

// The process's X error handler belongs to the host: while an editor window is open, errors on the
// window's own connection are absorbed; once the last one has closed, the host's handler is back.
int HostErrorHandler(Display*, XErrorEvent*) {
  return 0;
}

TEST(X11ViewErrors, TheHostsErrorHandlerIsBackOnceTheLastWindowCloses) {
  const auto before = XSetErrorHandler(HostErrorHandler);
  {
    X11View first(nullptr, 100, 50, 60, 0, 0, 0);
    X11View second(nullptr, 100, 50, 60, 0, 0, 0);
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
  }
  EXPECT_EQ(XSetErrorHandler(before), &HostErrorHandler);
}

}  // namespace
