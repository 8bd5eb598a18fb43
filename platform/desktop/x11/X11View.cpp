#include "platform/desktop/x11/X11View.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/desktop/UriList.h"
#include "platform/desktop/x11/X11Draw.h"

namespace {

const char* const kMenuFace = "Sans";
constexpr int kMenuTextPx = 13;
constexpr int kMenuItemH = 20;
constexpr int kMenuSeparatorH = 7;
constexpr int kMenuPadLeft = 22;
constexpr int kMenuPadRight = 24;

// X errors on our own connections (a host window that went away, a parent id that was never
// valid) must not end the host process through Xlib's default handler. Errors on connections
// that are not ours go to whatever handler was installed before.
std::mutex gErrorMutex;
std::set<Display*> gOurDisplays;
int (*gPreviousHandler)(Display*, XErrorEvent*) = nullptr;
bool gHandlerInstalled = false;
std::atomic<int> gLastXError{0};

int OnXError(Display* d, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> lock(gErrorMutex);
    if (gOurDisplays.count(d)) {
      gLastXError = e->error_code;
      return 0;
    }
  }
  return gPreviousHandler ? gPreviousHandler(d, e) : 0;
}

void AdoptDisplay(Display* d) {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gOurDisplays.insert(d);
  if (!gHandlerInstalled) {
    gPreviousHandler = XSetErrorHandler(OnXError);
    gHandlerInstalled = true;
  }
}

void ReleaseDisplay(Display* d) {
  std::lock_guard<std::mutex> lock(gErrorMutex);
  gOurDisplays.erase(d);
}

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

}  // namespace

struct X11View::MenuLevel {
  const std::vector<DesktopMenuItem>* items = nullptr;
  ::Window win = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int hover = -1;
  std::vector<int> tops;
  int ItemAt(int rootX, int rootY) const {
    if (rootX < x || rootX >= x + w || rootY < y || rootY >= y + h) return -2;  // outside
    for (size_t i = 0; i < items->size(); ++i) {
      const int bottom = i + 1 < tops.size() ? tops[i + 1] : h - 3;
      if (rootY - y >= tops[i] && rootY - y < bottom) return static_cast<int>(i);
    }
    return -1;  // inside, on the frame
  }
};

X11View::X11View(DesktopViewClient* client, int width, int height, int fps, unsigned long parentWindow, int x, int y,
                 const char* title, const char* displayName)
    : DesktopView(client, width, height, fps) {
  if (width <= 0 || height <= 0) return;
  mDisplay = XOpenDisplay(displayName);
  if (!mDisplay) return;
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  mTopLevel = parentWindow == 0;
  ::Window parent = mTopLevel ? RootWindow(d, screen) : parentWindow;

  // A bad parent must fail this view, not the process.
  AdoptDisplay(d);
  XSync(d, False);
  gLastXError = 0;
  XWindowAttributes parentAttrs;
  const bool parentOk = XGetWindowAttributes(d, parent, &parentAttrs) != 0;
  if (parentOk) {
    mVisual = parentAttrs.visual;
    mDepth = parentAttrs.depth;
    XSetWindowAttributes attrs;
    attrs.background_pixel = BlackPixel(d, screen);
    attrs.bit_gravity = NorthWestGravity;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                       FocusChangeMask | StructureNotifyMask;
    mWindow = XCreateWindow(d, parent, mTopLevel ? 0 : x, mTopLevel ? 0 : y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, mDepth, InputOutput, parentAttrs.visual,
                            CWBackPixel | CWBitGravity | CWEventMask, &attrs);
  }
  XSync(d, False);
  if (!parentOk || gLastXError != 0 || mWindow == 0) {
    if (mWindow && gLastXError == 0) XDestroyWindow(d, mWindow);
    mWindow = 0;
    XSync(d, False);
    ReleaseDisplay(d);
    XCloseDisplay(d);
    mDisplay = nullptr;
    return;
  }
  if (mTopLevel) {
    XStoreName(d, mWindow, title ? title : "");
    Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    mDeleteAtom = deleteAtom;
    XSetWMProtocols(d, mWindow, &deleteAtom, 1);
  }
  // Files dropped from a file manager (XDND, protocol version 5).
  const char* xdndNames[kXdndAtomCount] = {"XdndAware",    "XdndEnter",    "XdndPosition",     "XdndStatus",
                                           "XdndLeave",    "XdndDrop",     "XdndFinished",     "XdndSelection",
                                           "XdndActionCopy", "text/uri-list", "VORN_DROP_DATA"};
  for (int i = 0; i < kXdndAtomCount; ++i) mXdnd[i] = XInternAtom(d, xdndNames[i], False);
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
  if (!mDisplay) return;
  Display* d = D(mDisplay);
  if (mTooltipWindow) XDestroyWindow(d, mTooltipWindow);
  if (mResizeCursor) XFreeCursor(d, mResizeCursor);
  if (mGC) XFreeGC(d, static_cast<GC>(mGC));
  if (mWindow) XDestroyWindow(d, mWindow);
  XSync(d, False);
  ReleaseDisplay(d);
  XCloseDisplay(d);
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
  if (!DesktopView::Resize(w, h) || !mDisplay || !mWindow) return false;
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
  if (!mDisplay || !mWindow) return false;
  Display* d = D(mDisplay);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(maxWaitMs, 0));
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      HandleEvent(e);
    }
    if (!mWindow) break;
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
    case ButtonPress: {
      const unsigned b = e.xbutton.button;
      const DesktopModifiers mods = ModsFromState(e.xbutton.state);
      if (b >= 4 && b <= 7) {
        // Buttons 4 and 5 are the wheel turned away from and towards the user; 6 and 7 tilt it.
        const bool vertical = b <= 5;
        const int delta = (b == 4 || b == 7) ? 1 : -1;
        if (Client()) {
          Client()->OnWheel(vertical ? DesktopWheelAxis::kVertical : DesktopWheelAxis::kHorizontal, delta,
                            e.xbutton.x, e.xbutton.y, mods);
        }
        break;
      }
      if (b < 1 || b > 3) break;
      XSetInputFocus(D(mDisplay), mWindow, RevertToParent, e.xbutton.time);
      const DesktopButton button = static_cast<DesktopButton>(b);
      mLastClickCount = mClicks.Press(button, e.xbutton.x, e.xbutton.y, static_cast<uint32_t>(e.xbutton.time));
      DispatchButton(true, button, e.xbutton.x, e.xbutton.y, mods, mLastClickCount);
      break;
    }
    case ButtonRelease: {
      const unsigned b = e.xbutton.button;
      if (b < 1 || b > 3) break;
      DispatchButton(false, static_cast<DesktopButton>(b), e.xbutton.x, e.xbutton.y, ModsFromState(e.xbutton.state),
                     mLastClickCount);
      break;
    }
    case MotionNotify: {
      XEvent latest = e;
      while (XCheckTypedWindowEvent(D(mDisplay), mWindow, MotionNotify, &latest)) {
      }
      const unsigned state = latest.xmotion.state;
      const bool held = (state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
      if (Client()) Client()->OnMotion(latest.xmotion.x, latest.xmotion.y, held, ModsFromState(state));
      break;
    }
    case KeyPress:
      DispatchKey(KeyFromEvent(e));
      break;
    case FocusOut:
      // Only the keyboard really leaving this window counts: not focus moving into a child, not
      // the pointer-root notifications X sends when a click gives this window the focus, and not
      // the grabs of our own menus.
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
    case SelectionNotify:
      if (e.xselection.property == mXdnd[kDropData] || e.xselection.property == None) HandleXdnd(e);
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

void X11View::PaintPending() {
  const DesktopRect area = Clip(mInvalid, mWidth, mHeight);
  mInvalid = DesktopRect();
  if (area.Width() <= 0) return;
  mPaintArea = area;
  DispatchPaint(area);
  if (TextFieldOpen()) DrawTextField();
}

void X11View::PutPixels(const uint32_t* pixels, int rowSpanPx, int w, int h) {
  if (!mWindow) return;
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
  if (!field || !mDisplay || !mWindow) return;
  const DesktopTextFieldSpec& spec = field->Spec();
  const int w = spec.rect.Width(), h = spec.rect.Height();
  if (w <= 0 || h <= 0) return;
  X11Canvas canvas(w, h);
  canvas.Fill(0, 0, w, h, RasterMakePixel(255, 255, 255, 255));
  canvas.Frame(0, 0, w, h, RasterMakePixel(255, 90, 90, 90));
  const std::string& text = field->Text();
  const int size = std::max(6, spec.sizePx);
  const int textW = X11TextWidth(text, spec.face, size);
  int textX = 3;
  if (spec.align == 1) textX = (w - textW) / 2;
  if (spec.align == 2) textX = w - 3 - textW;
  const int selX0 = textX + X11TextWidth(text.substr(0, field->SelectionStart()), spec.face, size);
  const int selX1 = textX + X11TextWidth(text.substr(0, field->SelectionEnd()), spec.face, size);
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

void X11View::ShowTooltip(const std::string& text, int x, int y) {
  if (!mDisplay || !mWindow || text.empty()) return;
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  mTooltipText = text;
  const int w = X11TextWidth(text, kMenuFace, 12) + 10;
  const int h = 20;
  if (x >= 0) {
    // A fresh placement (an expose redraws in place, x < 0).
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, mWindow, RootWindow(d, screen), x, y, &rootX, &rootY, &child);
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
  if (!mDisplay || !mTooltipWindow) return;
  XUnmapWindow(D(mDisplay), mTooltipWindow);
  XFlush(D(mDisplay));
}

void X11View::SetCursor(DesktopCursor cursor) {
  if (!mDisplay || !mWindow) return;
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

void X11View::ShowMenuLevel(std::vector<MenuLevel>& levels, const std::vector<DesktopMenuItem>* items, int rootX,
                            int rootY) {
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  MenuLevel level;
  level.items = items;
  int width = 60, top = 3;
  for (const DesktopMenuItem& item : *items) {
    level.tops.push_back(top);
    top += item.IsSeparator() ? kMenuSeparatorH : kMenuItemH;
    if (!item.IsSeparator()) width = std::max(width, X11TextWidth(item.label, kMenuFace, kMenuTextPx));
  }
  level.w = width + kMenuPadLeft + kMenuPadRight;
  level.h = top + 3;
  const int screenW = DisplayWidth(d, screen), screenH = DisplayHeight(d, screen);
  level.x = std::max(0, std::min(rootX, screenW - level.w));
  level.y = std::max(0, std::min(rootY, screenH - level.h));
  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  attrs.save_under = True;
  attrs.background_pixel = WhitePixel(d, screen);
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
  level.win = XCreateWindow(d, RootWindow(d, screen), level.x, level.y, static_cast<unsigned>(level.w),
                            static_cast<unsigned>(level.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attrs);
  XMapRaised(d, level.win);
  levels.push_back(level);
}

void X11View::DrawMenuLevel(MenuLevel& level) {
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  X11Canvas canvas(level.w, level.h);
  canvas.Fill(0, 0, level.w, level.h, RasterMakePixel(255, 242, 242, 242));
  canvas.Frame(0, 0, level.w, level.h, RasterMakePixel(255, 128, 128, 128));
  for (size_t i = 0; i < level.items->size(); ++i) {
    const DesktopMenuItem& item = (*level.items)[i];
    const int top = level.tops[i];
    if (item.IsSeparator()) {
      canvas.Fill(4, top + kMenuSeparatorH / 2, level.w - 8, 1, RasterMakePixel(255, 180, 180, 180));
      continue;
    }
    const bool disabled = (item.flags & kDesktopMenuDisabled) != 0;
    const bool title = (item.flags & kDesktopMenuTitle) != 0;
    const bool hot = static_cast<int>(i) == level.hover && !disabled && !title;
    if (hot) canvas.Fill(2, top, level.w - 4, kMenuItemH, RasterMakePixel(255, 56, 117, 215));
    const RasterPixel ink = hot        ? RasterMakePixel(255, 255, 255, 255)
                            : disabled ? RasterMakePixel(255, 150, 150, 150)
                            : title    ? RasterMakePixel(255, 90, 90, 90)
                                       : RasterMakePixel(255, 0, 0, 0);
    if (item.flags & kDesktopMenuChecked) canvas.Text(6, top, 14, kMenuItemH, "\xE2\x9C\x93", ink, kMenuFace, kMenuTextPx);
    canvas.Text(kMenuPadLeft, top, level.w - kMenuPadLeft - kMenuPadRight, kMenuItemH, item.label, ink, kMenuFace,
                kMenuTextPx);
    if (item.hasSubmenu) canvas.Text(level.w - 18, top, 14, kMenuItemH, "\xE2\x96\xB6", ink, kMenuFace, kMenuTextPx - 3);
  }
  canvas.Put(d, level.win, static_cast<GC>(mGC), DefaultVisual(d, screen), DefaultDepth(d, screen), 0, 0);
}

DesktopMenuPath X11View::RunPopupMenu(const DesktopMenu& menu, int x, int y) {
  if (!mDisplay || !mWindow || menu.items.empty()) return {};
  Display* d = D(mDisplay);
  const int screen = DefaultScreen(d);
  HideTooltip();
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, mWindow, RootWindow(d, screen), x, y, &rootX, &rootY, &child);

  std::vector<MenuLevel> levels;
  levels.reserve(8);
  ShowMenuLevel(levels, &menu.items, rootX, rootY);
  XSync(d, False);
  // The grab fails while the menu window is not yet viewable; give the server a moment. Without
  // the pointer grab a click elsewhere would never reach the menu to close it, so the menu is
  // not shown at all then.
  bool grabbed = false;
  for (int attempt = 0; attempt < 50 && !grabbed; ++attempt) {
    grabbed = XGrabPointer(d, levels[0].win, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                           GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!grabbed) {
    XDestroyWindow(d, levels[0].win);
    XSync(d, False);
    return {};
  }
  XGrabKeyboard(d, levels[0].win, True, GrabModeAsync, GrabModeAsync, CurrentTime);

  auto closeFrom = [&](size_t first) {
    while (levels.size() > first) {
      XDestroyWindow(d, levels.back().win);
      levels.pop_back();
    }
  };
  auto pathTo = [&](size_t levelIdx, int item) {
    DesktopMenuPath path;
    for (size_t l = 0; l < levelIdx; ++l) path.push_back(levels[l].hover);
    path.push_back(item);
    return path;
  };
  // Hover on an item: the menus below it close; a submenu item opens its submenu beside it.
  auto hoverItem = [&](size_t l, int item) {
    if (levels[l].hover == item && levels.size() > l + 1) return;
    const bool sameOpen = levels[l].hover == item;
    levels[l].hover = item;
    if (!sameOpen) closeFrom(l + 1);
    DrawMenuLevel(levels[l]);
    if (item >= 0) {
      const DesktopMenuItem& it = (*levels[l].items)[item];
      if (it.hasSubmenu && !it.IsSeparator() && !it.submenu.empty() && levels.size() == l + 1) {
        ShowMenuLevel(levels, &it.submenu, levels[l].x + levels[l].w - 3, levels[l].y + levels[l].tops[item] - 3);
      }
    }
  };

  DesktopMenuPath result;
  bool done = false;
  while (!done) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case Expose: {
        if (e.xexpose.count != 0) break;
        for (MenuLevel& level : levels) {
          if (level.win == e.xany.window) DrawMenuLevel(level);
        }
        if (e.xany.window == mWindow) Invalidate(DesktopRect{0, 0, mWidth, mHeight});
        break;
      }
      case MotionNotify:
      case ButtonPress:
      case ButtonRelease: {
        const int rx = e.type == MotionNotify ? e.xmotion.x_root : e.xbutton.x_root;
        const int ry = e.type == MotionNotify ? e.xmotion.y_root : e.xbutton.y_root;
        int foundLevel = -1, foundItem = -1;
        for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
          const int item = levels[l].ItemAt(rx, ry);
          if (item != -2) {
            foundLevel = l;
            foundItem = item;
            break;
          }
        }
        if (e.type == MotionNotify) {
          if (foundLevel >= 0 && foundItem >= 0) hoverItem(static_cast<size_t>(foundLevel), foundItem);
        } else if (e.type == ButtonPress) {
          if (foundLevel < 0) done = true;  // a press outside every menu cancels
        } else if (foundLevel >= 0 && foundItem >= 0) {
          const DesktopMenuItem& it = (*levels[foundLevel].items)[foundItem];
          if (it.IsChoosable()) {
            result = pathTo(static_cast<size_t>(foundLevel), foundItem);
            done = true;
          } else {
            hoverItem(static_cast<size_t>(foundLevel), foundItem);
          }
        }
        break;
      }
      case KeyPress: {
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        MenuLevel& level = levels.back();
        const int n = static_cast<int>(level.items->size());
        if (sym == XK_Escape) {
          done = true;
        } else if (sym == XK_Down || sym == XK_Up) {
          const int step = sym == XK_Down ? 1 : -1;
          int i = level.hover;
          for (int k = 0; k < n; ++k) {
            i = (i + step + n) % n;
            if (!(*level.items)[i].IsSeparator()) break;
          }
          hoverItem(levels.size() - 1, i);
        } else if (sym == XK_Left && levels.size() > 1) {
          closeFrom(levels.size() - 1);
        } else if ((sym == XK_Right || sym == XK_Return || sym == XK_KP_Enter) && level.hover >= 0) {
          const DesktopMenuItem& it = (*level.items)[level.hover];
          if (it.IsChoosable() && sym != XK_Right) {
            result = pathTo(levels.size() - 1, level.hover);
            done = true;
          } else if (it.hasSubmenu && !it.submenu.empty()) {
            const size_t l = levels.size() - 1;
            ShowMenuLevel(levels, &it.submenu, levels[l].x + levels[l].w - 3, levels[l].y + levels[l].tops[level.hover]);
          }
        }
        break;
      }
      default:
        break;
    }
  }
  XUngrabKeyboard(d, CurrentTime);
  XUngrabPointer(d, CurrentTime);
  closeFrom(0);
  XSync(d, False);
  mClicks.Reset();
  return IsValidMenuPath(menu, result) ? result : DesktopMenuPath();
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
