/*
 * Gathers the fill rectangles under a curve into per-column heights above and below two edge rows.
 * Begin sets the column range and edges and keeps the arrays at the widest size seen. Add accepts
 * only pieces that sit on an edge row and overlap no pending column, and Touches lets the caller
 * find out when a line piece must wait for a flush.
 */
#include "editor/display/ScopeFillSpans.h"

#include <algorithm>

void ScopeFillSpans::Begin(int left, int right, int upEdge, int downEdge) {
  mLeft = left;
  // A right edge left of left is read as an empty range, so the width below is never negative.
  mRight = std::max(right, left);
  mUpEdge = upEdge;
  mDownEdge = downEdge;
  const std::size_t width = static_cast<std::size_t>(mRight - mLeft);
  // The arrays only grow; a narrower plot reuses them, and Flush leaves them zeroed.
  if (mUp.size() < width) {
    mUp.assign(width, 0);
    mDown.assign(width, 0);
    mStack.reserve(width + 1);
  }
  // Empty range: mFirst past mLast, so Touches and Add scan nothing until a piece is added.
  mFirst = mRight;
  mLast = mLeft - 1;
}

bool ScopeFillSpans::Touches(int x0, int x1, int y0, int y1) const {
  const int from = std::max(std::min(x0, x1), mFirst), to = std::min(std::max(x0, x1), mLast);
  const int top = std::min(y0, y1), bottom = std::max(y0, y1);
  for (int c = from; c <= to; ++c) {
    const int up = mUp[c - mLeft], down = mDown[c - mLeft];
    // An upward piece of height h covers rows mUpEdge - h .. mUpEdge - 1; with mUpEdge 100 and h
    // 5, rows 95..99.
    if (up > 0 && top < mUpEdge && bottom >= mUpEdge - up) return true;
    if (down > 0 && bottom >= mDownEdge && top < mDownEdge + down) return true;
  }
  return false;
}

bool ScopeFillSpans::Add(const IRECT& r) {
  if (r.L < mLeft || r.R > mRight || r.R <= r.L || r.B <= r.T) return false;
  // A rectangle whose bottom is the up edge counts as upward even if its top also equals the down
  // edge.
  const bool up = r.B == mUpEdge, down = !up && r.T == mDownEdge;
  if (!up && !down) return false;
  // Any pending column in either direction rejects the whole piece, so no pixel is stored twice.
  for (int c = std::max(r.L, mFirst); c < std::min(r.R, mLast + 1); ++c)
    if (mUp[c - mLeft] > 0 || mDown[c - mLeft] > 0) return false;
  std::vector<int>& heights = up ? mUp : mDown;
  for (int c = r.L; c < r.R; ++c) heights[c - mLeft] = r.B - r.T;
  mFirst = std::min(mFirst, r.L);
  mLast = std::max(mLast, r.R - 1);
  return true;
}
