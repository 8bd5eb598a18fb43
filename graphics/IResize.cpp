/*
 * Computes a control's rectangle from its layout. Each coordinate goes through Horizontal or
 * Vertical according to its axis and anchor, using the reference size and scale stored in the
 * IResize. ComputeRect then assembles the result for the layout's mode. TruncToInt and SumToInt
 * clamp at the int range, so extreme scales or sums saturate instead of overflowing.
 */
#include "graphics/IResize.h"

#include <climits>
#include <cmath>

namespace {

// Truncation toward zero, limited to the int range so that no scale can overflow the cast.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::trunc(v));
}

int SumToInt(int a, int b) {
  const long long s = static_cast<long long>(a) + b;
  return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : static_cast<int>(s);
}

int Horizontal(int value, int anchor, const IResize& r) {
  switch (anchor) {
    // With value -10, reference width 100 and scale 1.5, this gives (-10 + 100) * 1.5 = 135, which
    // is 10 units from the right edge before scaling. Anchor 2 falls to the default here and stays
    // unscaled.
    case kAnchorRight: return TruncToInt((static_cast<double>(value) + r.GetRefWidth()) * r.GetScaleX());
    case kAnchorScaled: return TruncToInt(static_cast<double>(value) * r.GetScaleX());
    default: return value;
  }
}

int Vertical(int value, int anchor, const IResize& r) {
  switch (anchor) {
    case kAnchorBottom: return TruncToInt((static_cast<double>(value) + r.GetRefHeight()) * r.GetScaleY());
    case kAnchorScaled: return TruncToInt(static_cast<double>(value) * r.GetScaleY());
    default: return value;
  }
}

}  // namespace

IRECTResize IRECTResize::Scaled(int x, int y, int w, int h) {
  IRECTResize l;
  l.x = {x, kAnchorScaled};
  l.y = {y, kAnchorScaled};
  l.w = {w, kAnchorScaled};
  l.h = {h, kAnchorScaled};
  l.mode = kModeXYWH;
  return l;
}

IRECT IRECTResize::ComputeRect(const IResize& r) const {
  if (mode == kModeXYWH) {
    const int x0 = Horizontal(x.value, x.anchor, r);
    const int y0 = Vertical(y.value, y.anchor, r);
    const int w0 = Horizontal(w.value, w.anchor, r);
    const int h0 = Vertical(h.value, h.anchor, r);
    // Position and extent are scaled separately and then added. For example, x 10 and w 20 at
    // scale 1.5 give x0 15 and w0 30, so R is 45.
    return IRECT(x0, y0, SumToInt(x0, w0), SumToInt(y0, h0));
  }
  if (mode == kModeLTRB) {
    return IRECT(Horizontal(L.value, L.anchor, r), Vertical(T.value, T.anchor, r),
                 Horizontal(R.value, R.anchor, r), Vertical(B.value, B.anchor, r));
  }
  return IRECT();
}
