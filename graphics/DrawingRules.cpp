#include "graphics/DrawingRules.h"

#include <algorithm>
#include <cmath>

int FrameOffset(int frame, int frameCount, int extent) {
  if (frameCount < 2 || frame < 2 || extent <= 0) return 0;
  const double offset = std::trunc((frame - 1.0) * extent / frameCount + 0.5);
  return offset >= extent ? extent : static_cast<int>(offset);
}

int TextFlags(const IText& text, bool measure) {
  int flags = kRasterTextNoClip;
  if (text.color.A < 255) flags |= kRasterTextUseInkAlpha;
  if (text.align == IText::kAlignCenter) flags |= kRasterTextCenter;
  else if (text.align == IText::kAlignFar) flags |= kRasterTextRight;
  if (text.vAlign == IText::kVAlignMiddle) flags |= kRasterTextVCenter;
  else if (text.vAlign == IText::kVAlignBottom) flags |= kRasterTextBottom;
  if (measure) flags |= kRasterTextMeasure;
  return flags;
}

void PlaceMeasuredText(int align, int w, int h, IRECT* rect) {
  if (align == IText::kAlignCenter) {
    const int mid = static_cast<int>(std::trunc((static_cast<double>(rect->L) + rect->R) * 0.5));
    rect->L = mid - w / 2;
    rect->R = rect->L + w;
  } else if (align == IText::kAlignFar) {
    rect->L = rect->R - w;
  } else {
    rect->R = rect->L + w;
  }
  rect->B = rect->T + h;
}

int CorrectedFontHeight(int requested, int lineHeight) {
  if (lineHeight <= 0 || lineHeight == requested) return requested;
  const double h = requested;
  const double corrected = std::trunc(h * h / lineHeight + 0.5);
  return static_cast<int>(std::clamp(corrected, 1.0, 1e6));
}

bool ClipLineToSafeRange(float x1, float y1, float x2, float y2, int out[4]) {
  // Both ends inside the square (the curves' thousands of short pieces per frame): no side cuts, and
  // the clipping below would give the truncated ends themselves. NaN fails every comparison.
  const auto inside = [](float v) { return v >= -kSafeCoordinate && v <= kSafeCoordinate; };
  if (inside(x1) && inside(y1) && inside(x2) && inside(y2)) {
    out[0] = static_cast<int>(x1);
    out[1] = static_cast<int>(y1);
    out[2] = static_cast<int>(x2);
    out[3] = static_cast<int>(y2);
    return true;
  }
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
  const double ax = x1, ay = y1, bx = x2, by = y2, dx = bx - ax, dy = by - ay;
  // Liang-Barsky: the parameter interval [t0, t1] of the segment inside the square. Every side that
  // cuts an end sets that coordinate exactly: computing it as a + t * d cancels catastrophically
  // when the end points are astronomically far away (a diagonal from -1e30 to 1e30 stays a diagonal).
  const double K = kSafeCoordinate;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax + K, K - ax, ay + K, K - ay};
  const double side[4] = {-K, K, -K, K};
  double t0 = 0.0, t1 = 1.0, t[4] = {0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    t[i] = q[i] / p[i];
    if (p[i] < 0.0) t0 = std::max(t0, t[i]);
    else t1 = std::min(t1, t[i]);
  }
  if (t0 > t1) return false;
  double e[4] = {ax, ay, bx, by};
  if (t0 > 0.0) e[0] = ax + t0 * dx, e[1] = ay + t0 * dy;
  if (t1 < 1.0) e[2] = ax + t1 * dx, e[3] = ay + t1 * dy;
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0.0 && t0 > 0.0 && t[i] == t0) e[i / 2] = side[i];
    if (p[i] > 0.0 && t1 < 1.0 && t[i] == t1) e[2 + i / 2] = side[i];
  }
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int>(std::trunc(std::clamp(e[i], -K, K)));
  return true;
}
