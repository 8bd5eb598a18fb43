#pragma once
// The filled area under a curve, gathered column by column and painted as whole row runs.
//
// A curve's fill arrives as thin rectangles, one per spline step (one to three pixel columns each),
// reaching from the curve to a common row: down to it from above, or up to it from below. Painted
// one by one they cost a call per row of every rectangle; gathered here, each row of the area under
// the curve becomes one span per run of neighbouring columns, and the rectangles painted are
// disjoint, so every pixel is blended exactly as often as before. Pixels drawn by the curve's line
// in between must keep their order against the fill: the caller asks Touches before each line piece
// and flushes first when the line meets a pending column.
//
// Allocation: the per-column arrays grow to the widest plot once; nothing else allocates.

#include <algorithm>
#include <vector>

#include "graphics/IGraphicsTypes.h"

class ScopeFillSpans {
 public:
  // Starts gathering for the columns [left, right): pieces above the common row end at row
  // upEdge (exclusive), pieces below it start at row downEdge.
  void Begin(int left, int right, int upEdge, int downEdge);
  // Whether a pending fill covers a pixel of the columns x0..x1 and rows y0..y1 (all inclusive).
  bool Touches(int x0, int x1, int y0, int y1) const;
  // Takes the rectangle in: false when it meets a pending column, reaches past the columns, or
  // touches neither edge row (paint it yourself, after Flush when it met a pending column).
  bool Add(const IRECT& r);
  bool Empty() const { return mFirst > mLast; }

  // Hands every pending fill to paint(IRECT) as disjoint rectangles, each row of a run of
  // neighbouring columns in one rectangle, then forgets them.
  template <typename Paint>
  void Flush(Paint paint) {
    if (Empty()) return;
    Decompose(mUp, mUpEdge, -1, paint);
    Decompose(mDown, mDownEdge, 1, paint);
    for (int c = mFirst; c <= mLast; ++c) mUp[c - mLeft] = mDown[c - mLeft] = 0;
    mFirst = mRight;
    mLast = mLeft - 1;
  }

 private:
  // Heights per column from an edge row (0: nothing pending), spread in the direction given
  // (-1: rows edge - h .. edge - 1, +1: rows edge .. edge + h - 1). Every run of columns of a
  // row range goes out as one rectangle, with a stack of rising heights.
  template <typename Paint>
  void Decompose(const std::vector<int>& heights, int edge, int direction, Paint& paint) {
    mStack.clear();
    for (int c = mFirst; c <= mLast + 1; ++c) {
      const int h = c <= mLast ? heights[c - mLeft] : 0;
      int start = c;
      while (!mStack.empty() && mStack.back().height > h) {
        const Run top = mStack.back();
        mStack.pop_back();
        const int below = std::max(h, mStack.empty() ? 0 : mStack.back().height);
        if (direction < 0) paint(IRECT(top.start, edge - top.height, c, edge - below));
        else paint(IRECT(top.start, edge + below, c, edge + top.height));
        start = top.start;
      }
      if (h > 0 && (mStack.empty() || mStack.back().height < h)) mStack.push_back(Run{start, h});
    }
  }

  struct Run {
    int start, height;
  };
  int mLeft = 0, mRight = 0;
  int mUpEdge = 0, mDownEdge = 0;
  int mFirst = 0, mLast = -1;  // pending columns lie in [mFirst, mLast]
  std::vector<int> mUp, mDown;
  std::vector<Run> mStack;
};
