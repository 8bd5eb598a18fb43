#include "X11Readback.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int CountWindowDifferences(unsigned long window, const uint32_t* pixels, int rowSpan, int w, int h) {
  return CountWindowDifferencesIn(window, pixels, rowSpan, 0, 0, w, h);
}

int CountWindowDifferencesIn(unsigned long window, const uint32_t* pixels, int rowSpan, int left, int top, int w,
                             int h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  XSync(display, False);
  XImage* image = XGetImage(display, window, left, top, w, h, AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(display);
    return -1;
  }
  int differences = 0;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = pixels + static_cast<long>(y) * rowSpan;
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t q = row[x];
      if (((p >> 16) & 255) != ((q >> 8) & 255) || ((p >> 8) & 255) != ((q >> 16) & 255) ||
          (p & 255) != ((q >> 24) & 255))
        ++differences;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return differences;
}

bool ScreenSize(int* w, int* h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  *w = DisplayWidth(display, DefaultScreen(display));
  *h = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  return true;
}
