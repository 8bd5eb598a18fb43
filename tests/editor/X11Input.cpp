#include "X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include "support/X11CloseRequest.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The end of the step this thread acts in; none outside a step.
thread_local Clock::time_point tStepEnd = Clock::time_point::max();

}  // namespace

StepDeadline::StepDeadline(Clock::time_point end) : previous_(tStepEnd) { tStepEnd = std::min(tStepEnd, end); }

StepDeadline::~StepDeadline() { tStepEnd = previous_; }

Clock::time_point WaitEnd(double seconds) {
  const auto own = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  return std::min(own, tStepEnd);
}

namespace {

bool PointerAtRoot(Display* display, int rx, int ry, unsigned button) {
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  if (button != 0) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XFlush(display);
  return true;
}

bool ClickAtRoot(Display* display, int rx, int ry) { return PointerAtRoot(display, rx, ry, 1); }

// The pointer at (x, y) of window, clicking `button` there unless it is 0.
bool PointerInWindow(unsigned long window, int x, int y, unsigned button) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  const bool ok = PointerAtRoot(display, rx, ry, button);
  XCloseDisplay(display);
  return ok;
}

}  // namespace

bool ClickInWindow(unsigned long window, int x, int y, unsigned button) {
  return PointerInWindow(window, x, y, button);
}

bool MoveInWindow(unsigned long window, int x, int y) { return PointerInWindow(window, x, y, 0); }

namespace {

// A window point on the root, with XTest there; false without either.
bool RootPointWithXTest(Display* display, unsigned long window, int x, int y, int* rx, int* ry) {
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, rx, ry, &child);
  return true;
}

// The button pressed at (x, y) inside window, then `rest` (the moves and the release, given the
// pressed point on the root) on the same connection. False when the display or XTest is missing.
template <typename Rest>
bool PressInWindowThen(unsigned long window, int x, int y, unsigned button, Rest rest) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int rx = 0, ry = 0;
  const bool ok = RootPointWithXTest(display, window, x, y, &rx, &ry);
  if (ok) {
    XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    rest(display, rx, ry);
  }
  XCloseDisplay(display);  // flushes
  return ok;
}

}  // namespace

bool ClickInWindowHeld(unsigned long window, int x, int y, unsigned button, int holdMs) {
  return PressInWindowThen(window, x, y, button, [&](Display* display, int, int) {
    XTestFakeButtonEvent(display, button, False, static_cast<unsigned long>(holdMs));
  });
}

bool DoubleClickInWindow(unsigned long window, int x, int y, unsigned button, int holdMs, int gapMs, int dx,
                         int dy, int secondHoldMs) {
  return ClicksInWindow(window, x, y, button, holdMs, {{gapMs, dx, dy, secondHoldMs < 0 ? holdMs : secondHoldMs}});
}

bool ClicksInWindow(unsigned long window, int x, int y, unsigned button, int holdMs,
                    const std::vector<FurtherClick>& further) {
  return PressInWindowThen(window, x, y, button, [&](Display* display, int rx, int ry) {
    XTestFakeButtonEvent(display, button, False, static_cast<unsigned long>(holdMs));
    for (const FurtherClick& c : further) {
      XTestFakeMotionEvent(display, -1, rx + c.dx, ry + c.dy, static_cast<unsigned long>(c.gapMs));
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, static_cast<unsigned long>(c.holdMs));
    }
  });
}

bool MoveThenClickOnScreen(int x, int y, int gapMs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event, error, major, minor;
  const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
  if (ok) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, static_cast<unsigned long>(gapMs));
    XTestFakeButtonEvent(display, 1, False, 20);
  }
  XCloseDisplay(display);  // flushes
  return ok;
}

bool DragFromWindowToScreen(unsigned long window, int x, int y, int toX, int toY, unsigned button, int holdMs) {
  return PressInWindowThen(window, x, y, button, [&](Display* display, int rx, int ry) {
    // Through a point between, as a hand goes.
    XTestFakeMotionEvent(display, -1, (rx + toX) / 2, (ry + toY) / 2, 20);
    XTestFakeMotionEvent(display, -1, toX, toY, 20);
    XTestFakeButtonEvent(display, button, False, static_cast<unsigned long>(holdMs));
  });
}

bool MoveWindowTo(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XMoveWindow(display, window, x, y);
  XSync(display, False);
  const auto end = WaitEnd(10);
  bool there = false;
  while (!there && std::chrono::steady_clock::now() < end) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
    there = rx == x && ry == y;
    if (!there) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(display);
  return there;
}

bool PressKeys(std::initializer_list<const char*> keysymNames) {
  std::vector<std::string> names;
  for (const char* name : keysymNames) names.push_back(name);
  return PressKeys(names);
}

bool PressKeys(const std::vector<std::string>& keysymNames) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event, error, major, minor;
  bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
  for (const std::string& name : keysymNames) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!ok || code == 0) {
      ok = false;
      break;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XCloseDisplay(display);  // flushes
  return ok;
}

bool ClickOnScreen(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool ok = ClickAtRoot(display, x, y);
  XCloseDisplay(display);
  return ok;
}

bool MoveOnScreen(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool ok = PointerAtRoot(display, x, y, 0);
  XCloseDisplay(display);
  return ok;
}

bool WheelOnScreen(int x, int y, int notches) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool ok = true;
  for (int i = 0; i < (notches < 0 ? -notches : notches) && ok; ++i) ok = PointerAtRoot(display, x, y, notches > 0 ? 4 : 5);
  XCloseDisplay(display);
  return ok;
}

bool TypeKey(unsigned long keysym) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event, error, major, minor;
  const KeyCode code = XKeysymToKeycode(display, keysym);
  const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && code != 0;
  if (ok) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
  }
  XCloseDisplay(display);
  return ok;
}

namespace {

// A menu window may be destroyed between the listing and the look at it (a submenu closing as the
// keys walk): the error that brings on this connection only means the window is gone.
Display* gListingDisplay = nullptr;
XErrorHandler gHandlerBeforeListing = nullptr;

int IgnoreVanishedWindows(Display* display, XErrorEvent* e) {
  if (display == gListingDisplay) return 0;
  return gHandlerBeforeListing ? gHandlerBeforeListing(display, e) : 0;
}

// Visits the top-level windows bottom to top until `visit` returns false; false without a display.
// A window that goes away meanwhile makes only its own requests fail.
bool ForEachTopWindow(const std::function<bool(Display*, Window)>& visit) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  gListingDisplay = display;
  gHandlerBeforeListing = XSetErrorHandler(IgnoreVanishedWindows);
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n && visit(display, children[i]); ++i) {
  }
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(gHandlerBeforeListing);
  gListingDisplay = nullptr;
  XCloseDisplay(display);
  return true;
}

}  // namespace

namespace {

// A window's attributes, on a connection where the error of a window gone only means it is gone;
// false then.
bool AttributesIfThere(Display* display, Window w, XWindowAttributes* a) {
  gListingDisplay = display;
  gHandlerBeforeListing = XSetErrorHandler(IgnoreVanishedWindows);
  const bool there = XGetWindowAttributes(display, w, a) != 0;
  XSync(display, False);
  XSetErrorHandler(gHandlerBeforeListing);
  gListingDisplay = nullptr;
  return there;
}

}  // namespace

MenuWatch::MenuWatch() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  mDisplay = display;
}

MenuWatch::~MenuWatch() {
  if (mDisplay) XCloseDisplay(static_cast<Display*>(mDisplay));
}

namespace {

// The next event on display that `match` takes, waiting for it until `end`; false then.
bool NextEventUntil(Display* display, std::chrono::steady_clock::time_point end,
                    const std::function<bool(const XEvent&)>& match) {
  while (true) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (match(e)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

bool MenuWatch::WaitForMade(unsigned long* window, ScreenRect* rect, int seconds) {
  Display* display = static_cast<Display*>(mDisplay);
  if (!display) return false;
  return NextEventUntil(display, WaitEnd(seconds), [&](const XEvent& e) {
                          if (e.type != CreateNotify || !e.xcreatewindow.override_redirect) return false;
                          // Not the tooltip: menus ask for save-under, the tooltip does not. (A window
                          // gone already was a menu that closed at once.)
                          XWindowAttributes a;
                          if (AttributesIfThere(display, e.xcreatewindow.window, &a) && !a.save_under) return false;
                          *window = e.xcreatewindow.window;
                          *rect = ScreenRect{e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width,
                                             e.xcreatewindow.height};
                          return true;
                        });
}

bool MenuWatch::WaitForDestroyed(unsigned long window, int seconds) {
  Display* display = static_cast<Display*>(mDisplay);
  if (!display) return false;
  return NextEventUntil(display, WaitEnd(seconds),
                        [&](const XEvent& e) { return e.type == DestroyNotify && e.xdestroywindow.window == window; });
}

std::vector<ScreenRect> OpenMenus() {
  std::vector<ScreenRect> menus;
  ForEachTopWindow([&](Display* display, Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, w, &a) && a.override_redirect && a.map_state == IsViewable)
      menus.push_back(ScreenRect{a.x, a.y, a.width, a.height});
    return true;
  });
  return menus;
}

bool FindWindowNamed(const char* title, ScreenRect* rect) {
  bool found = false;
  ForEachTopWindow([&](Display* display, Window w) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(display, w, &name) && name) {
      found = std::string(name) == title && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
      if (found) *rect = ScreenRect{a.x, a.y, a.width, a.height};
      XFree(name);
    }
    return !found;
  });
  return found;
}

bool FindOpenMenu(int* x, int* y, int* w, int* h) {
  const std::vector<ScreenRect> menus = OpenMenus();
  if (menus.empty()) return false;
  *x = menus.back().x, *y = menus.back().y, *w = menus.back().w, *h = menus.back().h;
  return true;
}

bool WaitForOpenMenu(int* x, int* y, int* w, int* h, int seconds) {
  const auto end = WaitEnd(seconds);
  while (!FindOpenMenu(x, y, w, h)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Drawn: the menu window starts black; its top border right of the items takes the menu's
  // background once the menu has been drawn.
  while (ScreenPixel(*x + *w - 4, *y + 1) == 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

long ScreenPixel(int x, int y) {
  const std::vector<long> pixel = ScreenPixels(x, y, 1, 1);
  return pixel.empty() ? -1 : pixel[0];
}

std::vector<long> ScreenPixels(int x, int y, int w, int h) {
  std::vector<long> pixels;
  Display* display = XOpenDisplay(nullptr);
  if (!display || w <= 0 || h <= 0) {
    if (display) XCloseDisplay(display);
    return pixels;
  }
  pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
  // Only the part on the screen can be read (a menu that runs off it is read up to its edges).
  const int screen = DefaultScreen(display);
  const int left = std::max(0, -x), top = std::max(0, -y);
  const int right = std::min(w, DisplayWidth(display, screen) - x);
  const int bottom = std::min(h, DisplayHeight(display, screen) - y);
  if (right > left && bottom > top) {
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), x + left, y + top,
                                  static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), AllPlanes,
                                  ZPixmap)) {
      for (int row = top; row < bottom; ++row) {
        for (int col = left; col < right; ++col) {
          pixels[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] =
              static_cast<long>(XGetPixel(image, col - left, row - top) & 0xFFFFFF);
        }
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return pixels;
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto end = WaitEnd(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int MenusOpen() {
  int menus = 0;
  ForEachTopWindow([&](Display* display, Window w) {
    XWindowAttributes a;
    // Menus ask for save-under, the tooltip does not.
    menus += XGetWindowAttributes(display, w, &a) && a.override_redirect && a.save_under && a.map_state == IsViewable;
    return true;
  });
  return menus;
}

void CloseMenus() {
  // Escape closes the topmost level; a wait per level, so that no Escape reaches the editor once
  // the menus are gone. Past the step's end the waits give up at once: then the Escapes only go
  // faster.
  for (int i = 0, open = MenusOpen(); i < 4 && open > 0; ++i) {
    TypeKey(XK_Escape);
    int now = open;
    WaitFor([&] { return (now = MenusOpen()) < open; });
    open = now;
  }
}

void CloseOtherTopWindows(unsigned long keep) {
  std::vector<Window> others;
  ForEachTopWindow([&](Display* display, Window w) {
    XWindowAttributes a;
    if (w != keep && XGetWindowAttributes(display, w, &a) && !a.override_redirect && a.map_state == IsViewable)
      others.push_back(w);
    return true;
  });
  if (others.empty()) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  // A window that closes meanwhile only makes its own request fail.
  gListingDisplay = display;
  gHandlerBeforeListing = XSetErrorHandler(IgnoreVanishedWindows);
  for (Window w : others) vorn::test::AskToClose(display, w);
  XSync(display, False);
  XSetErrorHandler(gHandlerBeforeListing);
  gListingDisplay = nullptr;
  XCloseDisplay(display);
}
