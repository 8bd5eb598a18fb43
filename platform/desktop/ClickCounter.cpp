/*
 * Counts consecutive presses of the same button that land within kIntervalMs and kSlopPx of the
 * previous one, returning the series length.
 */
#include "platform/desktop/ClickCounter.h"

#include <cstdlib>

int ClickCounter::Press(DesktopButton button, int x, int y, uint32_t timeMs) {
  // Unsigned difference: the server's millisecond clock wraps after 49 days.
  const bool continues = mCount > 0 && button == mButton && timeMs - mTime <= kIntervalMs &&
                         std::abs(x - mX) <= kSlopPx && std::abs(y - mY) <= kSlopPx;
  mCount = continues ? mCount + 1 : 1;
  mButton = button;
  mX = x;
  mY = y;
  mTime = timeMs;
  return mCount;
}
