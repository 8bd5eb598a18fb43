#include "platform/desktop/x11/X11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::mutex gMutex;
std::set<Display*> gOurDisplays;
XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;
bool gInstalled = false;
std::atomic<int> gLastError{0};

bool IsOurs(Display* d) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOurDisplays.count(d) != 0;
}

int OnXError(Display* d, XErrorEvent* e) {
  if (IsOurs(d)) {
    gLastError = e->error_code;
    return 0;
  }
  return gPreviousErrorHandler ? gPreviousErrorHandler(d, e) : 0;
}

// Xlib calls the display's exit handler after this one returns: for ours that marks it lost.
int OnXIOError(Display* d) {
  if (IsOurs(d)) return 0;
  return gPreviousIOErrorHandler ? gPreviousIOErrorHandler(d) : 0;
}

void OnConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

_XDisplay* OpenOwnX11Display(const char* displayName, bool* lost) {
  Display* d = XOpenDisplay(displayName);
  if (!d) return nullptr;
  XSetIOErrorExitHandler(d, OnConnectionLost, lost);
  std::lock_guard<std::mutex> lock(gMutex);
  gOurDisplays.insert(d);
  if (!gInstalled) {
    gPreviousErrorHandler = XSetErrorHandler(OnXError);
    gPreviousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    gInstalled = true;
  }
  return d;
}

void CloseOwnX11Display(_XDisplay* display) {
  if (!display) return;
  // Closed while still ours: closing waits for the server's last answers, which may carry an
  // error or find the connection lost.
  XCloseDisplay(display);
  std::lock_guard<std::mutex> lock(gMutex);
  gOurDisplays.erase(display);
  if (!gOurDisplays.empty() || !gInstalled) return;
  const XErrorHandler error = XSetErrorHandler(gPreviousErrorHandler);
  const XIOErrorHandler io = XSetIOErrorHandler(gPreviousIOErrorHandler);
  if (error != OnXError || io != OnXIOError) {
    // Another handler came after ours and may call ours: all stays.
    XSetErrorHandler(error);
    XSetIOErrorHandler(io);
    return;
  }
  gInstalled = false;
}

int LastX11Error() { return gLastError.load(); }

void ClearX11Error() { gLastError = 0; }
