#pragma once
// While the plug-in holds the host's thread in a loop of its own (a popup menu, a message box of
// its own, until the user answers), the host reads none of its window's events, and a close request
// would wait for the menu's end. A thread of the host's reads the close request meanwhile and passes
// it on to the editor's window inside (WM_DELETE_WINDOW, sent to every connection that watches that
// window's structure: the editor's, and its boxes'), which ends those loops unanswered; the session
// then ends as for any close. It passes the close on again every kHeldMs for as long as the hold
// lasts, for a loop the plug-in begins only afterwards. Only a hold of kHeldMs or more counts: a
// close that comes during an ordinary idle pass is left to the host's thread.
//
// The host's display connection serves one thread at a time: the host's thread holds Lock() except
// while the plug-in runs (InPlugIn), and the watcher reads only then, under the same lock. The
// watcher may be the one to find the connection lost (*displayLost, set by the display's exit
// handler); the host's thread then sees the loss as if it had found it itself.
#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CloseWatcher {
 public:
  static constexpr int kHeldMs = 100;

  CloseWatcher(Display* d, const bool* displayLost, unsigned long window, Atom deleteAtom)
      : mDisplay(d), mDisplayLost(displayLost), mWindow(window), mDelete(deleteAtom), mThread([this] { Run(); }) {}
  ~CloseWatcher();
  CloseWatcher(const CloseWatcher&) = delete;
  CloseWatcher& operator=(const CloseWatcher&) = delete;
  std::mutex& Lock() { return mDisplayMutex; }
  // The host's thread runs the plug-in (not holding Lock()).
  void InPlugIn(bool in) { mEnteredMs = in ? NowMs() : -1; }
  // A close request came while the plug-in held the host's thread, and was passed on.
  bool Closed() const { return mClosed; }

 private:
  static long long NowMs();
  void Run();
  void PassOn();

  Display* mDisplay;
  const bool* mDisplayLost;  // read and written under mDisplayMutex (Xlib sets it)
  Window mWindow;
  Atom mDelete;
  std::mutex mDisplayMutex;
  std::atomic<long long> mEnteredMs{-1};
  std::atomic<bool> mClosed{false};
  std::mutex mStopMutex;
  std::condition_variable mStopped;
  bool mStop = false;
  std::thread mThread;  // last: it starts once the rest is set
};

// The plug-in's windows inside the host's can go at any moment (the plug-in closes one), also
// between the watcher's asking for them and its passing the close on: the BadWindow that answers
// the send is no fault of the host's and must not end it, as Xlib's default handler would. While
// one of these stands, that error on the host's display is let go; every other error goes to the
// handler installed before. One at a time, on the host's thread.
class SendsToGoneWindowsIgnored {
 public:
  explicit SendsToGoneWindowsIgnored(Display* d);
  ~SendsToGoneWindowsIgnored();
  SendsToGoneWindowsIgnored(const SendsToGoneWindowsIgnored&) = delete;
  SendsToGoneWindowsIgnored& operator=(const SendsToGoneWindowsIgnored&) = delete;
};

// Xlib writes on its socket without MSG_NOSIGNAL: a write to a connection whose server has gone
// raises SIGPIPE in the thread that wrote, which (an ending signal while an output is open, else at
// its default action) would end the program before Xlib reports the connection lost. While one of
// these stands (the host's display open), a SIGPIPE that a write of this process raised is let go:
// the write fails with EPIPE, which Xlib takes for a lost connection, and the session ends as for
// any lost window. The automation answers fail the same way on a standard output whose reader has
// gone, as on a closed one. What the program writes of its own inside a ProgramOutputWrite (the
// state) keeps the action that stood before, and so does a SIGPIPE sent from outside (kill).
// Nothing changes for a program started with SIGPIPE ignored. One at a time, made and ended on one
// thread.
class WritesToLostConnectionsLetGo {
 public:
  WritesToLostConnectionsLetGo();
  ~WritesToLostConnectionsLetGo();
  WritesToLostConnectionsLetGo(const WritesToLostConnectionsLetGo&) = delete;
  WritesToLostConnectionsLetGo& operator=(const WritesToLostConnectionsLetGo&) = delete;
};

// The calling thread writes the program's own output (not the X connection's) while this stands.
class ProgramOutputWrite {
 public:
  ProgramOutputWrite();
  ~ProgramOutputWrite();
  ProgramOutputWrite(const ProgramOutputWrite&) = delete;
  ProgramOutputWrite& operator=(const ProgramOutputWrite&) = delete;
};
