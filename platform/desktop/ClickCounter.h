#pragma once
// Click counts for window systems that report single presses only (X11): a press of the same
// button within kIntervalMs of the previous one and within kSlopPx of its place continues the
// series (2 = double click, 3 = triple ...); anything else starts a new one.

#include <cstdint>

#include "platform/desktop/DesktopTypes.h"

class ClickCounter {
 public:
  static constexpr uint32_t kIntervalMs = 400;
  static constexpr int kSlopPx = 4;

  int Press(DesktopButton button, int x, int y, uint32_t timeMs);
  void Reset() { mCount = 0; }

 private:
  int mCount = 0;
  DesktopButton mButton = DesktopButton::kLeft;
  int mX = 0, mY = 0;
  uint32_t mTime = 0;
};
