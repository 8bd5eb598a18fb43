/*
 * Wraps one Xlib connection and a window of its own, keeping the handle as an untyped pointer that
 * D() casts back. The constructor opens the display and maps the window; every other member except
 * the destructor expects Ok() to be true. Pixel reads fetch a one-pixel image after a sync. Clicks
 * translate window coordinates to the root and send XTest pointer, button and key events. The
 * remaining members list the root's children by title, or destroy or kill another client's window.
 */
#include "x11/TestDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>

namespace {
// Casts the stored handle back to Xlib's type, so the header never needs Xlib's names.
Display* D(void* d) {
  return static_cast<Display*>(d);
}
}  // namespace

TestDisplay::TestDisplay(int width, int height) {
  Display* d = XOpenDisplay(nullptr);
  // With no display, mDisplay stays null: Ok() reports false and the destructor does nothing.
  if (!d) return;
  mDisplay = d;
  // Placed at (40, 40) with no border and background pixel value 0, so anything the editor has not
  // drawn reads as 0.
  mWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(d, mWindow);
  // The sync makes the map request reach the server before the first pixel read or click.
  XSync(d, False);
}

TestDisplay::~TestDisplay() {
  if (!mDisplay) return;
  XDestroyWindow(D(mDisplay), mWindow);
  XCloseDisplay(D(mDisplay));
}

unsigned long TestDisplay::PixelOf(unsigned long window, int x, int y) {
  // Syncing first makes the server handle every request this connection has queued before the
  // image is taken.
  XSync(D(mDisplay), False);
  XImage* image = XGetImage(D(mDisplay), window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Keeps the low 24 bits as 0xRRGGBB. A failed read also returns 0, which cannot be told apart
  // from a black pixel.
  return p & 0xFFFFFF;
}

void TestDisplay::ScreenPosition(unsigned long window, int x, int y, int* screenX, int* screenY) {
  Display* d = D(mDisplay);
  ::Window child;
  // The child window under the point is not needed; only the root coordinates are used.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, screenX, screenY, &child);
}

void TestDisplay::ClickIn(unsigned long window, int x, int y, int button, bool control) {
  Display* d = D(mDisplay);
  int rx = 0, ry = 0;
  ScreenPosition(window, x, y, &rx, &ry);
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  // Screen -1 moves the pointer on the current screen to the translated root position.
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  // Control goes down before the button and up after it, so both button events carry the modifier.
  if (control) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
  if (control) XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  // The sync ensures the server has taken the fake events before the caller reads any result.
  XSync(d, False);
}

unsigned long TestDisplay::FindWindowNamed(const char* title) {
  Display* d = D(mDisplay);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  // Searches only the root's direct children.
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    // Unnamed windows are skipped. Each fetched name is freed whether or not it matches.
    if (XFetchName(d, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0 && XGetWindowAttributes(d, children[i], &a) &&
          a.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void TestDisplay::DestroyWindow(unsigned long window) {
  XDestroyWindow(D(mDisplay), window);
  // The sync makes the destruction take effect before the caller next looks for the window.
  XSync(D(mDisplay), False);
}

void TestDisplay::KillClientOf(unsigned long window) {
  XKillClient(D(mDisplay), window);
  // The sync ensures the other client's connection has been closed before the caller goes on.
  XSync(D(mDisplay), False);
}
