#include "x11/TestDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
Display* D(void* d) {
  return static_cast<Display*>(d);
}
}  // namespace

TestDisplay::TestDisplay(int width, int height) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  mDisplay = d;
  mWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(d, mWindow);
  XSync(d, False);
}

TestDisplay::~TestDisplay() {
  if (!mDisplay) return;
  XDestroyWindow(D(mDisplay), mWindow);
  XCloseDisplay(D(mDisplay));
}

unsigned long TestDisplay::Pixel(int x, int y) {
  XSync(D(mDisplay), False);
  XImage* image = XGetImage(D(mDisplay), mWindow, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p & 0xFFFFFF;
}

void TestDisplay::Click(int x, int y) {
  Display* d = D(mDisplay);
  int rx = 0, ry = 0;
  ::Window child;
  XTranslateCoordinates(d, mWindow, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}
