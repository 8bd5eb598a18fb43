/*
 * Reads a window's pixels back from the X server and compares them with a raster image, each call
 * on a connection of its own that it opens and closes. WindowPixels fetches a rectangle with
 * XGetImage and repacks every pixel into the raster word layout. CountWindowDifferencesIn compares
 * those words with the image's, and CountWindowDifferences does the same from the window's
 * top-left corner. ScreenSize reports the default screen's size.
 */
#include "X11Readback.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

int CountWindowDifferences(unsigned long window, const uint32_t* pixels, int rowSpan, int w, int h) {
  return CountWindowDifferencesIn(window, pixels, rowSpan, 0, 0, w, h);
}

int CountWindowDifferencesIn(unsigned long window, const uint32_t* pixels, int rowSpan, int left, int top, int w,
                             int h) {
  const std::vector<uint32_t> shown = WindowPixels(window, left, top, w, h);
  // An empty read gives -1, so a window that cannot be read is never mistaken for one that matches
  // (0).
  if (shown.empty()) return -1;
  int differences = 0;
  for (int y = 0; y < h; ++y) {
    // rowSpan may be wider than w, so each row starts rowSpan words after the last; the long cast
    // keeps y * rowSpan from overflowing int.
    const uint32_t* row = pixels + static_cast<long>(y) * rowSpan;
    for (int x = 0; x < w; ++x) {
      // Masking off the low byte drops alpha, so only red, green and blue count: 0x204080FF and
      // 0x20408000 are equal here.
      if ((shown[static_cast<size_t>(y) * w + x] & ~0xFFu) != (row[x] & ~0xFFu)) ++differences;
    }
  }
  return differences;
}

std::vector<uint32_t> WindowPixels(unsigned long window, int left, int top, int w, int h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  XSync(display, False);
  XImage* image = XGetImage(display, window, left, top, w, h, AllPlanes, ZPixmap);
  if (!image) {
    XCloseDisplay(display);
    return {};
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // The pixel value is read as 0xRRGGBB and repacked with alpha 255 in the low byte: 0x112233
      // becomes 0x332211FF.
      const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      pixels[static_cast<size_t>(y) * w + x] = 255u | r << 8 | g << 16 | b << 24;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return pixels;
}

bool ScreenSize(int* w, int* h) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  *w = DisplayWidth(display, DefaultScreen(display));
  *h = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  return true;
}
