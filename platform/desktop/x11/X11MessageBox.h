#pragma once
// A plain message box of our own on the X display, for desktops without a dialog tool. It opens a
// display connection of its own, so any thread may call it; it blocks only its caller.

#include <atomic>
#include <string>
#include <vector>

constexpr int kX11MessageBoxUnavailable = -2;

// Returns the index of the button pressed, -1 when the window was closed without one, cancel
// became true or the display was lost, or kX11MessageBoxUnavailable when there is no display.
int X11MessageBox(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  const std::atomic<bool>* cancel = nullptr);
