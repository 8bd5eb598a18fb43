#pragma once
// A plain message box of our own on the X display, for desktops without a dialog tool. It opens a
// display connection of its own, so any thread may call it; it blocks only its caller.

#include <atomic>
#include <string>
#include <vector>

constexpr int kX11MessageBoxUnavailable = -2;

// Returns the index of the button pressed, -1 when the window was closed without one, cancel
// became true, an editor's window was asked to close or went (below) or the display was lost, or
// kX11MessageBoxUnavailable when there is no display.
int X11MessageBox(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  const std::atomic<bool>* cancel = nullptr);

// The editor windows of this process (each X11View's while it exists). A box or a dialog program
// shown on the thread that runs an editor holds that thread, and with it the host's when the editor
// is a guest in the host's window: neither the editor nor the host can read the window's news
// meanwhile. The host can only pass a close request on to the editor's window, sent to those that
// watch the window's structure. Every wait of ours for a person (our box, a dialog program) watches
// these windows on a connection of its own and ends unanswered when one is asked to close or is
// destroyed while it is still registered (the host's window or the editor's connection gone), or
// when that connection is lost; a view that closes itself unregisters its window first.
void RegisterX11EditorWindow(unsigned long window);
void UnregisterX11EditorWindow(unsigned long window);

union _XEvent;
struct _XDisplay;

// Asks for the news of every editor window on the connection.
void WatchX11EditorWindows(_XDisplay* display);
// Whether an event on such a connection ends a wait for a person: a close request (deleteAtom is
// WM_DELETE_WINDOW on it; the request may also be for the waiting box's own window), or an editor
// window destroyed.
bool EndsX11WaitForAnswer(const _XEvent& event, unsigned long deleteAtom);

// The watch above on a connection of its own, for a wait that has no window of its own (a dialog
// program). Without a display it never ends anything.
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
