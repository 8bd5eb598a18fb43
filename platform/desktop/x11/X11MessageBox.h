#pragma once
// A plain message box of our own on the X display, for desktops without a dialog tool. It opens a
// display connection of its own, so any thread may call it; it blocks only its caller.

#include <atomic>
#include <string>
#include <vector>

constexpr int kX11MessageBoxUnavailable = -2;

// Returns the index of the button pressed, -1 when the window was closed without one, cancel
// became true, a close request came for an editor's window (below) or the display was lost, or
// kX11MessageBoxUnavailable when there is no display.
int X11MessageBox(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  const std::atomic<bool>* cancel = nullptr);

// The editor windows of this process (each X11View's while it exists). A box shown on the thread
// that runs an editor holds that thread, and with it the host's when the editor is a guest in the
// host's window: the host can only pass a close request on to the editor's window, sent to those
// that watch the window's structure. Every box of ours that is up watches these windows and ends
// unanswered on such a request, as on its own window's closing.
void RegisterX11EditorWindow(unsigned long window);
void UnregisterX11EditorWindow(unsigned long window);
