#include "platform/desktop/x11/X11View.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <thread>

#include "platform/desktop/UriList.h"
#include "platform/desktop/x11/X11Connection.h"
#include "platform/desktop/x11/X11Draw.h"
#include "platform/desktop/x11/X11MessageBox.h"

namespace {

const char* const kMenuFace = "Sans";
// Pasted text beyond this is never wanted in a one-line field.
constexpr long kMaxPasteBytes = 64 * 1024;

DesktopRect Unite(const DesktopRect& a, const DesktopRect& b) {
  if (a.Width() <= 0 || a.Height() <= 0) return b;
  if (b.Width() <= 0 || b.Height() <= 0) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

DesktopRect Clip(const DesktopRect& r, int w, int h) {
  DesktopRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
  if (c.Width() <= 0 || c.Height() <= 0) return DesktopRect();
  return c;
}

Display* D(_XDisplay* d) { return d; }

constexpr unsigned kButtonMasks = Button1Mask | Button2Mask | Button3Mask;
// A tooltip that does not fit below the pointer goes this far above its tip.
constexpr int kTooltipGapAbovePointer = 4;

RasterPixel PixelOf(uint32_t rgb) {
  return RasterMakePixel(255, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

// Latin-1 (the STRING form of a selection) to UTF-8, and back with "?" for what it cannot hold.
std::string Utf8FromLatin1(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) out += Utf8FromCodePoint(c);
  return out;
}
std::string Latin1FromUtf8(const std::string& utf8) {
  std::string out;
  for (uint32_t cp : Utf8CodePoints(utf8)) out += cp <= 0xFF ? static_cast<char>(cp) : '?';
  return out;
}

}  // namespace

struct X11View::MenuWindow {
  unsigned serial = 0;  // the tracker level it shows
  ::Window win = 0;
};

X11View::X11View(DesktopViewClient* client, int width, int height, int fps, unsigned long parentWindow, int x, int y,
                 const char* title, const char* displayName)
    : DesktopView(client, width, height, fps) {
  if (width <= 0 || height <= 0) return;
  mDisplay = OpenOwnX11Display(displayName, &mLost);
  if (!mDisplay) return;
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  mTopLevel = parentWindow == 0;
  ::Window parent = mTopLevel ? RootWindow(d, screen) : parentWindow;
  mParent = mTopLevel ? 0 : parentWindow;

  // A bad parent must fail this view, not the process.
  XSync(d, False);
  ClearX11Error();
  XWindowAttributes parentAttrs;
  const bool parentOk = XGetWindowAttributes(d, parent, &parentAttrs) != 0;
  if (parentOk) {
    mVisual = parentAttrs.visual;
    mDepth = parentAttrs.depth;
    XSetWindowAttributes attrs;
    attrs.background_pixel = BlackPixel(d, screen);
    attrs.bit_gravity = NorthWestGravity;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       FocusChangeMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
    mWindow = XCreateWindow(d, parent, mTopLevel ? 0 : x, mTopLevel ? 0 : y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, mDepth, InputOutput, parentAttrs.visual,
                            CWBackPixel | CWBitGravity | CWEventMask, &attrs);
  }
  XSync(d, False);
  if (!parentOk || LastX11Error() != 0 || mWindow == 0) {
    if (mWindow && LastX11Error() == 0) XDestroyWindow(d, mWindow);
    mWindow = 0;
    CloseOwnX11Display(d);
    mDisplay = nullptr;
    return;
  }
  // A close request: the window manager's for a top-level view; for a view in a host's window, one
  // the host passes on while the view holds its thread in a loop of its own (a menu, a box).
  Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
  mDeleteAtom = deleteAtom;
  if (mTopLevel) {
    XStoreName(d, mWindow, title ? title : "");
    XSetWMProtocols(d, mWindow, &deleteAtom, 1);
  }
  // Our own message boxes end unanswered on a close request for this window, and on this
  // connection's end.
  RegisterX11EditorWindow(mWindow, d, &mLost);
  mRegisteredWindow = mWindow;
  // Files dropped from a file manager (XDND, protocol version 5).
  const char* xdndNames[kXdndAtomCount] = {"XdndAware",    "XdndEnter",    "XdndPosition",     "XdndStatus",
                                           "XdndLeave",    "XdndDrop",     "XdndFinished",     "XdndSelection",
                                           "XdndActionCopy", "text/uri-list", "VORN_DROP_DATA"};
  for (int i = 0; i < kXdndAtomCount; ++i) mXdnd[i] = XInternAtom(d, xdndNames[i], False);
  const char* selectionNames[kSelectionAtomCount] = {"PRIMARY", "CLIPBOARD", "TARGETS",
                                                     "UTF8_STRING", "TEXT", "VORN_PASTE"};
  for (int i = 0; i < kSelectionAtomCount; ++i) mSelectionAtoms[i] = XInternAtom(d, selectionNames[i], False);
  const long xdndVersion = 5;
  XChangeProperty(d, mWindow, mXdnd[kAware], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&xdndVersion), 1);
  mGC = XCreateGC(d, mWindow, 0, nullptr);
  Resize(width, height);
  XMapWindow(d, mWindow);
  XSync(d, False);
  RestartTimer();
  // The first tick fires at once, as a freshly installed timer does.
  mNextTick = std::chrono::steady_clock::now();
}

X11View::~X11View() {
  if (mRegisteredWindow) UnregisterX11EditorWindow(mRegisteredWindow);
  if (!mDisplay) return;
  Display* d = D(mDisplay);
  if (mLost) {
    // A lost connection is only closed; the GC's memory is freed on our side (the request that
    // would go with it goes nowhere).
    if (mGC) XFreeGC(d, static_cast<GC>(mGC));
    CloseOwnX11Display(d);
    return;
  }
  if (mTooltipWindow) XDestroyWindow(d, mTooltipWindow);
  if (mResizeCursor) XFreeCursor(d, mResizeCursor);
  if (mGC) XFreeGC(d, static_cast<GC>(mGC));
  if (mWindow) {
    // A window the host took down with its own (its news may still be queued) is not destroyed
    // a second time.
    XSync(d, False);
    XEvent gone;
    if (!XCheckTypedWindowEvent(d, mWindow, DestroyNotify, &gone)) XDestroyWindow(d, mWindow);
  }
  CloseOwnX11Display(d);
}

int X11View::ConnectionFd() const { return mDisplay ? ConnectionNumber(D(mDisplay)) : -1; }

void X11View::RestartTimer() {
  mNextTick = std::chrono::steady_clock::now() + std::chrono::microseconds(1000000 / mFps);
}

void X11View::SetTimerRate(int fps) {
  const int before = mFps;
  DesktopView::SetTimerRate(fps);
  if (mFps != before) RestartTimer();
}

int X11View::MillisecondsToNextTick() const {
  const auto left = mNextTick - std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

void X11View::Invalidate(const DesktopRect& r) { mInvalid = Unite(mInvalid, Clip(r, mWidth, mHeight)); }

bool X11View::Resize(int w, int h) {
  if (!DesktopView::Resize(w, h) || !Live()) return false;
  Display* d = D(mDisplay);
  XResizeWindow(d, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (mTopLevel) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = w;
      hints->min_height = hints->max_height = h;
      XSetWMNormalHints(d, mWindow, hints);
      XFree(hints);
    }
  }
  XFlush(d);
  mInvalid = DesktopRect{0, 0, w, h};
  return true;
}

bool X11View::Pump(int maxWaitMs) {
  if (!Live()) return false;
  Display* d = D(mDisplay);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(maxWaitMs, 0));
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      HandleEvent(e);
    }
    if (!Live()) break;
    auto now = std::chrono::steady_clock::now();
    if (now >= mNextTick) {
      mNextTick += std::chrono::microseconds(1000000 / mFps);
      if (mNextTick <= now) mNextTick = now + std::chrono::microseconds(1000000 / mFps);  // no catching up
      if (Client()) Client()->OnTimer();
    }
    PaintPending();
    XFlush(d);
    now = std::chrono::steady_clock::now();
    if (now >= end || !Client()) break;
    const auto until = std::min(end, mNextTick);
    const int waitMs = static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()));
    if (XPending(d) == 0) {
      pollfd pfd{ConnectionNumber(d), POLLIN, 0};
      ::poll(&pfd, 1, waitMs);
    }
  }
  return IsOpen() && !mCloseRequested && Client() != nullptr;
}

DesktopModifiers X11View::ModsFromState(unsigned state) const {
  DesktopModifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.control = (state & ControlMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.command = (state & Mod4Mask) != 0;
  return m;
}

DesktopKeyEvent X11View::KeyFromEvent(XEvent& e) const {
  char buf[16] = {};
  KeySym sym = NoSymbol;
  const int n = XLookupString(&e.xkey, buf, sizeof buf - 1, &sym, nullptr);
  DesktopKeyEvent key;
  key.mods = ModsFromState(e.xkey.state);
  switch (sym) {
    case XK_space: key.key = DesktopKey::kSpace; key.character = ' '; return key;
    case XK_Up: case XK_KP_Up: key.key = DesktopKey::kUp; return key;
    case XK_Down: case XK_KP_Down: key.key = DesktopKey::kDown; return key;
    case XK_Left: case XK_KP_Left: key.key = DesktopKey::kLeft; return key;
    case XK_Right: case XK_KP_Right: key.key = DesktopKey::kRight; return key;
    case XK_Return: key.key = DesktopKey::kReturn; return key;
    case XK_KP_Enter: key.key = DesktopKey::kEnter; return key;
    case XK_BackSpace: key.key = DesktopKey::kBackspace; return key;
    case XK_Delete: case XK_KP_Delete: key.key = DesktopKey::kDelete; return key;
    case XK_Tab: case XK_ISO_Left_Tab: key.key = DesktopKey::kTab; return key;
    case XK_Escape: key.key = DesktopKey::kEscape; return key;
    case XK_Home: case XK_KP_Home: key.key = DesktopKey::kHome; return key;
    case XK_End: case XK_KP_End: key.key = DesktopKey::kEnd; return key;
    default: break;
  }
  // Latin-1 keysyms are their characters; 0x01000000 + code point is the Unicode range.
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
    key.key = DesktopKey::kCharacter;
    key.character = static_cast<uint32_t>(sym);
  } else if (sym >= 0x1000100 && sym <= 0x110FFFF) {
    key.key = DesktopKey::kCharacter;
    key.character = static_cast<uint32_t>(sym - 0x1000000);
  } else if (n == 1 && static_cast<unsigned char>(buf[0]) >= 0x20 && buf[0] != 0x7F) {
    key.key = DesktopKey::kCharacter;
    key.character = static_cast<unsigned char>(buf[0]);
  }
  return key;
}

void X11View::HandleEvent(XEvent& e) {
  if (e.xany.window == mTooltipWindow && mTooltipWindow) {
    if (e.type == Expose && e.xexpose.count == 0) ShowTooltip(mTooltipText, -1, -1);
    return;
  }
  if (e.xany.window != mWindow) return;
  switch (e.type) {
    case Expose:
      mInvalid = Unite(mInvalid, Clip(DesktopRect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                                  e.xexpose.y + e.xexpose.height},
                                      mWidth, mHeight));
      break;
    case ButtonPress:
      HandleButtonPress(e);
      break;
    case ButtonRelease: {
      const unsigned b = e.xbutton.button;
      mLastEventTime = e.xbutton.time;
      if (b < 1 || b > 3) break;
      if (mSwallowedButtons & (1u << b)) {
        mSwallowedButtons &= ~(1u << b);
        break;
      }
      DispatchButton(false, static_cast<DesktopButton>(b), e.xbutton.x, e.xbutton.y, ModsFromState(e.xbutton.state),
                     mLastClickCount);
      // A drag that ended outside the view: the pointer left it when the button came up.
      const unsigned otherButtons = (e.xbutton.state & kButtonMasks) & ~(Button1Mask << (b - 1));
      if (mPointerOutside && otherButtons == 0 && Live() && Client()) Client()->OnPointerLeft();
      break;
    }
    case EnterNotify:
      mPointerOutside = false;
      break;
    case LeaveNotify:
      // Only the pointer really leaving: not into a window inside this one, and not the grabs of our
      // own menus. While a button is held the control under it keeps the pointer (a drag goes on
      // outside the view); it is left when the button comes up.
      if (e.xcrossing.mode != NotifyNormal || e.xcrossing.detail == NotifyInferior) break;
      mPointerOutside = true;
      if ((e.xcrossing.state & kButtonMasks) == 0 && Client()) Client()->OnPointerLeft();
      break;
    case MotionNotify: {
      // Motion already queued behind this one is taken with it; motion that follows a key or a
      // press stays behind it, so a key lands where the pointer was when it was typed.
      XEvent latest = e;
      for (XEvent next; XPending(D(mDisplay)) > 0;) {
        XPeekEvent(D(mDisplay), &next);
        if (next.type != MotionNotify || next.xany.window != mWindow) break;
        XNextEvent(D(mDisplay), &latest);
      }
      const unsigned state = latest.xmotion.state;
      const bool held = (state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
      DispatchMotion(latest.xmotion.x, latest.xmotion.y, held, ModsFromState(state));
      break;
    }
    case KeyPress:
      mLastEventTime = e.xkey.time;
      if (!DispatchKey(KeyFromEvent(e)) && mWindow) PassToParent(e);
      break;
    case FocusOut:
      // Only the keyboard really leaving this window counts: not focus moving into a child, not
      // the pointer-root notifications, and not the grabs of our own menus.
      if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer &&
          Client()) {
        Client()->OnFocusLost();
      }
      break;
    case DestroyNotify:
      // The host closed its window, and ours went with it.
      if (e.xdestroywindow.window == mWindow) {
        mWindow = 0;
        mCloseRequested = true;
      }
      break;
    case SelectionRequest:
      AnswerSelectionRequest(e);
      break;
    case SelectionClear:
      // Another program owns the selection now; ours is no longer asked for.
      if (e.xselectionclear.selection == mSelectionAtoms[kPrimary]) mOffered[0].clear();
      if (e.xselectionclear.selection == mSelectionAtoms[kClipboard]) mOffered[1].clear();
      break;
    case SelectionNotify:
      // Paste answers are taken inside RequestSelection; one that comes later is dropped.
      if (e.xselection.selection == mXdnd[kSelection]) HandleXdnd(e);
      break;
    case ClientMessage:
      if (e.xclient.message_type == mXdnd[kEnter] || e.xclient.message_type == mXdnd[kPosition] ||
          e.xclient.message_type == mXdnd[kDrop] || e.xclient.message_type == mXdnd[kLeave]) {
        HandleXdnd(e);
        break;
      }
      if (mDeleteAtom && static_cast<unsigned long>(e.xclient.data.l[0]) == mDeleteAtom) mCloseRequested = true;
      break;
    default:
      break;
  }
}

void X11View::HandleButtonPress(XEvent& e) {
  const unsigned b = e.xbutton.button;
  const DesktopModifiers mods = ModsFromState(e.xbutton.state);
  mLastEventTime = e.xbutton.time;
  bool used = false;
  if (b >= 4 && b <= 7) {
    // Buttons 4 and 5 are the wheel turned away from and towards the user; 6 and 7 tilt it.
    const bool vertical = b <= 5;
    const int delta = (b == 4 || b == 7) ? 1 : -1;
    used =
        Client() && Client()->OnWheel(vertical ? DesktopWheelAxis::kVertical : DesktopWheelAxis::kHorizontal,
                                      delta, e.xbutton.x, e.xbutton.y, mods);
  } else if (b >= 1 && b <= 3) {
    // A double click's second press, or a triple click's third, after its first chose from a menu:
    // that choice was the run's whole act. The press and its release do nothing more.
    if (mRunAfterMenu.Continues(e.xbutton.x_root, e.xbutton.y_root, static_cast<uint32_t>(e.xbutton.time))) {
      mSwallowedButtons |= 1u << b;
      return;
    }
    mSwallowedButtons &= ~(1u << b);  // this press's release is its own
    const DesktopButton button = static_cast<DesktopButton>(b);
    mLastClickCount = mClicks.Press(button, e.xbutton.x, e.xbutton.y, static_cast<uint32_t>(e.xbutton.time));
    // A menu the client opens from this press learns that its button is still down.
    mPressHeld = PressHeld{true, e.xbutton.x_root, e.xbutton.y_root, static_cast<uint32_t>(e.xbutton.time)};
    used = DispatchButton(true, button, e.xbutton.x, e.xbutton.y, mods, mLastClickCount);
    mPressHeld.pending = false;
  }
  // The host's automation click, a sideways wheel: the host's.
  if (!used && mWindow) PassToParent(e);
}

void X11View::PassToParent(XEvent& e) {
  if (!mParent || !mDisplay || mLost) return;
  Display* d = D(mDisplay);
  // Key and button events share their layout: the window, the position in it and the child the
  // pointer was in change; time, state and the key or button stay.
  XEvent out = e;
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, mWindow, mParent, e.xkey.x, e.xkey.y, &x, &y, &child);
  out.xkey.window = mParent;
  out.xkey.subwindow = mWindow;
  out.xkey.x = x;
  out.xkey.y = y;
  const long mask = e.type == KeyPress ? KeyPressMask : ButtonPressMask;
  // Propagating, as the real event would have: to the nearest ancestor that asked for it.
  XSendEvent(d, mParent, True, mask, &out);
  XFlush(d);
}

void X11View::ShowTextField(const DesktopTextFieldSpec& spec) {
  const bool wasOpen = TextFieldOpen();
  DesktopView::ShowTextField(spec);
  if (wasOpen || !Live()) return;
  Display* d = D(mDisplay);
  ::Window focus = 0;
  XGetInputFocus(d, &focus, &mRevertBefore);
  mFocusBefore = focus;
  XSetInputFocus(d, mWindow, RevertToParent, CurrentTime);
  XFlush(d);
}

void X11View::EndTextField() {
  const bool wasOpen = TextFieldOpen();
  DesktopView::EndTextField();
  if (!wasOpen || !Live()) return;
  Display* d = D(mDisplay);
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus != mWindow) return;  // someone else has taken it meanwhile
  // Back where it was; that window may be gone by now: then to the host, or to whatever window
  // the pointer is in.
  XSync(d, False);
  ClearX11Error();
  XSetInputFocus(d, mFocusBefore, mRevertBefore, CurrentTime);
  XSync(d, False);
  if (LastX11Error() != 0) XSetInputFocus(d, mParent ? mParent : PointerRoot, RevertToPointerRoot, CurrentTime);
  XFlush(d);
}

unsigned long X11View::SelectionAtomFor(DesktopSelection which) const {
  return mSelectionAtoms[which == DesktopSelection::kPrimary ? kPrimary : kClipboard];
}

void X11View::OfferSelection(DesktopSelection which, const std::string& utf8) {
  if (!Live()) return;
  Display* d = D(mDisplay);
  const Atom selection = SelectionAtomFor(which);
  std::string& offered = mOffered[which == DesktopSelection::kPrimary ? 0 : 1];
  offered = utf8;
  XSetSelectionOwner(d, selection, mWindow, mLastEventTime);
  if (XGetSelectionOwner(d, selection) != mWindow) offered.clear();
}

void X11View::AnswerSelectionRequest(XEvent& e) {
  Display* d = D(mDisplay);
  const XSelectionRequestEvent& req = e.xselectionrequest;
  const std::string* text = req.selection == mSelectionAtoms[kPrimary]     ? &mOffered[0]
                            : req.selection == mSelectionAtoms[kClipboard] ? &mOffered[1]
                                                                           : nullptr;
  // Old clients name no property: the target's name is used then.
  const Atom property = req.property != None ? req.property : req.target;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  reply.xselection.property = None;  // refused, unless one of the forms below
  if (text && !text->empty()) {
    if (req.target == mSelectionAtoms[kTargets]) {
      const Atom forms[] = {mSelectionAtoms[kTargets], mSelectionAtoms[kUtf8], mSelectionAtoms[kText],
                            XA_STRING};
      XChangeProperty(d, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(forms), 4);
      reply.xselection.property = property;
    } else if (req.target == mSelectionAtoms[kUtf8] || req.target == mSelectionAtoms[kText] ||
               req.target == XA_STRING) {
      const bool latin1 = req.target == XA_STRING;
      const std::string data = latin1 ? Latin1FromUtf8(*text) : *text;
      XChangeProperty(d, req.requestor, property, latin1 ? XA_STRING : mSelectionAtoms[kUtf8], 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
      reply.xselection.property = property;
    }
  }
  XSendEvent(d, req.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

namespace {

// What a paste waits for: the answer, a SelectionNotify for the view's window about PRIMARY or
// CLIPBOARD, or a request to the view itself (when it owns the selection it pastes from). Both in
// one test: each test reads what has come in, so a request read in by a second test would sit in the
// queue while the wait for the socket goes on without it.
struct PasteWaitMatch {
  ::Window window;
  Atom primary, clipboard;
};
Bool IsPasteAnswerOrRequest(Display*, XEvent* e, XPointer arg) {
  const auto* m = reinterpret_cast<const PasteWaitMatch*>(arg);
  if (e->type == SelectionRequest) return e->xselectionrequest.owner == m->window;
  return e->type == SelectionNotify && e->xselection.requestor == m->window &&
         (e->xselection.selection == m->primary || e->xselection.selection == m->clipboard);
}

}  // namespace

void X11View::RequestSelection(DesktopSelection which) {
  if (!Live()) return;
  Display* d = D(mDisplay);
  // UTF-8 first; a program that cannot give it is asked for Latin-1 when it refuses.
  mPasteTarget = mSelectionAtoms[kUtf8];
  XConvertSelection(d, SelectionAtomFor(which), mPasteTarget, mSelectionAtoms[kPasteProperty], mWindow,
                    mLastEventTime);
  XFlush(d);
  // The answer is waited for here, so keys typed after the paste land after the pasted text. The
  // owner may be this view itself: requests are answered meanwhile. Other events stay queued in
  // their order. A program that never answers costs two seconds.
  PasteWaitMatch match{mWindow, mSelectionAtoms[kPrimary], mSelectionAtoms[kClipboard]};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!mLost) {
    XEvent e;
    if (XCheckIfEvent(d, &e, IsPasteAnswerOrRequest, reinterpret_cast<XPointer>(&match))) {
      if (e.type == SelectionRequest) {
        AnswerSelectionRequest(e);
      } else if (TakePastedText(e)) {
        return;
      }
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

bool X11View::TakePastedText(XEvent& e) {
  Display* d = D(mDisplay);
  const XSelectionEvent& sel = e.xselection;
  if (sel.property == None) {
    if (sel.target != mSelectionAtoms[kUtf8] || mPasteTarget != mSelectionAtoms[kUtf8]) return true;
    mPasteTarget = XA_STRING;
    XConvertSelection(d, sel.selection, XA_STRING, mSelectionAtoms[kPasteProperty], mWindow, sel.time);
    XFlush(d);
    return false;  // asked again, for Latin-1
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, mWindow, sel.property, 0, kMaxPasteBytes / 4, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 8) {
    // An incremental transfer (INCR) is for texts far longer than a field holds: not taken.
    if (type == mSelectionAtoms[kUtf8] || type == mSelectionAtoms[kText]) {
      text.assign(reinterpret_cast<const char*>(data), count);
    } else if (type == XA_STRING) {
      text = Utf8FromLatin1(std::string(reinterpret_cast<const char*>(data), count));
    }
  }
  if (data) XFree(data);
  if (after > 0) XDeleteProperty(d, mWindow, sel.property);
  if (!text.empty()) PasteIntoField(text);
  return true;
}

void X11View::PaintPending() {
  const DesktopRect area = Clip(mInvalid, mWidth, mHeight);
  mInvalid = DesktopRect();
  if (area.Width() <= 0) return;
  mPaintArea = area;
  DispatchPaint(area);
  if (TextFieldOpen()) DrawTextField();
}

void X11View::PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  if (!Live()) return;
  const DesktopRect a = Clip(mPaintArea, w, h);
  if (a.Width() <= 0) return;
  X11PutRasterPixels(D(mDisplay), mWindow, static_cast<GC>(mGC), static_cast<Visual*>(mVisual), mDepth, pixels,
                     rowSpanPx, a.left, a.top, a.Width(), a.Height(), a.left, a.top, &mScratch);
}

void X11View::TextFieldChanged() {
  if (TextFieldOpen()) {
    mFieldRect = TextField()->Spec().rect;
    DrawTextField();
  } else if (mFieldRect.Width() > 0) {
    // The editor shows through again where the field was.
    Invalidate(mFieldRect);
    mFieldRect = DesktopRect();
  }
}

void X11View::DrawTextField() {
  DesktopTextField* field = TextField();
  if (!field || !Live()) return;
  const DesktopTextFieldSpec& spec = field->Spec();
  const int w = spec.rect.Width(), h = spec.rect.Height();
  if (w <= 0 || h <= 0) return;
  X11Canvas canvas(w, h);
  canvas.Fill(0, 0, w, h, RasterMakePixel(255, 255, 255, 255));
  canvas.Frame(0, 0, w, h, RasterMakePixel(255, 90, 90, 90));
  const std::string& text = field->Text();
  const int size = std::max(6, spec.sizePx);
  const int textX =
      field->TextLeft([this](const std::string& t) { return FieldTextWidth(t); }) - spec.rect.left;
  const int selX0 = textX + FieldTextWidth(text.substr(0, field->SelectionStart()));
  const int selX1 = textX + FieldTextWidth(text.substr(0, field->SelectionEnd()));
  if (selX1 > selX0) {
    canvas.Fill(selX0, 2, selX1 - selX0, h - 4, RasterMakePixel(255, 180, 213, 254));
  } else {
    canvas.Fill(selX0, 2, 1, h - 4, RasterMakePixel(255, 0, 0, 0));
  }
  canvas.Text(textX, 0, w, h, text, RasterMakePixel(255, 0, 0, 0), spec.face, size, 0);
  canvas.Put(D(mDisplay), mWindow, static_cast<GC>(mGC), static_cast<Visual*>(mVisual), mDepth, spec.rect.left,
             spec.rect.top);
  XFlush(D(mDisplay));
}

int X11View::FieldTextWidth(const std::string& utf8) const {
  const DesktopTextField* field = TextField();
  if (!field) return 0;
  return X11TextWidth(utf8, field->Spec().face, std::max(6, field->Spec().sizePx));
}

void X11View::ShowTooltip(const std::string& text, int x, int y) {
  if (!Live() || text.empty()) return;
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  mTooltipText = text;
  const int w = X11TextWidth(text, kMenuFace, 12) + 10;
  const int h = 20;
  if (x >= 0) {
    // A fresh placement (an expose redraws in place, x < 0), kept on the screen: moved left where
    // it would stick out on the right, above the pointer where it would run past the bottom.
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, mWindow, RootWindow(d, screen), x, y, &rootX, &rootY, &child);
    const int screenW = DisplayWidth(d, screen), screenH = DisplayHeight(d, screen);
    if (rootY + h > screenH) {
      ::Window root = 0;
      int pointerX = 0, pointerY = rootY, winX = 0, winY = 0;
      unsigned state = 0;
      XQueryPointer(d, mWindow, &root, &child, &pointerX, &pointerY, &winX, &winY, &state);
      rootY = std::min(pointerY, screenH) - kTooltipGapAbovePointer - h;
    }
    rootX = std::max(0, std::min(rootX, screenW - w));
    rootY = std::max(0, std::min(rootY, screenH - h));
    if (!mTooltipWindow) {
      XSetWindowAttributes attrs;
      attrs.override_redirect = True;
      attrs.background_pixel = WhitePixel(d, screen);
      attrs.event_mask = ExposureMask;
      mTooltipWindow = XCreateWindow(d, RootWindow(d, screen), rootX, rootY, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    }
    XMoveResizeWindow(d, mTooltipWindow, rootX, rootY, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XMapRaised(d, mTooltipWindow);
  }
  X11Canvas canvas(w, h);
  canvas.Fill(0, 0, w, h, RasterMakePixel(255, 255, 255, 225));
  canvas.Frame(0, 0, w, h, RasterMakePixel(255, 0, 0, 0));
  canvas.Text(5, 0, w - 10, h, text, RasterMakePixel(255, 0, 0, 0), kMenuFace, 12, 0);
  canvas.Put(d, mTooltipWindow, static_cast<GC>(mGC), DefaultVisual(d, screen), DefaultDepth(d, screen), 0, 0);
  XFlush(d);
}

void X11View::HideTooltip() {
  if (!mDisplay || mLost || !mTooltipWindow) return;
  XUnmapWindow(D(mDisplay), mTooltipWindow);
  XFlush(D(mDisplay));
}

void X11View::SetCursor(DesktopCursor cursor) {
  if (!Live()) return;
  Display* d = D(mDisplay);
  if (cursor == DesktopCursor::kArrow) {
    XUndefineCursor(d, mWindow);
  } else {
    if (!mResizeCursor) {
      // One bit per pixel: white where the gray nibble is light, shown where the alpha nibble is
      // at least half.
      unsigned char source[32] = {}, mask[32] = {};
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const uint8_t v = kDiagonalResizeCursor[y][x];
          if ((v >> 4) >= 8) source[y * 2 + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
          if ((v & 15) >= 8) mask[y * 2 + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
        }
      }
      Pixmap src = XCreateBitmapFromData(d, mWindow, reinterpret_cast<const char*>(source), 16, 16);
      Pixmap msk = XCreateBitmapFromData(d, mWindow, reinterpret_cast<const char*>(mask), 16, 16);
      XColor white{}, black{};
      white.red = white.green = white.blue = 0xFFFF;
      white.flags = black.flags = DoRed | DoGreen | DoBlue;
      mResizeCursor = XCreatePixmapCursor(d, src, msk, &white, &black, 8, 8);
      XFreePixmap(d, src);
      XFreePixmap(d, msk);
    }
    XDefineCursor(d, mWindow, mResizeCursor);
  }
  XFlush(d);
}

DesktopMenuPath X11View::RunPopupMenu(const DesktopMenu& menu, int x, int y) {
  if (!Live() || menu.items.empty()) return {};
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  HideTooltip();
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, mWindow, RootWindow(d, screen), x, y, &rootX, &rootY, &child);
  // Where the pointer is: a menu moved to fit the screen opens beside it, not under it. For a menu
  // opened by a press, where that press was: the events still queued after it (a drag, a double
  // click's second click) are measured from there, not from where the pointer has got to since.
  PopupMenuTracker::Point pointer{mPressHeld.rootX, mPressHeld.rootY};
  bool pointerKnown = mPressHeld.pending;
  ::Window root = 0;
  int winX = 0, winY = 0;
  unsigned buttons = 0;
  if (!pointerKnown) {
    pointerKnown =
        XQueryPointer(d, RootWindow(d, screen), &root, &child, &pointer.x, &pointer.y, &winX, &winY, &buttons) == True;
  }
  const PopupMenuTracker::Metrics metrics = PopupMenuTracker::Metrics::AtScale(MenuScale());
  PopupMenuTracker tracker(
      menu, metrics, [&metrics](const std::string& label) { return X11TextWidth(label, kMenuFace, metrics.textPx); },
      DisplayWidth(d, screen), DisplayHeight(d, screen), rootX, rootY, pointerKnown ? &pointer : nullptr);
  // Opened by a press whose release is still to come (only the first menu of that press).
  if (mPressHeld.pending) tracker.OpenedByPress(mPressHeld.rootX, mPressHeld.rootY, mPressHeld.timeMs);
  mPressHeld.pending = false;
  std::vector<MenuWindow> windows;
  SyncMenuWindows(tracker, windows);
  // Clicks that come before the user can have seen the menu choose nothing: the tracker learns the
  // server's time of its mapping, which the events' times are comparable with.
  tracker.Appeared(pointer.x, pointer.y, static_cast<uint32_t>(ServerTimeAfterRequests(windows[0].win)));
  if (GrabForMenu(windows[0].win)) {
    TrackMenu(tracker, windows);
    if (mLost) return {};  // nothing more may be sent on a lost connection
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
  }
  for (const MenuWindow& w : windows) XDestroyWindow(d, w.win);
  XSync(d, False);
  // The editor under the closed menu is drawn again before this returns: the choice may go on to
  // something that holds this thread (a message box), and the editor must not show the menu's
  // hole meanwhile. The round trip above has brought in the exposures.
  for (XEvent e; Live() && XCheckTypedWindowEvent(d, mWindow, Expose, &e);) HandleEvent(e);
  if (Live()) {
    PaintPending();
    XFlush(d);
  }
  mClicks.Reset();
  mRunAfterMenu = tracker.RunAfterChoice();
  return tracker.Done() && IsValidMenuPath(menu, tracker.Result()) ? tracker.Result() : DesktopMenuPath();
}

void X11View::TrackMenu(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows) {
  using Clock = std::chrono::steady_clock;
  Display* d = D(mDisplay);
  constexpr int kInterval = PopupMenuTracker::kAutoScrollIntervalMs;
  bool scrolling = false;  // the pointer rests on a scroll arrow
  Clock::time_point lastScroll;
  while (!tracker.Done() && !mLost) {
    // While the pointer rests on a scroll arrow the menu scrolls on its own, between events.
    scrolling = scrolling && tracker.AutoScrolling();
    if (tracker.AutoScrolling()) {
      const auto now = Clock::now();
      const int elapsedMs =
          scrolling ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastScroll).count())
                    : kInterval;
      if (elapsedMs >= kInterval) {
        tracker.Tick(elapsedMs);
        scrolling = true;
        lastScroll = now;
        SyncMenuWindows(tracker, windows);
        continue;
      }
      if (XPending(d) == 0) {
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        ::poll(&pfd, 1, kInterval - elapsedMs);
        continue;
      }
    }
    XEvent e;
    if (!WaitForEvent(&e)) break;
    FeedMenuEvent(tracker, windows, e);
    if (SyncMenuWindows(tracker, windows)) {
      // A submenu went up: clicks the user cannot have aimed at it yet are measured from its
      // mapping and from where the pointer was at the event that opened it, as the menu's are.
      const bool moved = e.type == MotionNotify, key = e.type == KeyPress;
      const int x = moved ? e.xmotion.x_root : key ? e.xkey.x_root : e.xbutton.x_root;
      const int y = moved ? e.xmotion.y_root : key ? e.xkey.y_root : e.xbutton.y_root;
      tracker.Appeared(x, y, static_cast<uint32_t>(ServerTimeAfterRequests(windows.back().win)));
    }
  }
}

bool X11View::WaitForEvent(XEvent* e) {
  Display* d = D(mDisplay);
  while (!mLost) {
    if (XPending(d) > 0) {
      XNextEvent(d, e);
      return true;
    }
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&pfd, 1, -1);
  }
  return false;
}

unsigned long X11View::ServerTimeAfterRequests(unsigned long window) {
  Display* d = D(mDisplay);
  // Appending nothing to a property is a change the server stamps with its time, after every
  // request sent before it; the notice is in the queue once the round trip is over.
  XChangeProperty(d, window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XSync(d, False);
  XEvent e;
  if (XCheckTypedWindowEvent(d, window, PropertyNotify, &e)) return e.xproperty.time;
  return mLastEventTime;
}

bool X11View::GrabForMenu(unsigned long menuWindow) {
  Display* d = D(mDisplay);
  XSync(d, False);
  // Another program may hold the pointer for a moment. Without the pointer grab a click elsewhere
  // would never reach the menu to close it, so the menu is not shown at all then.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (XGrabPointer(d, menuWindow, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess) {
      XGrabKeyboard(d, menuWindow, True, GrabModeAsync, GrabModeAsync, CurrentTime);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void X11View::FeedMenuEvent(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows, XEvent& e) {
  switch (e.type) {
    case Expose:
      if (e.xexpose.count != 0) break;
      for (size_t l = 0; l < windows.size(); ++l) {
        if (windows[l].win == e.xany.window) tracker.Levels()[l].changed = true;
      }
      if (e.xany.window == mWindow) Invalidate(DesktopRect{0, 0, mWidth, mHeight});
      break;
    case MotionNotify:
      tracker.PointerMoved(e.xmotion.x_root, e.xmotion.y_root);
      break;
    case ButtonPress:
      // Buttons 4 and 5 are the wheel (away from and towards the user); 6 and 7 tilt it.
      if (e.xbutton.button == 4 || e.xbutton.button == 5) {
        tracker.Wheel(e.xbutton.x_root, e.xbutton.y_root, e.xbutton.button == 4 ? 1 : -1);
      } else if (e.xbutton.button <= 3) {
        tracker.Pressed(e.xbutton.x_root, e.xbutton.y_root, static_cast<uint32_t>(e.xbutton.time));
      }
      break;
    case ButtonRelease:
      if (e.xbutton.button <= 3)
        tracker.Released(e.xbutton.x_root, e.xbutton.y_root, static_cast<uint32_t>(e.xbutton.time));
      break;
    case KeyPress: {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      using Key = PopupMenuTracker::MenuKey;
      if (sym == XK_Escape) tracker.Key(Key::kEscape);
      if (sym == XK_Up) tracker.Key(Key::kUp);
      if (sym == XK_Down) tracker.Key(Key::kDown);
      if (sym == XK_Left) tracker.Key(Key::kLeft);
      if (sym == XK_Right) tracker.Key(Key::kRight);
      if (sym == XK_Return || sym == XK_KP_Enter) tracker.Key(Key::kChoose);
      break;
    }
    case DestroyNotify:
    case SelectionRequest:
    case SelectionClear:
      // The view's own business goes on: other programs wait for their selection answers, and a
      // host that closes its window ends the menu with it.
      HandleEvent(e);
      if (!mWindow) tracker.Cancel();
      break;
    case ClientMessage:
      // A request to close the view (the window manager's, or its host's passed on) ends the menu
      // without a choice; the view closes once the menu's caller has returned.
      if (e.xclient.window == mWindow && mDeleteAtom && static_cast<unsigned long>(e.xclient.data.l[0]) == mDeleteAtom) {
        mCloseRequested = true;
        tracker.Cancel();
      }
      break;
    default:
      break;
  }
}

bool X11View::SyncMenuWindows(PopupMenuTracker& tracker, std::vector<MenuWindow>& windows) {
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  std::vector<PopupMenuTracker::Level>& levels = tracker.Levels();
  // Windows of levels that closed or were replaced go; levels that opened get one.
  size_t keep = 0;
  while (keep < windows.size() && keep < levels.size() && windows[keep].serial == levels[keep].serial) ++keep;
  while (windows.size() > keep) {
    XDestroyWindow(d, windows.back().win);
    windows.pop_back();
  }
  const bool made = windows.size() < levels.size();
  for (size_t l = windows.size(); l < levels.size(); ++l) {
    const PopupMenuTracker::Level& level = levels[l];
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    attrs.save_under = True;
    attrs.background_pixel = BlackPixel(d, screen);
    attrs.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | PropertyChangeMask;
    MenuWindow w;
    w.serial = level.serial;
    w.win = XCreateWindow(d, RootWindow(d, screen), level.x, level.y, static_cast<unsigned>(level.w),
                          static_cast<unsigned>(level.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attrs);
    XMapRaised(d, w.win);
    windows.push_back(w);
    levels[l].changed = true;
  }
  for (size_t l = 0; l < levels.size(); ++l) {
    if (!levels[l].changed) continue;
    DrawMenuLevel(levels[l], tracker.Sizes(), windows[l].win);
    levels[l].changed = false;
  }
  XFlush(d);
  return made;
}

void X11View::DrawMenuLevel(const PopupMenuTracker::Level& level, const PopupMenuTracker::Metrics& m,
                            unsigned long window) {
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  const DesktopMenuStyle& style = MenuStyle();
  X11Canvas canvas(level.w, level.h);
  canvas.Fill(0, 0, level.w, level.h, PixelOf(style.background));
  const int inset = std::max(1, m.border * 2 / 3);  // the highlight's distance from the frame
  for (size_t i = 0; i < level.items->size(); ++i) {
    const int top = level.ItemTop(i), bottom = level.ItemBottom(i);
    if (bottom <= level.viewTop || top >= level.viewBottom) continue;  // scrolled out of view
    const DesktopMenuItem& item = (*level.items)[i];
    if (item.IsSeparator()) {
      canvas.Fill(inset * 2, top + (bottom - top) / 2, level.w - inset * 4, std::max(1, m.separatorHeight / 7),
                  PixelOf(style.separator));
      continue;
    }
    const bool disabled = (item.flags & kDesktopMenuDisabled) != 0;
    const bool title = (item.flags & kDesktopMenuTitle) != 0;
    const bool hot = static_cast<int>(i) == level.hover && !disabled && !title;
    if (hot) canvas.Fill(inset, top, level.w - 2 * inset, m.itemHeight, PixelOf(style.highlight));
    const RasterPixel ink = PixelOf(hot        ? style.highlightText
                                    : disabled ? style.disabledText
                                    : title    ? style.titleText
                                               : style.text);
    if (item.flags & kDesktopMenuChecked)
      canvas.Text(m.padLeft * 3 / 11, top, m.padLeft * 7 / 11, m.itemHeight, "\xE2\x9C\x93", ink, kMenuFace,
                  m.textPx);
    canvas.Text(m.padLeft, top, level.w - m.padLeft - m.padRight, m.itemHeight, item.label, ink, kMenuFace, m.textPx);
    if (item.hasSubmenu)
      canvas.Text(level.w - m.padRight * 3 / 4, top, m.padRight * 7 / 12, m.itemHeight, "\xE2\x96\xB6", ink,
                  kMenuFace, m.textPx * 10 / 13);
  }
  if (level.scrolls) {
    // The strips cover what the items drew beyond the part on view; each arrow is dimmed once the
    // level cannot scroll further its way.
    const int strip = level.viewTop;
    canvas.Fill(0, 0, level.w, strip, PixelOf(style.background));
    canvas.Fill(0, level.viewBottom, level.w, level.h - level.viewBottom, PixelOf(style.background));
    const int half = std::max(2, m.scrollArrowHeight / 4), cx = level.w / 2;
    const int upY = m.border + m.scrollArrowHeight / 2, downY = level.viewBottom + m.scrollArrowHeight / 2;
    const RasterPixel up = PixelOf(level.scroll > 0 ? style.text : style.disabledText);
    const RasterPixel down = PixelOf(level.scroll < level.MaxScroll() ? style.text : style.disabledText);
    RasterFillTriangle(canvas.Bitmap(), cx - 2 * half, upY + half, cx + 2 * half, upY + half, cx, upY - half, up, 1.0f,
                       kRasterModeCopy);
    RasterFillTriangle(canvas.Bitmap(), cx - 2 * half, downY - half, cx + 2 * half, downY - half, cx, downY + half,
                       down, 1.0f, kRasterModeCopy);
  }
  canvas.Frame(0, 0, level.w, level.h, PixelOf(style.frame));
  canvas.Put(d, window, static_cast<GC>(mGC), DefaultVisual(d, screen), DefaultDepth(d, screen), 0, 0);
}

void X11View::HandleXdnd(XEvent& e) {
  Display* d = D(mDisplay);
  if (e.type == SelectionNotify) {
    if (!mDragSource) return;
    std::string list;
    if (e.xselection.property != None) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // At most 64 KiB of URIs: a drop names a few files, never more.
      if (XGetWindowProperty(d, mWindow, mXdnd[kDropData], 0, 16384, True, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success &&
          data && format == 8) {
        list.assign(reinterpret_cast<const char*>(data), count);
      }
      if (data) XFree(data);
    }
    const std::string path = FirstFileFromUriList(list);
    const int x = mDropX, y = mDropY;
    FinishDrop(!path.empty());
    if (!path.empty() && Client()) Client()->OnFileDrop(path.c_str(), x, y);
    return;
  }
  const Atom type = e.xclient.message_type;
  const ::Window source = static_cast<::Window>(e.xclient.data.l[0]);
  if (type == mXdnd[kEnter]) {
    mDragSource = source;
    mDragVersion = (e.xclient.data.l[1] >> 24) & 0xFF;
  } else if (type == mXdnd[kPosition] && source == mDragSource) {
    const int rootX = static_cast<int>((e.xclient.data.l[2] >> 16) & 0xFFFF);
    const int rootY = static_cast<int>(e.xclient.data.l[2] & 0xFFFF);
    ::Window child = 0;
    XTranslateCoordinates(d, DefaultRootWindow(d), mWindow, rootX, rootY, &mDropX, &mDropY, &child);
    // Every drop is accepted; what it names is looked at when it arrives.
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = source;
    reply.xclient.message_type = mXdnd[kStatus];
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(mWindow);
    reply.xclient.data.l[1] = 1;
    reply.xclient.data.l[4] = static_cast<long>(mXdnd[kActionCopy]);
    XSendEvent(d, source, False, NoEventMask, &reply);
  } else if (type == mXdnd[kDrop] && source == mDragSource) {
    const Time time = mDragVersion >= 1 ? static_cast<Time>(e.xclient.data.l[2]) : CurrentTime;
    XConvertSelection(d, mXdnd[kSelection], mXdnd[kUriList], mXdnd[kDropData], mWindow, time);
  } else if (type == mXdnd[kLeave]) {
    mDragSource = 0;
  }
  XFlush(d);
}

void X11View::FinishDrop(bool accepted) {
  Display* d = D(mDisplay);
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.window = mDragSource;
  reply.xclient.message_type = mXdnd[kFinished];
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(mWindow);
  reply.xclient.data.l[1] = accepted ? 1 : 0;
  reply.xclient.data.l[2] = accepted ? static_cast<long>(mXdnd[kActionCopy]) : 0;
  XSendEvent(d, mDragSource, False, NoEventMask, &reply);
  XFlush(d);
  mDragSource = 0;
}
