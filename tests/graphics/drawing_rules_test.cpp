// The arithmetic behind the drawing helpers: frame offsets, text flags and placement, the font
// height correction and the clipping of far-away line end points.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "graphics/DrawingRules.h"

namespace {

TEST(DrawingRules, FrameOffsets) {
  struct Case {
    int frame, count, extent, offset;
  };
  const Case cases[] = {
      {1, 5, 100, 0},   {3, 1, 100, 0},    {3, 5, 100, 40},  {5, 5, 100, 80},   {2, 3, 100, 33},
      {3, 3, 100, 67},  {0, 5, 100, 0},    {-4, 5, 100, 0},  {6, 5, 100, 100},  {INT_MAX, 5, 100, 100},
      {2, 7, 61, 9},    {2, 2, 1, 1},      {3, 5, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameOffset(c.frame, c.count, c.extent), c.offset) << c.frame << " of " << c.count << " over " << c.extent;
}

TEST(DrawingRules, TextFlagsForEveryAlignmentAndAlpha) {
  const int horizontal[] = {0, kRasterTextCenter, kRasterTextRight};
  const int vertical[] = {0, kRasterTextBottom, kRasterTextVCenter};
  const int vAligns[] = {IText::kVAlignTop, IText::kVAlignBottom, IText::kVAlignMiddle};
  for (int align = 0; align < 3; ++align) {
    for (int v = 0; v < 3; ++v) {
      for (int alpha : {255, 128}) {
        IText t;
        t.align = align;
        t.vAlign = vAligns[v];
        t.color.A = alpha;
        const int want = 0x100 | horizontal[align] | vertical[v] | (alpha < 255 ? 0x40000000 : 0);
        EXPECT_EQ(TextFlags(t, false), want) << align << " " << v << " " << alpha;
        EXPECT_EQ(TextFlags(t, true), want | 1);
      }
    }
  }
  IText other;
  other.vAlign = 1;  // anything but 2 and 3 is top
  EXPECT_EQ(TextFlags(other, false) & (kRasterTextBottom | kRasterTextVCenter), 0);
}

TEST(DrawingRules, MeasuredPlacement) {
  struct Case {
    int align;
    IRECT in;
    int w, h;
    IRECT out;
  };
  const Case cases[] = {
      {IText::kAlignCenter, IRECT(), 40, 15, IRECT(-20, 0, 20, 15)},
      {IText::kAlignCenter, IRECT(), 41, 15, IRECT(-20, 0, 21, 15)},     // odd width
      {IText::kAlignCenter, IRECT(10, 5, 21, 9), 8, 12, IRECT(11, 5, 19, 17)},
      {IText::kAlignCenter, IRECT(-11, 0, 0, 0), 4, 1, IRECT(-7, 0, -3, 1)},  // trunc(-5.5) = -5
      {IText::kAlignNear, IRECT(3, 4, 100, 100), 25, 14, IRECT(3, 4, 28, 18)},
      {IText::kAlignFar, IRECT(3, 4, 100, 100), 25, 14, IRECT(75, 4, 100, 18)},
      {IText::kAlignFar, IRECT(), 25, 14, IRECT(-25, 0, 0, 14)},
  };
  for (const Case& c : cases) {
    IRECT r = c.in;
    PlaceMeasuredText(c.align, c.w, c.h, &r);
    EXPECT_EQ(r, c.out) << c.align << " w" << c.w << " -> " << r.L << "," << r.T << "," << r.R << "," << r.B;
  }
}

TEST(DrawingRules, FontHeightCorrection) {
  EXPECT_EQ(CorrectedFontHeight(12, 15), 10);  // trunc(144 / 15 + 0.5)
  EXPECT_EQ(CorrectedFontHeight(12, 12), 12);
  EXPECT_EQ(CorrectedFontHeight(12, 11), 13);
  EXPECT_EQ(CorrectedFontHeight(2, 40), 1);    // never asks for height 0, the "default size"
  // A broken font reporting no line height is left alone instead of dividing by zero.
  EXPECT_EQ(CorrectedFontHeight(12, 0), 12);
  EXPECT_EQ(CorrectedFontHeight(12, -3), 12);
  EXPECT_EQ(CorrectedFontHeight(INT_MAX, 1), 1000000);
}

TEST(DrawingRules, LineEndPointsNeverReachIntConversionUnchecked) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  int p[4];
  EXPECT_FALSE(ClipLineToSafeRange(nan, 0, 10, 10, p));
  EXPECT_FALSE(ClipLineToSafeRange(0, 0, 10, inf, p));
  EXPECT_FALSE(ClipLineToSafeRange(-inf, 0, 10, 10, p));
  EXPECT_FALSE(ClipLineToSafeRange(2e6f, 0, 3e6f, 5, p));  // wholly outside the safe square
  ASSERT_TRUE(ClipLineToSafeRange(1.9f, 2.9f, 10.5f, -3.7f, p));
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[3], -3);
  // A far end point is moved along the line, not clamped, so the slope survives.
  ASSERT_TRUE(ClipLineToSafeRange(0, 0, 1e20f, 5e19f, p));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 1000000);
  EXPECT_EQ(p[3], 500000);
  ASSERT_TRUE(ClipLineToSafeRange(-3e38f, 10, 3e38f, 10, p));
  EXPECT_EQ(p[0], -1000000);
  EXPECT_EQ(p[2], 1000000);
  EXPECT_EQ(p[1], 10);
  // Ends on the square's sides and just beyond them: kept, or moved onto the side along the line.
  struct Case {
    float x1, y1, x2, y2;
    int want[4];
  } cases[] = {{-1e6f, 1e6f, 1e6f, -1e6f, {-1000000, 1000000, 1000000, -1000000}},
               {-0.5f, -0.0f, 0.99f, -999999.9f, {0, 0, 0, -999999}},
               {0, 0, 1000064.0f, 0, {0, 0, 1000000, 0}},
               {5, -1000064.0f, 5, 7, {5, -1000000, 5, 7}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ClipLineToSafeRange(c.x1, c.y1, c.x2, c.y2, p)) << c.x1 << " " << c.y1;
    EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.want, c.want + 4)) << c.x1 << " " << c.y1;
  }
}

}  // namespace
