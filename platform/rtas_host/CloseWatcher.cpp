#include "platform/rtas_host/CloseWatcher.h"

#include <X11/Xproto.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace {

Display* gHostDisplay = nullptr;
XErrorHandler gEarlierHandler = nullptr;

int LetSendsToGoneWindowsGo(Display* d, XErrorEvent* e) {
  if (d == gHostDisplay && e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gEarlierHandler ? gEarlierHandler(d, e) : 0;
}

struct Match {
  Window window;
  Atom deleteAtom;
};

struct sigaction gPipeBefore;  // the action WritesToLostConnectionsLetGo stands over
thread_local bool tProgramOutput = false;

extern "C" void LetWritesToLostConnectionsGo(int sig, siginfo_t* info, void* context) {
  // The kernel raises a write's SIGPIPE in the writer's own name: SI_USER from this process.
  const bool raisedByAWrite = info && info->si_code == SI_USER && info->si_pid == getpid();
  if (raisedByAWrite && !tProgramOutput) return;  // the write fails with EPIPE
  if (gPipeBefore.sa_flags & SA_SIGINFO) {
    gPipeBefore.sa_sigaction(sig, info, context);
  } else if (gPipeBefore.sa_handler != SIG_DFL) {
    gPipeBefore.sa_handler(sig);
  } else {
    // Its default action: raised again, it ends the program once this handler has returned.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
  }
}

Bool IsCloseRequest(Display*, XEvent* e, XPointer arg) {
  const Match* m = reinterpret_cast<const Match*>(arg);
  return e->type == ClientMessage && e->xclient.window == m->window &&
         static_cast<Atom>(e->xclient.data.l[0]) == m->deleteAtom;
}

}  // namespace

SendsToGoneWindowsIgnored::SendsToGoneWindowsIgnored(Display* d) {
  gHostDisplay = d;
  gEarlierHandler = XSetErrorHandler(LetSendsToGoneWindowsGo);
}

SendsToGoneWindowsIgnored::~SendsToGoneWindowsIgnored() {
  // Put back unless a later handler (the plug-in's) stands over ours and passes on to it.
  const XErrorHandler current = XSetErrorHandler(gEarlierHandler);
  if (current != LetSendsToGoneWindowsGo) {
    XSetErrorHandler(current);
    return;
  }
  gHostDisplay = nullptr;
}

CloseWatcher::~CloseWatcher() {
  {
    std::lock_guard<std::mutex> lock(mStopMutex);
    mStop = true;
  }
  mStopped.notify_all();
  mThread.join();
}

long long CloseWatcher::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CloseWatcher::Run() {
  long long passedMs = 0;
  for (std::unique_lock<std::mutex> stop(mStopMutex); !mStop;) {
    mStopped.wait_for(stop, std::chrono::milliseconds(20));
    const long long entered = mEnteredMs;
    if (mStop || entered < 0 || NowMs() - entered < kHeldMs) continue;
    // Passed on, the close goes again every kHeldMs while the plug-in still holds the thread: a
    // wait for a person that the plug-in began after the close went (none was watching then) would
    // not see it otherwise, and the plug-in would not come back.
    if (mClosed && NowMs() - passedMs < kHeldMs) continue;
    std::lock_guard<std::mutex> lock(mDisplayMutex);
    if (*mDisplayLost || mEnteredMs < 0) continue;
    Match match{mWindow, mDelete};
    XEvent e;
    if (mClosed || XCheckIfEvent(mDisplay, &e, IsCloseRequest, reinterpret_cast<XPointer>(&match))) {
      mClosed = true;
      PassOn();
      passedMs = NowMs();
    }
    // Xlib keeps the display locked for the thread that found its connection lost (for the exit
    // handler, which returns here); every other thread's next call would wait for it for ever. The
    // lock goes back, so that the host's thread sees the loss and ends the session as it does when
    // it finds the loss itself.
    if (*mDisplayLost) XUnlockDisplay(mDisplay);
  }
}

void CloseWatcher::PassOn() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(mDisplay, mWindow, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = children[i];
    close.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(mDelete);
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(mDisplay, children[i], False, StructureNotifyMask, &close);
  }
  if (children) XFree(children);
  XFlush(mDisplay);
}

WritesToLostConnectionsLetGo::WritesToLostConnectionsLetGo() {
  struct sigaction ours {};
  ours.sa_sigaction = LetWritesToLostConnectionsGo;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  if (sigaction(SIGPIPE, &ours, &gPipeBefore) != 0) return;
  // Ignored from the start, it stays ignored: every such write fails with EPIPE already.
  if (!(gPipeBefore.sa_flags & SA_SIGINFO) && gPipeBefore.sa_handler == SIG_IGN)
    sigaction(SIGPIPE, &gPipeBefore, nullptr);
}

WritesToLostConnectionsLetGo::~WritesToLostConnectionsLetGo() {
  struct sigaction now {};
  if (sigaction(SIGPIPE, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) &&
      now.sa_sigaction == LetWritesToLostConnectionsGo)
    sigaction(SIGPIPE, &gPipeBefore, nullptr);
}

ProgramOutputWrite::ProgramOutputWrite() { tProgramOutput = true; }

ProgramOutputWrite::~ProgramOutputWrite() { tProgramOutput = false; }
