#pragma once
// Fonts of the raster kit: native fonts chosen by fontconfig and rendered by FreeType, and the cached
// font object that draws UTF-8 text into a bitmap with a per-font glyph cache.
//
// Threads: every native font has its own FreeType library handle, and the fontconfig lookup runs
// under one process-wide lock, so fonts may be created on several threads at once (two editors built
// side by side). A cached font serialises its own rendering and glyph cache with a lock of its own.

#include <memory>

#include "platform/raster/RasterBitmap.h"

// Integer rectangle of the kit: left/top inclusive, right/bottom exclusive.
struct RasterRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Text flags.
constexpr int kRasterTextMeasure = 0x1;  // only measure: rect.right/bottom := left/top + width/height
constexpr int kRasterTextVCenter = 0x2;
constexpr int kRasterTextCenter = 0x4;
constexpr int kRasterTextBottom = 0x10;
constexpr int kRasterTextRight = 0x20;
constexpr int kRasterTextNoClip = 0x100;  // text is clipped to the bitmap only, with or without this flag
constexpr int kRasterTextUseInkAlpha = 0x40000000;

// Font request qualities.
constexpr int kRasterFontQualityDefault = 0;      // antialiased
constexpr int kRasterFontQualityMonochrome = 3;   // coverage thresholded at 50 %: ink or untouched
constexpr int kRasterFontQualityAntialiased = 4;

// A FreeType face at one size. Owned by whoever holds it; a cached font adopts and frees it.
class RasterNativeFont {
 public:
  ~RasterNativeFont();
  RasterNativeFont(const RasterNativeFont&) = delete;
  RasterNativeFont& operator=(const RasterNativeFont&) = delete;

  struct Impl;
  Impl& impl() { return *mImpl; }

 private:
  explicit RasterNativeFont(std::unique_ptr<Impl> impl);
  friend RasterNativeFont* CreateNativeFont(int, int, int, int, int, int, int, int, int, int, int, int, int,
                                            const char*);
  std::unique_ptr<Impl> mImpl;
};

// The fourteen request values in the order of the classic font-request call. Used: height (> 0 is
// the cell height, ascent + descent, in pixels; < 0 is the em size; 0 picks 12), weight (>= 600 is
// bold, synthesised when the face has none), italic (non-zero: italic or oblique, synthesised when
// needed), quality (see kRasterFontQuality...) and face (matched by fontconfig, falling back to the
// default sans face). Width, escapement and orientation (nobody draws rotated text), underline,
// strike-out, character set, precisions and pitch are accepted and ignored. Heights are limited to
// 1024 pixels. Null only when no usable face exists at all. The caller owns the result.
RasterNativeFont* CreateNativeFont(int height, int width, int escapement, int orientation, int weight, int italic,
                                   int underline, int strikeOut, int charSet, int outPrecision, int clipPrecision,
                                   int quality, int pitchAndFamily, const char* face);

class LICE_IFont {
 public:
  virtual ~LICE_IFont() = default;
  virtual void SetInkColor(RasterPixel color) = 0;
  // Draws (or with kRasterTextMeasure only measures) one line of UTF-8 text; len -1 means up to the
  // terminating NUL. Invalid bytes show as U+FFFD. Returns the text height.
  virtual int RenderText(LICE_IBitmap* bmp, const char* text, int len, RasterRect* rect, int flags) = 0;
  // Rounded ascent + descent in pixels; 0 without a font.
  virtual int LineHeight() = 0;
};

// Text drawing. Width = rounded sum of the glyph advances, height = LineHeight(). Placement inside
// rect: x = left, left + (W - w) / 2 (integer division) or right - w; y = top, top + (H - h) / 2 or
// bottom - h; the baseline lies the rounded ascent below y. Each covered pixel is blended as a copy
// of the ink's R, G, B with alpha 255, at weight coverage x (kRasterTextUseInkAlpha ? ink A / 255 : 1),
// so text on an opaque bitmap keeps it opaque.
class LICE_CachedFont : public LICE_IFont {
 public:
  LICE_CachedFont();
  ~LICE_CachedFont() override;

  // Takes ownership of font (null is allowed), frees the previous one and empties the glyph cache.
  // The flags are accepted and ignored.
  void AdoptNativeFont(RasterNativeFont* font, int flags);
  void SetInkColor(RasterPixel color) override;
  int RenderText(LICE_IBitmap* bmp, const char* text, int len, RasterRect* rect, int flags) override;
  int LineHeight() override;

 private:
  struct State;
  std::unique_ptr<State> mState;
};
