#include "X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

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

bool PressKeys(std::initializer_list<const char*> keysymNames) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event, error, major, minor;
  bool ok = XTestQueryExtension(display, &event, &error, &major, &minor);
  for (const char* name : keysymNames) {
    const KeySym sym = XStringToKeysym(name);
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

bool FindOpenMenu(int* x, int* y, int* w, int* h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {  // bottom to top: the last one found is the topmost
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.override_redirect && a.map_state == IsViewable) {
      *x = a.x, *y = a.y, *w = a.width, *h = a.height;
      found = true;
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return found;
}

bool WaitForOpenMenu(int* x, int* y, int* w, int* h) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  long rgb = -1;
  if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
    rgb = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}
