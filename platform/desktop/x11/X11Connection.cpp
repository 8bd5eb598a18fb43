#include "platform/desktop/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

std::mutex gMutex;
std::set<Display*> gOurDisplays;
int gOpening = 0;  // our displays being opened, on any thread
XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;
bool gInstalled = false;
std::atomic<int> gLastError{0};

// An open of one of our displays, made on a thread of its own, which reports here.
struct Opening {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool lost = false;  // the connection was lost inside XOpenDisplay
  Display* display = nullptr;
};

// The open that this thread makes; null on every other thread.
thread_local Opening* tOpening = nullptr;

void Finish(Opening& opening, Display* d, bool lost) {
  std::lock_guard<std::mutex> lock(opening.mutex);
  opening.display = d;
  opening.lost = lost;
  opening.done = true;
  opening.finished.notify_all();
}

// Xlib can neither free a display it has not finished opening nor go back out of the open (what
// it built then lies in its callers' frames): the thread that opened it stays here, all signals
// blocked, and what it holds with it, for the life of the process.
[[noreturn]] void KeepForGood() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) never.wait(lock);
}

bool IsOurs(Display* d) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gOurDisplays.count(d) != 0;
}

// Inside XOpenDisplay, only the display being opened is used on its thread.
int OnXError(Display* d, XErrorEvent* e) {
  if (tOpening || IsOurs(d)) {
    gLastError = e->error_code;
    return 0;
  }
  return gPreviousErrorHandler ? gPreviousErrorHandler(d, e) : 0;
}

// Xlib calls the display's exit handler after this one returns: for ours that marks it lost. A
// display still being opened has Xlib's own exit handler, which ends the process, and Xlib has
// read it before it calls this one: the only way not to end is not to return (as Xlib's
// documentation of this handler has it). The open is reported lost, its socket closed, and the
// thread that made it goes no further.
int OnXIOError(Display* d) {
  if (Opening* opening = tOpening) {
    ::close(ConnectionNumber(d));
    Finish(*opening, nullptr, true);
    KeepForGood();
  }
  if (IsOurs(d)) return 0;
  return gPreviousIOErrorHandler ? gPreviousIOErrorHandler(d) : 0;
}

void OnConnectionLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// Under gMutex.
void InstallHandlers() {
  if (gInstalled) return;
  gPreviousErrorHandler = XSetErrorHandler(OnXError);
  gPreviousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
  gInstalled = true;
}

// Under gMutex: the earlier handlers go back once none of our displays is open or opening.
void PutBackHandlersWhenUnused() {
  if (!gOurDisplays.empty() || gOpening > 0 || !gInstalled) return;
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

// XOpenDisplay under our handlers, on a thread of its own: null with *lost true when the connection
// was lost inside it.
Display* OpenOrLose(const char* displayName, bool* lost) {
  const auto opening = std::make_shared<Opening>();
  const std::string name = displayName ? displayName : "";
  std::thread opener([opening, name, named = displayName != nullptr] {
    tOpening = opening.get();
    Display* d = XOpenDisplay(named ? name.c_str() : nullptr);
    tOpening = nullptr;
    Finish(*opening, d, false);
  });
  {
    std::unique_lock<std::mutex> lock(opening->mutex);
    opening->finished.wait(lock, [&] { return opening->done; });
  }
  if (opening->lost) {
    opener.detach();
    *lost = true;
  } else {
    opener.join();
  }
  return opening->display;
}

// Opens a display under our handlers; `ours`: it stays under them, with our exit handler.
Display* OpenUnderOurHandlers(const char* displayName, bool* lost, bool ours) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gOpening;
    InstallHandlers();
  }
  Display* d = OpenOrLose(displayName, lost);
  if (d && ours) XSetIOErrorExitHandler(d, OnConnectionLost, lost);
  std::lock_guard<std::mutex> lock(gMutex);
  --gOpening;
  if (d && ours) {
    gOurDisplays.insert(d);
  } else {
    PutBackHandlersWhenUnused();
  }
  return d;
}

}  // namespace

_XDisplay* OpenOwnX11Display(const char* displayName, bool* lost) {
  return OpenUnderOurHandlers(displayName, lost, true);
}

_XDisplay* OpenX11DisplayForItsOwner(const char* displayName, bool* lost) {
  return OpenUnderOurHandlers(displayName, lost, false);
}

void CloseOwnX11Display(_XDisplay* display) {
  if (!display) return;
  // Closed while still ours: closing waits for the server's last answers, which may carry an
  // error or find the connection lost.
  XCloseDisplay(display);
  std::lock_guard<std::mutex> lock(gMutex);
  gOurDisplays.erase(display);
  PutBackHandlersWhenUnused();
}

int LastX11Error() { return gLastError.load(); }

void ClearX11Error() { gLastError = 0; }
