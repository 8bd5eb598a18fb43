#pragma once
// A plain message box of our own on the X display, for desktops without a dialog tool. It opens a
// display connection of its own, so any thread may call it; it blocks only its caller.

#include <atomic>
#include <string>
#include <vector>

constexpr int kX11MessageBoxUnavailable = -2;
constexpr int kX11MessageBoxNotShown = -3;

// Returns the index of the button pressed, -1 when the window was closed without one, cancel
// became true, an editor's window was asked to close or went (below; also before the call: then no
// box shows) or the display was lost (also a display that cannot be opened while an editor's window
// is registered and its connection has ended: its server has gone), kX11MessageBoxNotShown when the
// display cannot be opened while an editor's connection to it stands (the server is there but takes
// no one more: it serves as many clients as it allows), or kX11MessageBoxUnavailable when there is
// no display.
int X11MessageBox(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  const std::atomic<bool>* cancel = nullptr);

// The editor windows of this process (each X11View's while it exists). A box or a dialog program
// shown on the thread that runs an editor holds that thread, and with it the host's when the editor
// is a guest in the host's window: neither the editor nor the host can read the window's news
// meanwhile. The host can only pass a close request on to the editor's window, sent to those that
// watch the window's structure. Every wait of ours for a person (our box, a dialog program) watches
// these windows on a connection of its own and ends unanswered when one is asked to close or is
// destroyed while it is still registered (the host's window or the editor's connection gone), or
// when that connection is lost; a view that closes itself unregisters its window first. A wait
// that cannot open the display while an editor's window is registered asks the window's own
// connection (given with it) whether the display has gone: where that connection has ended too
// (within a short grace, for a server that is ending), the server has ended, and with it the
// editor's window: the wait does not start at all. Where it stands, the server is there but takes
// no one more; the wait goes on without a connection of its own, and ends when that connection
// ends, or when a close request for the window or its destruction reaches that connection: a wait
// on the thread that registered the window (the editor's thread, which it holds) looks through
// what has come there, taking nothing away, so that the editor still reads it all itself.
//
// A window asked to close or destroyed is over for good: the editor is going, and whoever waits
// for an answer from its thread is left alone with nobody to read it. So once any wait has seen
// it, and for a wait that starts only afterwards (the next way of asking, an error box), no box or
// dialog program of ours starts any more, until the window is unregistered. A close request is
// seen once by the waits that watch at that moment, and a window destroyed earlier sends no news to
// a wait that starts later: the registry keeps what was seen, and a new wait checks that each
// window still stands.
// connection: the descriptor of the window's own connection to the display; it is only polled for
// its end, and must stay open until the window is unregistered.
void RegisterX11EditorWindow(unsigned long window, int connection);
struct _XDisplay;
// The window with its own connection itself and that connection's lost flag (both kept until the
// window is unregistered), registered on the thread that uses the connection.
void RegisterX11EditorWindow(unsigned long window, _XDisplay* display, const bool* lost);
void UnregisterX11EditorWindow(unsigned long window);
// Whether a registered editor window has been asked to close or has gone (seen by a wait).
bool X11EditorWindowEnded();

union _XEvent;

// Asks for the news of every editor window on the connection; false when one of them has already
// ended (above) or no longer stands. *lost is the connection's lost flag: a lost connection tells
// nothing about the windows.
bool WatchX11EditorWindows(_XDisplay* display, const bool* lost);
// Whether an event on such a connection ends a wait for a person: a close request (deleteAtom is
// WM_DELETE_WINDOW on it; the request may also be for the waiting box's own window), or an editor
// window destroyed. One for an editor window is kept in the registry.
bool EndsX11WaitForAnswer(const _XEvent& event, unsigned long deleteAtom);

// The watch above on a connection of its own, for a wait that has no window of its own (a dialog
// program). Without a display it has ended at once where the display has gone (above), and
// otherwise ends only on what other waits saw, on an editor's connection ending, and on a close
// request or destruction that reached the connection of an editor window registered on its thread.
class X11EditorWindowWatch {
 public:
  X11EditorWindowWatch();
  ~X11EditorWindowWatch();
  X11EditorWindowWatch(const X11EditorWindowWatch&) = delete;
  X11EditorWindowWatch& operator=(const X11EditorWindowWatch&) = delete;
  // Reads what has come, without waiting: true once the wait is to end.
  bool Ended();

 private:
  _XDisplay* mDisplay = nullptr;
  bool mLost = false;
  bool mEnded = false;
  unsigned long mDeleteAtom = 0;
};
