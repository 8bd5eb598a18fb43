// IGraphics's drawing surface end to end on the real raster kit: the caches, bitmap drawing with
// clipping and frames, solid primitives and their blending, and text.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "graphics/IGraphics.h"
#include "tests/support/AllocationCounter.h"

namespace {

// Every image is 10 x 6 (or as named, "WxH"), each pixel encoding its own position and the id.
class TestGraphics : public IGraphics {
 public:
  // No plug-in is given, so the draw bitmaps are made here directly.
  TestGraphics(int w = 40, int h = 30) : IGraphics(nullptr, w, h, 60) { CreateDrawBitmaps(); }

  // Every call is counted under its name, with null counted as "", so tests can prove that a cache
  // hit never reached this loader. The name is parsed as "WxH", and the 10 x 6 defaults stay
  // wherever parsing stops.
  LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) override {
    ++loads[name ? name : ""];
    if (!name || std::string(name) == "missing") return nullptr;
    int w = 10, h = 6;
    std::sscanf(name, "%dx%d", &w, &h);
    auto* b = new LICE_MemBitmap(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->Row(y)[x] = Pixel(x, y, resourceId);
    return b;
  }
  // The first argument is alpha, and red, green and blue carry x, y and the low byte of the id. A
  // pixel read back therefore names its source position, and images up to 255 wide stay distinct.
  static RasterPixel Pixel(int x, int y, int id) { return RasterMakePixel(255, x, y, id & 255); }

  // This reads the off-screen bitmap directly, ignoring any draw rectangle, so tests see exactly
  // what reached it.
  RasterPixel At(int x, int y) const { return GetDrawBitmap()->Row(y)[x]; }
  // Clear writes every pixel regardless of the draw rectangle, so each case starts from a known
  // picture.
  void Clear(RasterPixel p = kBackground) {
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) GetDrawBitmap()->Row(y)[x] = p;
  }

  static constexpr RasterPixel kBackground = RasterMakePixel(255, 250, 250, 250);
  std::map<std::string, int> loads;
};

// Images are cached by resource id alone. The second request for id 101 returns the 12 x 8 image
// and never calls the loader for "3x3", and the density recorded is the one set before the load.
TEST(BitmapCache, LoadsOncePerIdAndSurvivesMissingImages) {
  TestGraphics g;
  g.SetBitmapDensity(2.0, 2.0);
  const IBitmap a = g.LoadBitmapResource(101, "12x8", 4, true);
  const IBitmap b = g.LoadBitmapResource(101, "3x3");  // same id, another name: the first image
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(b.width, 12);
  EXPECT_EQ(b.height, 8);
  EXPECT_EQ(a.frameCount, 4);
  EXPECT_TRUE(a.framesSideBySide);
  EXPECT_EQ(a.resourceId, 101);
  EXPECT_EQ(a.densityX, 2.0);
  EXPECT_EQ(g.loads["3x3"], 0);

  // A missing image gives a 0 x 0 handle without pixels, is not cached, and draws nothing.
  IBitmap missing = g.LoadBitmapResource(102, "missing", 3);
  EXPECT_EQ(missing.pixels, nullptr);
  EXPECT_EQ(missing.width, 0);
  EXPECT_EQ(missing.height, 0);
  EXPECT_EQ(missing.frameCount, 3);
  g.LoadBitmapResource(102, "missing");
  // The loader count is 2 because a failed load is not cached, so the same id is tried again.
  EXPECT_EQ(g.loads["missing"], 2);
  IRECT r(0, 0, 10, 10);
  g.SetDrawRect(IRECT(0, 0, 40, 30));
  g.Clear();
  // Unlike the other draw calls in these tests, drawing a handle without pixels returns false.
  EXPECT_FALSE(g.DrawBitmap(&missing, &r, 0, 0));
  EXPECT_FALSE(g.DrawBitmapFrame(&missing, &r, 2));
  const IBitmap scaledMissing = g.GetScaledBitmap(&missing, 5, 5);
  EXPECT_EQ(scaledMissing.pixels, nullptr);
  EXPECT_EQ(g.At(0, 0), TestGraphics::kBackground);
}

// There is one scaled copy per resource id, whatever size is asked for, until
// ClearScaledBitmapCache runs.
TEST(ScaledBitmapCache, OneCopyPerIdUntilCleared) {
  TestGraphics g;
  g.SetBitmapDensity(2.0, 2.0);
  IBitmap src = g.LoadBitmapResource(120, "20x12", 3, false);
  g.SetBitmapDensity(1.5, 1.5);
  const IBitmap first = g.GetScaledBitmap(&src, 10, 6);
  ASSERT_NE(first.pixels, nullptr);
  EXPECT_EQ(first.width, 10);
  EXPECT_EQ(first.height, 6);
  EXPECT_EQ(first.frameCount, 3);
  EXPECT_FALSE(first.framesSideBySide);
  EXPECT_EQ(first.resourceId, 120);
  EXPECT_EQ(first.densityX, 1.5);  // the current density, not the source's
  // The copy is a centre-aligned 2:1 average of the source.
  const RasterPixel p = first.pixels->Row(2)[3];
  // Copy pixel (3, 2) averages source columns 6 and 7 and rows 4 and 5. Red is (6 + 7) / 2 = 6.5,
  // which rounds to 7, and green is (4 + 5) / 2 = 4.5, which rounds to 5.
  EXPECT_EQ(RasterPixelR(p), 7);  // mean of columns 6 and 7, rounded half up
  EXPECT_EQ(RasterPixelG(p), 5);
  EXPECT_EQ(RasterPixelA(p), 255);

  // This request is for 30 x 18, but without a clear it gets the cached 10 x 6 copy.
  const IBitmap again = g.GetScaledBitmap(&src, 30, 18);  // another size, no clear: the first copy
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_EQ(again.width, 10);

  g.ClearScaledBitmapCache();
  const IBitmap fresh = g.GetScaledBitmap(&src, 30, 18);
  ASSERT_NE(fresh.pixels, nullptr);
  EXPECT_EQ(fresh.width, 30);
  EXPECT_EQ(fresh.height, 18);
  EXPECT_EQ(g.GetScaledBitmap(nullptr, 3, 3).pixels, nullptr);
}

// The expected picture is rebuilt pixel by pixel. A pixel is drawn only inside both the draw
// rectangle and dest, and where the source coordinate u = srcX + x - dest.L lies in 0..14 (v
// likewise in 0..8). For example, in the third case x = 8 shows source column 2 + 8 - 5 = 5.
TEST(DrawBitmap, ClipsToTheDrawRectangleAndOffsetsTheSource) {
  TestGraphics g;
  IBitmap b = g.LoadBitmapResource(7, "15x9");
  struct Case {
    IRECT drawRect, dest;
    int srcX, srcY;
  };
  const Case cases[] = {
      {IRECT(0, 0, 40, 30), IRECT(5, 4, 20, 13), 0, 0},
      {IRECT(8, 6, 16, 11), IRECT(5, 4, 20, 13), 0, 0},    // dest partly outside the draw rectangle
      {IRECT(8, 6, 16, 11), IRECT(5, 4, 20, 13), 2, 1},    // with a source offset
      {IRECT(0, 0, 40, 30), IRECT(-6, -3, 9, 6), 0, 0},    // dest partly off the bitmap
      {IRECT(0, 0, 40, 30), IRECT(30, 25, 50, 40), 0, 0},  // and off the other side
      {IRECT(0, 0, 40, 30), IRECT(2, 2, 30, 30), 0, 0},    // dest larger than the image
      {IRECT(20, 20, 30, 30), IRECT(0, 0, 10, 10), 0, 0},  // no overlap: nothing
      {IRECT(0, 0, 40, 30), IRECT(1, 1, 11, 7), 16, 0},    // source wholly past the image
      {IRECT(0, 0, 40, 30), IRECT(1, 1, 11, 7), INT_MAX, INT_MIN},
  };
  for (const Case& c : cases) {
    g.Clear();
    g.SetDrawRect(c.drawRect);
    IRECT dest = c.dest;
    EXPECT_TRUE(g.DrawBitmap(&b, &dest, c.srcX, c.srcY, nullptr));
    // The destination rectangle passed in is left unchanged by the call.
    EXPECT_EQ(dest, c.dest);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // These are 64-bit sums so that the INT_MAX / INT_MIN offsets of the last case cannot
        // overflow the expectation.
        const long long u = static_cast<long long>(c.srcX) + x - c.dest.L, v = static_cast<long long>(c.srcY) + y - c.dest.T;
        const bool drawn = c.drawRect.Contains(x, y) && c.dest.Contains(x, y) && u >= 0 && u < 15 && v >= 0 && v < 9;
        const RasterPixel want =
            drawn ? TestGraphics::Pixel(static_cast<int>(u), static_cast<int>(v), 7) : TestGraphics::kBackground;
        ASSERT_EQ(g.At(x, y), want) << "at " << x << "," << y << " dest " << c.dest.L << "," << c.dest.T;
      }
    }
  }
}

// The 100 x 4 image in 5 side-by-side frames has 20-wide frames, and the 4 x 30 image in 3 stacked
// frames has 10-high frames. Frames count from 1, so frame 3 starts at x = 40.
TEST(DrawBitmapFrame, PicksTheFrame) {
  TestGraphics g;
  g.SetDrawRect(IRECT(0, 0, 40, 30));
  IBitmap across = g.LoadBitmapResource(8, "100x4", 5, true);
  IBitmap stacked = g.LoadBitmapResource(9, "4x30", 3, false);
  struct Case {
    IBitmap* bitmap;
    int frame;
    int srcX, srcY;  // -1: nothing drawn
  };
  // Frames 0 and -2 draw frame 1, while frame 6, past the count, draws nothing but still returns
  // true.
  const Case cases[] = {{&across, 1, 0, 0}, {&across, 3, 40, 0}, {&across, 5, 80, 0}, {&across, 0, 0, 0},
                        {&across, -2, 0, 0}, {&across, 6, -1, -1}, {&stacked, 2, 0, 10}, {&stacked, 3, 0, 20}};
  for (const Case& c : cases) {
    g.Clear();
    IRECT dest(3, 2, 23, 12);
    EXPECT_TRUE(g.DrawBitmapFrame(c.bitmap, &dest, c.frame));
    if (c.srcX < 0) {
      EXPECT_EQ(g.At(3, 2), TestGraphics::kBackground) << c.frame;
    } else {
      EXPECT_EQ(g.At(3, 2), TestGraphics::Pixel(c.srcX, c.srcY, c.bitmap->resourceId)) << c.frame;
    }
  }
}

TEST(SolidPrimitives, DefaultBlendAppliesTheColoursAlpha) {
  TestGraphics g;
  // Shapes fill outside this 5 x 5 draw rectangle; only the bitmap's bounds clip them.
  g.SetDrawRect(IRECT(0, 0, 5, 5));  // shapes ignore the draw rectangle
  const RasterPixel white = RasterMakePixel(255, 255, 255, 255);
  g.Clear(white);
  IRECT r(10, 10, 20, 20);
  // With the default blend the colour's alpha 127 mixes over white: 255 + (63 - 255) x 127 / 255
  // is about 160.
  EXPECT_TRUE(g.FillRect(&ColorShade, &r));  // alpha 127: about half way to (63, 63, 63)
  EXPECT_NEAR(RasterPixelR(g.At(15, 15)), 160, 1);
  IChannelBlend plain(kBlendCopy);
  EXPECT_TRUE(g.FillRect(&ColorShade, &r, &plain));  // plain copy: the colour as it is
  EXPECT_EQ(g.At(15, 15), ColorShade.ToPixel());
  IChannelBlend grayed(kBlendCopyAlpha, kGrayedBlendWeight);
  g.Clear(RasterMakePixel(255, 0, 0, 0));
  EXPECT_TRUE(g.FillRect(&ColorWhite, &r, &grayed));
  // Copy-alpha at the grayed weight puts white over black at 0.25, and 255 x 0.25 = 63.75 rounds
  // to 64.
  EXPECT_EQ(RasterPixelR(g.At(15, 15)), 64);
  EXPECT_EQ(g.At(9, 9), RasterMakePixel(255, 0, 0, 0));
  EXPECT_EQ(g.At(20, 15), RasterMakePixel(255, 0, 0, 0));  // right edge exclusive
  IRECT huge(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // A rectangle spanning the whole int range is clipped to the bitmap, so even the last pixel (39,
  // 29) is filled.
  EXPECT_TRUE(g.FillRect(&ColorWhite, &huge));
  EXPECT_EQ(g.At(39, 29), white);

  // DrawLineColorAlpha passes A / 255 as opacity, and the default blend applies A again.
  const IColor half(128, 255, 255, 255);
  g.Clear(RasterMakePixel(255, 0, 0, 0));
  EXPECT_TRUE(g.DrawLineColorAlpha(&half, 0, 3, 39, 3));
  // Alpha 128 is applied twice, once as opacity and once by the default blend: 255 x (128 / 255)^2
  // is about 64. With a plain copy blend, or through DrawLine, it is applied once, giving 128.
  EXPECT_NEAR(RasterPixelR(g.At(20, 3)), 64, 1);
  EXPECT_TRUE(g.DrawLineColorAlpha(&half, 0, 5, 39, 5, &plain));
  EXPECT_NEAR(RasterPixelR(g.At(20, 5)), 128, 1);
  EXPECT_TRUE(g.DrawLine(&half, 0, 7, 39, 7));
  EXPECT_NEAR(RasterPixelR(g.At(20, 7)), 128, 1);
}

// NaN or infinite coordinates skip the shape yet return true. Only a null colour returns false.
TEST(SolidPrimitives, EndPointsAreTruncatedAndBadCoordinatesSkipped) {
  TestGraphics g;
  g.Clear();
  const float nan = NAN, inf = INFINITY;
  EXPECT_TRUE(g.DrawLine(&ColorRed, nan, 0, 10, 10));
  EXPECT_TRUE(g.DrawLine(&ColorRed, 0, 0, inf, 10, nullptr, true));
  EXPECT_TRUE(g.FillCircle(&ColorRed, 10, 10, nan));
  EXPECT_TRUE(g.FillCircle(&ColorRed, 10, 10, -inf));
  EXPECT_TRUE(g.FillCircle(&ColorRed, INT_MIN, INT_MAX, 3));
  EXPECT_EQ(g.At(10, 10), TestGraphics::kBackground);
  EXPECT_FALSE(g.DrawLine(nullptr, 0, 0, 1, 1));

  // Endpoints are truncated, not rounded, so 2.9 gives 2 and 6.99 gives 6, and both end pixels are
  // drawn.
  EXPECT_TRUE(g.DrawLine(&ColorRed, 2.9f, 1.7f, 6.99f, 1.2f));  // (2, 1) to (6, 1)
  for (int x = 0; x < 10; ++x) EXPECT_EQ(g.At(x, 1) == ColorRed.ToPixel(), x >= 2 && x <= 6) << x;
  g.Clear();
  // Far-off endpoints are clipped along the line, so the diagonal still covers (0, 0) through (29,
  // 29) and touches nothing beside it.
  EXPECT_TRUE(g.DrawLine(&ColorRed, -1e30f, -1e30f, 1e30f, 1e30f));  // the diagonal, clipped
  for (int i = 0; i < 30; ++i) EXPECT_EQ(g.At(i, i), ColorRed.ToPixel()) << i;
  EXPECT_EQ(g.At(5, 6), TestGraphics::kBackground);

  g.Clear();
  EXPECT_TRUE(g.FillCircle(&ColorBlue, 20, 15, 3.0f));
  // The radius is inclusive: at radius 3 from x = 20, x = 23 is filled and x = 24 is not.
  EXPECT_EQ(g.At(23, 15), ColorBlue.ToPixel());
  EXPECT_EQ(g.At(24, 15), TestGraphics::kBackground);
  EXPECT_TRUE(g.FillTriangle(&ColorGreen, 0, 0, 4, 0, 0, 4));
  // Points on the hypotenuse x + y = 4, such as (2, 2), are filled, and (3, 2) just past it is
  // not.
  EXPECT_EQ(g.At(2, 2), ColorGreen.ToPixel());
  EXPECT_EQ(g.At(3, 2), TestGraphics::kBackground);
}

// The bitmap is loaded before counting starts, so only the blits and fills themselves are
// measured.
TEST(DrawingHotPath, BlitsAndFillsDoNotAllocate) {
  TestGraphics g(200, 100);
  IBitmap b = g.LoadBitmapResource(5, "60x40", 2, false);
  g.SetDrawRect(IRECT(0, 0, 200, 100));
  IRECT dest(10, 10, 70, 30), all(0, 0, 200, 100);
  IChannelBlend add(kBlendAdd, 0.5f);
  vorn::test::ScopedAllocationCounter counter;
  g.FillRect(&ColorAmber, &all);
  g.DrawBitmap(&b, &dest, 0, 0);
  g.DrawBitmapFrame(&b, &dest, 2, &add);
  g.DrawLine(&ColorCyan, 0, 0, 199, 57, nullptr, true);
  g.FillCircle(&ColorSalmonFaint, 50, 50, 20, nullptr, true);
  g.FillTriangle(&ColorGold, 0, 0, 100, 20, 30, 90);
  EXPECT_EQ(counter.Count(), 0u);
}

// Only whether the font could be made is used after the delete, so the text tests run only where a
// Verdana-capable font loads.
bool HaveFonts() {
  RasterNativeFont* f = CreateNativeFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana");
  delete f;
  return f != nullptr;
}

TEST(FontCache, OneFontPerKeyWithLineHeightNearTheSize) {
  if (!HaveFonts()) GTEST_SKIP() << "no font file installed; text tests skipped";
  TestGraphics g;
  IText regular(14, ColorBlack), bold(14, ColorBlack, "Verdana", IText::kStyleBold),
      italic(14, ColorBlack, "Verdana", IText::kStyleItalic), again(14, ColorRed);
  LICE_IFont* r = g.GetCachedFont(&regular);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(regular.cachedFont, r);
  // Colour is not part of the cache key, but style is, and the font found is written back into the
  // IText.
  EXPECT_EQ(g.GetCachedFont(&again), r);  // colour is not part of the key
  EXPECT_EQ(again.cachedFont, r);
  LICE_IFont* b = g.GetCachedFont(&bold);
  LICE_IFont* i = g.GetCachedFont(&italic);
  EXPECT_NE(b, r);
  EXPECT_NE(i, r);
  EXPECT_NE(i, b);
  EXPECT_EQ(regular.size, 14);  // the correction changes the request, never the style
  for (int size : {1, 2, 9, 12, 13, 14, 18, 27, 40}) {
    IText t(size, ColorBlack);
    LICE_IFont* f = g.GetCachedFont(&t);
    ASSERT_NE(f, nullptr);
    // Line height stays within 1 of the size, except that size 1 comes out around 2.
    EXPECT_NEAR(f->LineHeight(), std::max(size, 2), 1) << size;
  }
  IText unknown(12, ColorBlack, "Nonexistent Face 77");
  // An unknown face still gives a font rather than null.
  EXPECT_NE(g.GetCachedFont(&unknown), nullptr);
}

TEST(DrawTextInRect, MeasureDrawAndEmptyStrings) {
  if (!HaveFonts()) GTEST_SKIP() << "no font file installed; text tests skipped";
  TestGraphics g(200, 40);
  g.Clear(RasterMakePixel(255, 0, 0, 0));
  IText t(16, ColorWhite);
  IRECT r(0, 0, 200, 40);
  EXPECT_TRUE(g.DrawTextInRect(&t, "", &r));
  EXPECT_TRUE(g.DrawTextInRect(&t, nullptr, &r));
  // Empty and null strings return true without making a font or touching the rectangle.
  EXPECT_EQ(t.cachedFont, nullptr) << "no font is made for nothing to draw";
  EXPECT_EQ(r, IRECT(0, 0, 200, 40));

  IRECT m;
  char text[] = "Band 3: 1.2 kHz";
  EXPECT_TRUE(g.MeasureText(&t, text, &m));
  const int w = m.R - m.L, h = m.B - m.T;
  EXPECT_GT(w, 40);
  EXPECT_NEAR(h, 16, 1);
  // With centred alignment the measured box is placed around x = 0, starting at -(w / 2).
  EXPECT_EQ(m.L, -(w / 2));
  t.align = IText::kAlignFar;
  IRECT far(0, 0, 0, 0);
  EXPECT_TRUE(g.MeasureText(&t, text, &far));
  // With far alignment the box ends at x = 0.
  EXPECT_EQ(far, IRECT(-w, 0, 0, h));

  // Drawn centred and middle, the ink lies inside the rectangle, around its middle.
  t.align = IText::kAlignCenter;
  t.vAlign = IText::kVAlignMiddle;
  IRECT box(20, 5, 180, 35);
  EXPECT_TRUE(g.DrawTextInRect(&t, text, &box));
  EXPECT_EQ(box, IRECT(20, 5, 180, 35));
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (g.At(x, y) != RasterMakePixel(255, 0, 0, 0)) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  // The inked bounds must lie within the centred w x h box inside (20, 5, 180, 35), with one or
  // two pixels of slack at the sides.
  EXPECT_GE(left, 20 + (160 - w) / 2 - 2);
  EXPECT_LE(right, 20 + (160 - w) / 2 + w + 1);
  EXPECT_GE(top, 5 + (30 - h) / 2);
  EXPECT_LE(bottom, 5 + (30 - h) / 2 + h);
}

// Two editors built at once on two threads share nothing but fontconfig; each fills its caches.
// Two editors built at once on two threads (as two plug-in instances may be) share the
// process's font files and glyph rasteriser: each must draw exactly what one editor alone draws.
TEST(FontCache, TwoEditorsBuiltOnTwoThreads) {
  if (!HaveFonts()) GTEST_SKIP() << "no font file installed; text tests skipped";
  struct Result {
    bool allDrawn = true;
    int imageWidth = 0;
    std::vector<RasterPixel> pixels;
  };
  // Each call builds its own editor and returns its whole picture, so the two threads can be
  // compared with a run made alone.
  auto build = [](Result* out) {
    TestGraphics g(100, 30);
    g.Clear();
    for (int size : {10, 12, 13, 14}) {
      IText t(size, ColorBlack, "Verdana", size % 2 ? IText::kStyleBold : IText::kStyleNormal);
      IRECT r(0, 0, 100, 30);
      // The draw is written first in the && so that every size is drawn even after an earlier one
      // fails.
      out->allDrawn = g.DrawTextInRect(&t, "-inf dB", &r) && out->allDrawn;
      // Each size uses its own resource id, so each run fills its bitmap cache with four loads.
      out->imageWidth = g.LoadBitmapResource(100 + size, "8x8").width;
    }
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x) out->pixels.push_back(g.At(x, y));
  };
  Result alone, a, b;
  build(&alone);
  // The reference run is made first, and the two threads then run at the same time.
  std::thread ta(build, &a), tb(build, &b);
  ta.join();
  tb.join();
  int inked = 0;
  // Requiring ink keeps the pixel comparison from passing on two blank pictures.
  for (RasterPixel p : alone.pixels) inked += p != TestGraphics::kBackground ? 1 : 0;
  EXPECT_GT(inked, 20);  // the texts left ink
  for (const Result* r : {&a, &b}) {
    EXPECT_TRUE(r->allDrawn);
    EXPECT_EQ(r->imageWidth, 8);
    EXPECT_EQ(r->pixels, alone.pixels);
  }
}

}  // namespace
