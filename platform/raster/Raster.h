#pragma once
// The raster kit: blits, primitives and the PNG reader over LICE_IBitmap.
//
// Blending (every operation). For a destination pixel d, a source s (a bitmap pixel, or the pixel
// word for solid primitives) and a coverage c in 0..1 (1 unless antialiased):
//   a = opacity * c * (mode & kRasterUseSourceAlpha ? s.A / 255 : 1)
//   copy : d' = d + (s - d) * a
//   add  : d' = min(255, d + s * a)
//   dodge: t = (s == 255) ? 255 : min(255, d * 255 / (255 - s));  d' = d + (t - d) * a
// applied alike to R, G, B and A, in straight alpha. Weights are integers a256 = round(a * 256),
// so a = 0 leaves d exactly and a full-weight copy writes s exactly (its alpha byte included).
// Opacity is clamped to 0..1 and NaN counts as 0. The operation is mode & 0xFF; values other than
// copy, add and dodge act as copy. Bits other than those named below are ignored.
//
// Solid primitives honour the pixel word's alpha under kRasterUseSourceAlpha exactly as a bitmap
// source does: a translucent colour drawn with the flag comes out translucent.
//
// Pixel centres lie at integer coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1) and its
// centre, for the geometric tests below, is the point (x, y).
//
// Nothing here allocates except the PNG reader and the scaled blit's column table; nothing locks.

#include <cstddef>
#include <memory>

#include "platform/raster/RasterBitmap.h"

// Mode word bits.
constexpr int kRasterModeCopy = 0;
constexpr int kRasterModeAdd = 1;
constexpr int kRasterModeDodge = 2;
constexpr int kRasterModeMask = 0xFF;
constexpr int kRasterFilterBilinear = 0x100;  // scaled blit only
constexpr int kRasterUseSourceAlpha = 0x10000;

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dest, blended. Pixel pairs whose source
// or destination lies outside its bitmap are dropped (no clamping, no wrapping). src must not be dest.
void RasterBlit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dx, int dy, int sx, int sy, int w, int h,
                float opacity, int mode);

// Indexes the runs of at least minLength pixels of one opaque value (A = 255) in every row of bmp
// (see LICE_IBitmap::OpaqueRun), and whether every pixel is opaque, for bitmaps that are blitted far
// more often than written.
void RasterIndexOpaqueRuns(LICE_IBitmap* bmp, int minLength = 32);

// Stretches the source area (sx, sy, sw, sh) over the destination area (dx, dy, dw, dh) with pixel
// centres aligned: dest pixel (dx + i, dy + j) samples the source at
//   u = sx + (i + 0.5) * sw / dw - 0.5,   v = sy + (j + 0.5) * sh / dh - 0.5
// so a 2:1 reduction is an exact 2 x 2 average. With kRasterFilterBilinear the four pixels around
// (u, v) are mixed (all four channels, straight alpha), otherwise the nearest one is taken; samples
// are clamped to the source area within the source bitmap (the edge is replicated). The destination
// area is clipped to dest without changing the mapping. Non-positive or non-finite sizes draw nothing.
void RasterScaledBlit(LICE_IBitmap* dest, const LICE_IBitmap* src, int dx, int dy, int dw, int dh, float sx,
                      float sy, float sw, float sh, float opacity, int mode);

// A line between two pixel centres, both end points included, each pixel blended once. Aliased: the
// Bresenham pixels (the same set whichever end comes first). Antialiased: two pixels across the minor
// axis per step, their coverage split by the distance from the ideal line. The segment is clipped to
// the bitmap before stepping, so far-away end points cost nothing and keep the slope.
void RasterLine(LICE_IBitmap* bmp, int x1, int y1, int x2, int y2, RasterPixel color, float opacity, int mode,
                bool antialias);

// Pixels x <= px < x + w, y <= py < y + h inside the bitmap.
void RasterFillRect(LICE_IBitmap* bmp, int x, int y, int w, int h, RasterPixel color, float opacity, int mode);

// Columns x + k (0 <= k < count), each filled with colors[k] from row y down to, not including,
// bottoms[k], inside the bitmap: the pixels of one RasterFillRect per column, painted row by row so
// that neighbouring columns share each row's memory and four of them share each step.
void RasterFillColumns(LICE_IBitmap* bmp, int x, int y, int count, const int* bottoms, const RasterPixel* colors,
                       float opacity, int mode);

// Aliased: pixels whose centre satisfies (px - cx)^2 + (py - cy)^2 <= r^2. Antialiased: coverage
// clamp(r + 0.5 - distance, 0, 1). Non-positive or non-finite r, or a non-finite centre, draw nothing.
void RasterFillCircle(LICE_IBitmap* bmp, float cx, float cy, float r, RasterPixel color, float opacity, int mode,
                      bool antialias);

// Pixels whose centre lies inside the triangle or on one of its edges; both windings give the same
// pixels, and a triangle of zero area draws nothing.
void RasterFillTriangle(LICE_IBitmap* bmp, int x1, int y1, int x2, int y2, int x3, int y3, RasterPixel color,
                        float opacity, int mode);

// Decodes a PNG of any colour type and bit depth into a new memory bitmap (8-bit straight alpha,
// A = 255 for opaque images), or returns null: missing or unreadable file, not a PNG, truncated or
// corrupt data, a side over kRasterMaxSide (refused from the header, before the pixels are allocated),
// or out of memory. Only a null second argument is supported.
std::unique_ptr<LICE_MemBitmap> RasterLoadPNG(const char* path, LICE_IBitmap* reuse = nullptr);
std::unique_ptr<LICE_MemBitmap> RasterLoadPNGFromMemory(const void* data, std::size_t size);
// The size of the PNG file at path from its header, without decoding the pixels; false for what
// RasterLoadPNG refuses before decoding (no file, not a PNG, a bad header, a side over kRasterMaxSide).
bool RasterReadPNGSize(const char* path, int* width, int* height);
