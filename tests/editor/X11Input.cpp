#include "X11Input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

bool ClickAtRoot(Display* display, int rx, int ry) {
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace

bool ClickInWindow(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  const bool ok = ClickAtRoot(display, rx, ry);
  XCloseDisplay(display);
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
