#include "platform/desktop/x11/X11MessageBox.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/desktop/x11/X11Connection.h"
#include "platform/desktop/x11/X11Draw.h"

namespace {

const char* const kFace = "Sans";
constexpr int kTextPx = 13;
constexpr int kLineH = 18;
constexpr int kButtonW = 90, kButtonH = 26, kMargin = 16;

struct EditorWindow {
  unsigned long id;
  int connection;  // the descriptor of the window's own connection
  bool ended;      // asked to close, or gone
  // The connection itself, where it was given, with its lost flag and its WM_DELETE_WINDOW: used
  // only on `thread`.
  Display* display;
  const bool* lost;
  Atom deleteAtom;
  std::thread::id thread;
};

// How long a display that could not be opened is given to show its end on an editor's connection:
// a server that is ending may refuse new connections an instant before its clients' end shows.
constexpr int kServerEndingGraceMs = 500;

std::mutex gEditorWindowsMutex;
std::vector<EditorWindow>& EditorWindows() {
  static std::vector<EditorWindow> windows;
  return windows;
}

// Under gEditorWindowsMutex.
EditorWindow* FindEditorWindow(unsigned long window) {
  for (EditorWindow& w : EditorWindows())
    if (w.id == window) return &w;
  return nullptr;
}

// Under gEditorWindowsMutex (which keeps the descriptors open): whether an editor's connection
// has ended within waitMs, without reading from it; such a window is gone.
bool EditorConnectionEnded(int waitMs) {
  std::vector<EditorWindow>& windows = EditorWindows();
  std::vector<pollfd> connections;
  for (const EditorWindow& w : windows) connections.push_back({w.connection, POLLRDHUP, 0});
  if (connections.empty()) return false;
  int ready = 0;
  while ((ready = ::poll(connections.data(), connections.size(), waitMs)) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  for (size_t i = 0; i < connections.size(); ++i)
    if (connections[i].revents) windows[i].ended = true;
  return true;
}

// Why a wait could not open the display (lost: its connection was lost while it opened).
enum class Unopened {
  kNoEditor,       // no editor's window is registered: there may be no display at all
  kGone,           // the display has gone, and with it the editor's window: nobody is left to answer
  kTakesNoOneMore  // the editor's connection stands: the server is there, but takes no new client
};

// A close request for an editor's window, or its destruction, looked for among the events of the
// window's own connection (XCheckIfEvent's test, which never takes one).
struct EndOfWindow {
  Window window;
  Atom deleteAtom;
  bool seen;
};
Bool NoteEndOfWindow(Display*, XEvent* e, XPointer arg) {
  EndOfWindow* end = reinterpret_cast<EndOfWindow*>(arg);
  end->seen = end->seen ||
              (e->type == ClientMessage && e->xclient.window == end->window &&
               static_cast<Atom>(e->xclient.data.l[0]) == end->deleteAtom) ||
              (e->type == DestroyNotify && e->xdestroywindow.window == end->window);
  return False;
}

// Whether one of the editor windows of this thread has been asked to close or has gone, by what
// has come on its own connection (which this thread alone uses); such a window has ended.
bool EndedOnTheirOwnConnections() {
  std::vector<EditorWindow> ours;
  {
    std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
    for (const EditorWindow& w : EditorWindows())
      if (w.display && w.thread == std::this_thread::get_id()) ours.push_back(w);
  }
  bool ended = false;
  for (const EditorWindow& w : ours) {
    if (*w.lost) continue;  // a lost connection tells nothing more
    EndOfWindow end{w.id, w.deleteAtom, false};
    XEvent none;
    XCheckIfEvent(w.display, &none, NoteEndOfWindow, reinterpret_cast<XPointer>(&end));
    if (!end.seen) continue;
    std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
    if (EditorWindow* gone = FindEditorWindow(w.id)) gone->ended = true;
    ended = true;
  }
  return ended;
}

Unopened WhyUnopened(bool lost) {
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  if (EditorWindows().empty()) return Unopened::kNoEditor;
  return lost || EditorConnectionEnded(kServerEndingGraceMs) ? Unopened::kGone : Unopened::kTakesNoOneMore;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

void RegisterX11EditorWindow(unsigned long window, int connection) {
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  EditorWindows().push_back({window, connection, false, nullptr, nullptr, 0, std::this_thread::get_id()});
}

void RegisterX11EditorWindow(unsigned long window, _XDisplay* display, const bool* lost) {
  const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  EditorWindows().push_back(
      {window, ConnectionNumber(display), false, display, lost, deleteAtom, std::this_thread::get_id()});
}

void UnregisterX11EditorWindow(unsigned long window) {
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  std::vector<EditorWindow>& windows = EditorWindows();
  const auto at =
      std::find_if(windows.begin(), windows.end(), [&](const EditorWindow& w) { return w.id == window; });
  if (at != windows.end()) windows.erase(at);
}

bool X11EditorWindowEnded() {
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  const std::vector<EditorWindow>& windows = EditorWindows();
  return std::any_of(windows.begin(), windows.end(), [](const EditorWindow& w) { return w.ended; });
}

bool WatchX11EditorWindows(_XDisplay* display, const bool* lost) {
  std::vector<unsigned long> watched;
  {
    std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
    for (const EditorWindow& editor : EditorWindows()) {
      if (editor.ended) return false;
      watched.push_back(editor.id);
    }
  }
  // First the news, then whether the window stands: one destroyed in between sends its
  // DestroyNotify. A window that has gone meanwhile only records an X error.
  for (unsigned long editor : watched) XSelectInput(display, editor, StructureNotifyMask);
  for (unsigned long editor : watched) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, editor, &attributes)) continue;
    if (*lost) break;
    std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
    if (EditorWindow* gone = FindEditorWindow(editor)) gone->ended = true;
  }
  return !X11EditorWindowEnded();
}

bool EndsX11WaitForAnswer(const XEvent& event, unsigned long deleteAtom) {
  const bool close =
      event.type == ClientMessage && static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom;
  if (!close && event.type != DestroyNotify) return false;
  std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
  EditorWindow* editor = FindEditorWindow(close ? event.xclient.window : event.xdestroywindow.window);
  if (editor) editor->ended = true;
  return close || editor;
}

X11EditorWindowWatch::X11EditorWindowWatch() {
  mDisplay = OpenOwnX11Display(nullptr, &mLost);
  if (!mDisplay) {
    mEnded = WhyUnopened(mLost) == Unopened::kGone;
    mLost = false;  // it has no connection of its own to lose
    return;
  }
  mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
  mEnded = !WatchX11EditorWindows(mDisplay, &mLost);
}

X11EditorWindowWatch::~X11EditorWindowWatch() { CloseOwnX11Display(mDisplay); }

bool X11EditorWindowWatch::Ended() {
  while (mDisplay && !mEnded && !mLost && XPending(mDisplay) > 0) {
    XEvent e;
    XNextEvent(mDisplay, &e);
    mEnded = EndsX11WaitForAnswer(e, mDeleteAtom);
  }
  if (!mDisplay && !mEnded) {
    // Without a connection of its own, the display's going shows as an editor's connection ending,
    // and a close request passed on to an editor's window, or its loss, on that window's own.
    {
      std::lock_guard<std::mutex> lock(gEditorWindowsMutex);
      mEnded = EditorConnectionEnded(0);
    }
    mEnded = mEnded || EndedOnTheirOwnConnections();
  }
  return mEnded || mLost || X11EditorWindowEnded();
}

int X11MessageBox(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                  const std::atomic<bool>* cancel) {
  if (buttons.empty()) return -1;
  bool lost = false;
  Display* d = OpenOwnX11Display(nullptr, &lost);
  if (!d) {
    const Unopened why = WhyUnopened(lost);
    return why == Unopened::kGone             ? -1
           : why == Unopened::kTakesNoOneMore ? kX11MessageBoxNotShown
                                              : kX11MessageBoxUnavailable;
  }
  // A close request passed on to an editor's window, or its loss, reaches this connection too; one
  // that came before, nobody is left to answer.
  if (!WatchX11EditorWindows(d, &lost)) {
    CloseOwnX11Display(d);
    return -1;
  }
  const int screen = DefaultScreen(d);
  const std::vector<std::string> lines = Lines(text);
  int textW = 0;
  for (const std::string& l : lines) textW = std::max(textW, X11TextWidth(l, kFace, kTextPx));
  const int n = static_cast<int>(buttons.size());
  const int buttonsW = n * kButtonW + (n - 1) * 8;
  const int w = std::min(std::max(textW, buttonsW) + 2 * kMargin, DisplayWidth(d, screen));
  const int h = kMargin + static_cast<int>(lines.size()) * kLineH + kMargin + kButtonH + kMargin;
  XSetWindowAttributes attrs;
  attrs.background_pixel = WhitePixel(d, screen);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask;
  Window win = XCreateWindow(d, RootWindow(d, screen), (DisplayWidth(d, screen) - w) / 2,
                             (DisplayHeight(d, screen) - h) / 2, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, win, caption.c_str());
  Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, win, &deleteAtom, 1);
  GC gc = XCreateGC(d, win, 0, nullptr);
  XMapRaised(d, win);

  const int buttonsX = w - kMargin - buttonsW;
  const int buttonsY = h - kMargin - kButtonH;
  auto buttonAt = [&](int x, int y) {
    for (int i = 0; i < n; ++i) {
      const int bx = buttonsX + i * (kButtonW + 8);
      if (x >= bx && x < bx + kButtonW && y >= buttonsY && y < buttonsY + kButtonH) return i;
    }
    return -1;
  };
  auto draw = [&] {
    X11Canvas canvas(w, h);
    canvas.Fill(0, 0, w, h, RasterMakePixel(255, 240, 240, 240));
    for (size_t i = 0; i < lines.size(); ++i) {
      canvas.Text(kMargin, kMargin + static_cast<int>(i) * kLineH, w - 2 * kMargin, kLineH, lines[i],
                  RasterMakePixel(255, 0, 0, 0), kFace, kTextPx);
    }
    for (int i = 0; i < n; ++i) {
      const int bx = buttonsX + i * (kButtonW + 8);
      canvas.Fill(bx, buttonsY, kButtonW, kButtonH, RasterMakePixel(255, 225, 225, 225));
      canvas.Frame(bx, buttonsY, kButtonW, kButtonH, RasterMakePixel(255, 100, 100, 100));
      if (i == 0)
        canvas.Frame(bx + 1, buttonsY + 1, kButtonW - 2, kButtonH - 2, RasterMakePixel(255, 56, 117, 215));
      canvas.Text(bx, buttonsY, kButtonW, kButtonH, buttons[i], RasterMakePixel(255, 0, 0, 0), kFace, kTextPx,
                  1);
    }
    canvas.Put(d, win, gc, DefaultVisual(d, screen), DefaultDepth(d, screen), 0, 0);
    XFlush(d);
  };

  int answer = -1;
  int pressed = -1;
  bool done = false;
  while (!done && !lost) {
    if ((cancel && cancel->load()) || X11EditorWindowEnded()) break;
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) draw();
        break;
      case ButtonPress:
        pressed = buttonAt(e.xbutton.x, e.xbutton.y);
        break;
      case ButtonRelease:
        if (pressed >= 0 && pressed == buttonAt(e.xbutton.x, e.xbutton.y)) {
          answer = pressed;
          done = true;
        }
        pressed = -1;
        break;
      case KeyPress: {
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        if (sym == XK_Return || sym == XK_KP_Enter) {
          answer = 0;  // the default button
          done = true;
        } else if (sym == XK_Escape) {
          done = true;
        }
        break;
      }
      default:
        // Its own window's closing, or an editor's (passed on by its host), or an editor's loss.
        if (EndsX11WaitForAnswer(e, deleteAtom)) done = true;
        break;
    }
  }
  XFreeGC(d, gc);  // its memory is ours; on a lost connection the request goes nowhere
  if (!lost) XDestroyWindow(d, win);
  CloseOwnX11Display(d);
  return answer;
}
