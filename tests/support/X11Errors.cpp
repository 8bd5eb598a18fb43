// Compiled into every X11 test program (an interface source of vorn_test_x11): see X11Errors.h.
#include "support/X11Errors.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool ...) collide with its names.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> gTaken{0};

int TakeXError(Display* display, XErrorEvent* e) {
  ++gTaken;
  char text[160] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  const bool gone = e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch;
  std::fprintf(stderr, "X error taken: %s (request %d.%d, resource 0x%lx)%s\n", text, e->request_code,
               e->minor_code, e->resourceid, gone ? ": the window went away meanwhile" : "");
  if (!gone) ADD_FAILURE() << "X error " << text << " (request " << int(e->request_code) << ")";
  return 0;
}

// Before main: a window test's first call may already meet a vanished window.
const bool gInstalled = [] {
  XSetErrorHandler(TakeXError);
  return true;
}();

}  // namespace

namespace vorn::test {

int XErrorsTaken() { return gTaken.load(); }

}  // namespace vorn::test
