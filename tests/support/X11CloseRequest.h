#pragma once
// Asks a top-level window to close as a window manager does when the user closes it: the
// WM_DELETE_WINDOW message the window's program has said it takes. With StructureNotifyMask it
// reaches every program that watches the window too, as the host passes an editor's close on.

#include <X11/Xlib.h>

namespace vorn::test {

inline void AskToClose(Display* display, Window window, long mask = NoEventMask) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, mask, &close);
  XSync(display, False);
}

}  // namespace vorn::test
