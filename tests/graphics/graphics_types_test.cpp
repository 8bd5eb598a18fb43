// Shared value types: rectangle rules, blend conversion, the palette and the default text style.
#include <gtest/gtest.h>

#include <string>

#include "graphics/IGraphicsTypes.h"

namespace palettetest {
// These objects are defined at namespace scope in another translation unit, with initialisers that
// read the palette and the IText defaults, so the test below sees what that unit's static
// initialisation produced.
extern const IText kStaticText;
extern const IColor kCopiedAmber;
extern const IColor kCopiedTextColor;
}  // namespace palettetest

namespace {

// The colours are compile-time constants, so no start-up order can show them unset.
static_assert(ColorShade.A == 127 && ColorGoldFaint.A == 16, "palette alphas");
// ToPixel is usable in a constant expression, and the packed word is compared whole, so any change
// in channel order or packing fails the build rather than a test.
static_assert(ColorCyan.ToPixel() == (255u | 1u << 8 | 207u << 16 | 247u << 24), "pixel word");
static_assert(IText().color == ColorBlack && IText().textEntryBGColor == ColorWhite &&
                  IText().textEntryFGColor == ColorBlack,
              "default text colours");

// The colours are constant-initialised, so these copies hold the palette values whatever order the
// translation units are initialised in.
TEST(Palette, StaticObjectsInOtherUnitsSeeTheColours) {
  EXPECT_EQ(palettetest::kStaticText.color, ColorBlack);
  EXPECT_EQ(palettetest::kStaticText.textEntryBGColor, ColorWhite);
  EXPECT_EQ(palettetest::kStaticText.textEntryFGColor, ColorBlack);
  EXPECT_EQ(palettetest::kCopiedAmber, IColor(255, 255, 196, 53));
  EXPECT_EQ(palettetest::kCopiedTextColor, IColor(255, 0, 0, 0));
}

TEST(IText, DefaultsAndFaceTruncation) {
  const IText t;
  EXPECT_STREQ(t.face, "Verdana");
  EXPECT_EQ(t.size, 12);
  EXPECT_EQ(t.style, IText::kStyleNormal);
  EXPECT_EQ(t.align, IText::kAlignCenter);
  EXPECT_EQ(t.vAlign, 0);
  EXPECT_EQ(t.cachedFont, nullptr);
  const std::string longName(40, 'x');
  IText named(14, ColorRed, longName.c_str());
  // A 40-character face keeps only its first 31 characters, and a null face becomes the empty
  // string rather than keeping the old name.
  EXPECT_EQ(std::string(named.face), std::string(31, 'x'));
  named.SetFace(nullptr);
  EXPECT_STREQ(named.face, "");
}

TEST(ChannelBlend, KindToModeAndWeight) {
  struct Case {
    const IChannelBlend* blend;
    int mode;
    float weight;
  };
  const IChannelBlend copyAlpha(0, 0.7f), copy(1), add(2, 0.5f), dodge(3), other(7, 0.3f), grayed(0, kGrayedBlendWeight),
      negative(-1);
  // Kinds 1, 2 and 3 each get their own mode, and kind 1 always gets weight 1. A null blend gets
  // the same mode as kind 0 with weight 1. The unknown kinds 7 and -1 also get kind 0's mode and
  // keep their own weight, and the grayed case shows that kGrayedBlendWeight is 0.25.
  const Case cases[] = {
      {nullptr, 65536, 1.0f}, {&copyAlpha, 65536, 0.7f}, {&copy, 0, 1.0f},       {&add, 65537, 0.5f},
      {&dodge, 65538, 1.0f},  {&other, 65536, 0.3f},     {&grayed, 65536, 0.25f}, {&negative, 65536, 1.0f},
  };
  for (const Case& c : cases) {
    const RasterBlendArgs args = ToRasterBlend(c.blend);
    EXPECT_EQ(args.mode, c.mode) << (c.blend ? c.blend->kind : -99);
    EXPECT_EQ(args.opacity, c.weight);
  }
}

TEST(IRECT, EmptinessIntersectionClipUnion) {
  const IRECT a(10, 10, 20, 20);
  EXPECT_TRUE(IRECT().IsEmpty());
  // IsEmpty is not a zero-area test: a zero-width rectangle with height 1 counts as non-empty.
  EXPECT_FALSE(IRECT(0, 0, 0, 1).IsEmpty());
  // Touching the right or bottom edge counts; touching the left or top does not.
  EXPECT_TRUE(a.Intersects(IRECT(20, 10, 30, 20)));
  EXPECT_TRUE(a.Intersects(IRECT(10, 20, 20, 30)));
  EXPECT_FALSE(a.Intersects(IRECT(0, 10, 10, 20)));
  EXPECT_FALSE(a.Intersects(IRECT()));
  EXPECT_EQ(a.Clip(IRECT(15, 0, 40, 12)), IRECT(15, 10, 20, 12));
  EXPECT_EQ(a.Clip(IRECT(30, 30, 40, 40)), IRECT());
  // Because touching on the right counts as intersecting, clipping a to its right-hand neighbour
  // gives a zero-width strip at x = 20, not the default empty rectangle.
  EXPECT_EQ(a.Clip(IRECT(20, 10, 30, 20)), IRECT(20, 10, 20, 20));  // touching: a zero-width strip
  EXPECT_EQ(IRECT().Union(a), a);
  EXPECT_EQ(a.Union(IRECT()), a);
  EXPECT_EQ(a.Union(IRECT(0, 15, 12, 30)), IRECT(0, 10, 20, 30));
  EXPECT_TRUE(a.Contains(10, 10));
  // Contains includes the left and top edges and excludes the right and bottom ones.
  EXPECT_FALSE(a.Contains(20, 15));
  EXPECT_FALSE(IRECT().Contains(0, 0));
}

}  // namespace
