#pragma once
// A host's own top-level window on the X display, read back pixel by pixel and clicked with real
// input events (XTest). Kept apart from Xlib's headers, whose names clash with the editor's.

class TestDisplay {
 public:
  // Opens $DISPLAY and maps a window of that size; Ok() is false without a display.
  TestDisplay(int width, int height);
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool Ok() const { return mDisplay != nullptr; }
  unsigned long Window() const { return mWindow; }
  // 0xRRGGBB of the window's pixel.
  unsigned long Pixel(int x, int y);
  // A left click at the window's point, as a person makes it.
  void Click(int x, int y);

 private:
  void* mDisplay = nullptr;
  unsigned long mWindow = 0;
};
