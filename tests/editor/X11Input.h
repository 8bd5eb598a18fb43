#pragma once
// Real input on the X display for the editor's window tests: pointer clicks, wheel turns and keys
// made with XTest, and the open popup menus found as the override-redirect windows on screen. Each
// call uses its own display connection, so a helper thread may click while the editor's thread runs
// its event loop.
//
// Every wait here gives up at the latest when the calling thread's step ends (StepDeadline): a
// window test's step (X11PlugWindow::Act) sets that end for the thread that acts, so no wait
// outlasts its step, whatever time the wait asks for.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// While it lives, every wait of this thread ends at `end` at the latest (an earlier one stays).
class StepDeadline {
 public:
  explicit StepDeadline(std::chrono::steady_clock::time_point end);
  ~StepDeadline();
  StepDeadline(const StepDeadline&) = delete;
  StepDeadline& operator=(const StepDeadline&) = delete;

 private:
  std::chrono::steady_clock::time_point previous_;
};

// When a wait of `seconds` that starts now ends: then, or at this thread's step's end if sooner.
std::chrono::steady_clock::time_point WaitEnd(double seconds);

// The seconds of a wait that lasts until its step ends, however long the step is (no step is this
// long): for a step whose only business is that wait. Outside a step it is an hour.
constexpr int kUntilTheStepEnds = 3600;

// A click of a button (1 left, 3 right) at (x, y) inside window. False when the display or XTest is
// missing.
bool ClickInWindow(unsigned long window, int x, int y, unsigned button = 1);

// The pointer moved to (x, y) inside window, no button held.
bool MoveInWindow(unsigned long window, int x, int y);

// A click as a hand makes it: the button pressed at (x, y) inside window and released holdMs later
// (the X server keeps the time between them, so the events carry it however busy the program is).
bool ClickInWindowHeld(unsigned long window, int x, int y, unsigned button, int holdMs);

// A rectangle on the screen.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// A double click as a hand makes it: pressed at (x, y) inside window, released holdMs later, pressed
// again gapMs after that release, (dx, dy) away (a hand's jitter), and released holdMs later, or
// secondHoldMs when that is given (times the X server keeps).
bool DoubleClickInWindow(unsigned long window, int x, int y, unsigned button, int holdMs, int gapMs, int dx = 0,
                         int dy = 0, int secondHoldMs = -1);
// One click of a run after its first: pressed gapMs after the release before it, (dx, dy) from the
// first press (a hand's wander), and released holdMs later.
struct FurtherClick {
  int gapMs, dx, dy, holdMs;
};
// A run of clicks as a hand makes it (a double or a triple click): pressed at (x, y) inside window,
// released holdMs later, then each further click (times the X server keeps).
bool ClicksInWindow(unsigned long window, int x, int y, unsigned button, int holdMs,
                    const std::vector<FurtherClick>& further);
// The pointer moved to a screen position, then a click there (pressed gapMs after the move, released
// 20 ms later: times the X server keeps).
bool MoveThenClickOnScreen(int x, int y, int gapMs);
// The button pressed at (x, y) inside window, the pointer dragged to the screen position (toX, toY)
// and the button released there holdMs after it arrived.
bool DragFromWindowToScreen(unsigned long window, int x, int y, int toX, int toY, unsigned button = 1,
                            int holdMs = 20);

// A top-level window (no window manager runs) moved to (x, y) on the screen; true once it is there.
bool MoveWindowTo(unsigned long window, int x, int y);

// Each key pressed and released in turn, named as X names its keysym ("4", "Return", "BackSpace").
// False when the display or XTest is missing or a name is unknown.
bool PressKeys(std::initializer_list<const char*> keysymNames);
bool PressKeys(const std::vector<std::string>& keysymNames);

// Watches the screen, from its making on, for the menu windows made (override-redirect top-level
// windows, the tooltip's aside), on a connection of its own: a menu that opens and closes again at once is seen too.
class MenuWatch {
 public:
  MenuWatch();
  ~MenuWatch();
  MenuWatch(const MenuWatch&) = delete;
  MenuWatch& operator=(const MenuWatch&) = delete;
  // The next menu window made, and where; false after `seconds`.
  bool WaitForMade(unsigned long* window, ScreenRect* rect, int seconds = 20);
  // That window destroyed; false after `seconds`.
  bool WaitForDestroyed(unsigned long window, int seconds = 20);

 private:
  void* mDisplay = nullptr;
};

// The screen rectangle of the topmost open menu window; false when none is open.
bool FindOpenMenu(int* x, int* y, int* w, int* h);
// FindOpenMenu until a menu is open and drawn, for at most `seconds`.
bool WaitForOpenMenu(int* x, int* y, int* w, int* h, int seconds = 20);

// How many menu windows are open (the tooltip, the other override-redirect window, not counted).
int MenusOpen();

// A left click at a screen position.
bool ClickOnScreen(int x, int y);
// The pointer moved to a screen position, no button held.
bool MoveOnScreen(int x, int y);
// The wheel turned at a screen position: notches > 0 away from the user (button 4), < 0 towards.
bool WheelOnScreen(int x, int y, int notches);
// A key pressed and released, by its keysym (X11/keysym.h).
bool TypeKey(unsigned long keysym);

// The open menu windows, bottom to top (a submenu above the menu it came from).
std::vector<ScreenRect> OpenMenus();

// The screen rectangle of the viewable top-level window titled title (a message box of our own);
// false when there is none.
bool FindWindowNamed(const char* title, ScreenRect* rect);

// 0xRRGGBB of the w x h screen pixels from (x, y), row by row, -1 for those off the screen; empty
// without a display.
std::vector<long> ScreenPixels(int x, int y, int w, int h);

// 0xRRGGBB of the screen at (x, y); -1 off the screen or without a display.
long ScreenPixel(int x, int y);

// Closes whatever menus are open (Escape, up to four levels), so the editor's thread gets out of
// the menu's loop after a step that failed.
void CloseMenus();

// Asks every viewable top-level window but `keep` (the editor's own) to close, as a window manager
// does: a message box of our own ends unanswered, and the thread it holds goes on.
void CloseOtherTopWindows(unsigned long keep);

// Polls a drawn state (the screen, the menus open, a file a program writes) until it holds; false
// after `seconds`.
bool WaitFor(const std::function<bool()>& condition, int seconds = 5);
