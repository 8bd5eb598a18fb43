#pragma once
// Value types shared by the graphics code: rectangles, blend records, bitmap handles, text styles,
// and their conversion into the raster kit's arguments.

#include <cstring>

#include "graphics/IColor.h"
#include "graphics/IColorPalette.h"
#include "platform/raster/Raster.h"
#include "platform/raster/RasterFont.h"

// Integer rectangle, origin top-left, y downwards; right and bottom are exclusive for containment.
// A rectangle is empty when all four values are 0, and only then.
struct IRECT {
  int L = 0, T = 0, R = 0, B = 0;

  constexpr IRECT() = default;
  constexpr IRECT(int l, int t, int r, int b) : L(l), T(t), R(r), B(b) {}

  constexpr bool IsEmpty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
  constexpr int W() const { return R - L; }
  constexpr int H() const { return B - T; }
  // Touching right or bottom edges count as intersecting.
  constexpr bool Intersects(const IRECT& o) const {
    return !IsEmpty() && !o.IsEmpty() && L < o.R && R >= o.L && T < o.B && B >= o.T;
  }
  constexpr bool Contains(int x, int y) const { return !IsEmpty() && L <= x && x < R && T <= y && y < B; }
  // This rectangle cut to o; the empty rectangle when they do not intersect.
  constexpr IRECT Clip(const IRECT& o) const {
    if (!Intersects(o)) return IRECT();
    return IRECT(L > o.L ? L : o.L, T > o.T ? T : o.T, R < o.R ? R : o.R, B < o.B ? B : o.B);
  }
  // Union into an accumulator: an empty accumulator takes o whole, an empty o changes nothing.
  constexpr IRECT Union(const IRECT& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return IRECT(L < o.L ? L : o.L, T < o.T ? T : o.T, R > o.R ? R : o.R, B > o.B ? B : o.B);
  }
  constexpr bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  constexpr bool operator!=(const IRECT& o) const { return !(*this == o); }
};

enum BlendKind : int {
  kBlendCopyAlpha = 0,  // copy weighted by the source's alpha (the default)
  kBlendCopy = 1,       // plain copy, source alpha ignored
  kBlendAdd = 2,        // add, weighted by the source's alpha
  kBlendDodge = 3,      // colour dodge, weighted by the source's alpha
};

// Grayed controls draw at this weight.
constexpr float kGrayedBlendWeight = 0.25f;

struct IChannelBlend {
  int kind = kBlendCopyAlpha;
  float weight = 1.0f;  // opacity 0..1

  constexpr IChannelBlend() = default;
  constexpr IChannelBlend(int k, float w = 1.0f) : kind(k), weight(w) {}
};

// Opacity and mode word for the raster kit.
struct RasterBlendArgs {
  float opacity;
  int mode;
};

// Kinds 1, 2 and 3 select plain copy, add and dodge; any other kind, like a null record, is a copy
// weighted by the source's alpha. A null record has weight 1.
constexpr int BlendKindToMode(int kind) {
  switch (kind) {
    case kBlendCopy: return kRasterModeCopy;
    case kBlendAdd: return kRasterModeAdd | kRasterUseSourceAlpha;
    case kBlendDodge: return kRasterModeDodge | kRasterUseSourceAlpha;
    default: return kRasterModeCopy | kRasterUseSourceAlpha;
  }
}
constexpr RasterBlendArgs ToRasterBlend(const IChannelBlend* blend) {
  return blend ? RasterBlendArgs{blend->weight, BlendKindToMode(blend->kind)}
               : RasterBlendArgs{1.0f, kRasterModeCopy | kRasterUseSourceAlpha};
}

// A handle on cached pixels; it owns nothing (the bitmap caches own the pixels). A handle without
// pixels (0 x 0) stands for an image that could not be loaded and draws nothing.
struct IBitmap {
  int width = 0, height = 0;
  LICE_IBitmap* pixels = nullptr;
  int frameCount = 1;
  bool framesSideBySide = false;  // false: frames stacked top to bottom
  int resourceId = 0;
  double densityX = 1.0, densityY = 1.0;
};

// A text style. cachedFont is filled in on first use and owned by the font cache; code that changes
// face, size, style or orientation of a style already drawn must reset it to null.
struct IText {
  enum Style : int { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2 };
  enum Align : int { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };
  enum VAlign : int { kVAlignTop = 0, kVAlignBottom = 2, kVAlignMiddle = 3 };
  enum Quality : int { kQualityDefault = 0, kQualityPlain = 1, kQualityAntialiased = 2, kQualityClearType = 3 };
  static constexpr int kFaceSize = 32;  // including the terminator

  char face[kFaceSize] = "Verdana";
  int size = 12;  // requested font height, pixels
  IColor color = DefaultTextColor;
  IColor textEntryBGColor = DefaultTextEntryBGColor;
  IColor textEntryFGColor = DefaultTextEntryFGColor;
  int style = kStyleNormal;
  int align = kAlignCenter;
  int vAlign = kVAlignTop;
  int orientation = 0;  // degrees
  int quality = kQualityDefault;
  LICE_IFont* cachedFont = nullptr;

  constexpr IText() = default;
  IText(int sizePx, const IColor& textColor, const char* faceName = "Verdana", int textStyle = kStyleNormal,
        int textAlign = kAlignCenter, int textVAlign = kVAlignTop, int orientationDeg = 0,
        int textQuality = kQualityDefault)
      : size(sizePx), color(textColor), style(textStyle), align(textAlign), vAlign(textVAlign),
        orientation(orientationDeg), quality(textQuality) {
    SetFace(faceName);
  }

  // Longer names are cut to 31 characters.
  void SetFace(const char* name) {
    std::memset(face, 0, sizeof face);
    if (name) std::strncpy(face, name, kFaceSize - 1);
    cachedFont = nullptr;
  }
};
