#pragma once
// A host's own top-level window on the X display, read back pixel by pixel and clicked with real
// input events (XTest); and the other top-level windows on the display, found by their titles.
// Kept apart from Xlib's headers, whose names clash with the editor's.

class TestDisplay {
 public:
  // Opens $DISPLAY and maps a window of that size; Ok() is false without a display.
  TestDisplay(int width, int height);
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool Ok() const { return mDisplay != nullptr; }
  unsigned long Window() const { return mWindow; }
  // 0xRRGGBB of the window's pixel (this test's window unless another is named).
  unsigned long Pixel(int x, int y) { return PixelOf(mWindow, x, y); }
  unsigned long PixelOf(unsigned long window, int x, int y);
  // A click at the window's point, as a person makes it: button 1 to 3, with Control held or not.
  void Click(int x, int y) { ClickIn(mWindow, x, y, 1, false); }
  void ClickIn(unsigned long window, int x, int y, int button, bool control);
  // The window's point on the screen.
  void ScreenPosition(unsigned long window, int x, int y, int* screenX, int* screenY);
  // The viewable top-level window with this title, or 0.
  unsigned long FindWindowNamed(const char* title);
  // Destroys another program's window, as a window manager or xdotool may.
  void DestroyWindow(unsigned long window);
  // Ends the connection of the program that made the window, as xkill does.
  void KillClientOf(unsigned long window);

 private:
  void* mDisplay = nullptr;
  unsigned long mWindow = 0;
};
