#pragma once
// Pixels and small drawings for the X11 front-end: conversion of the raster kit's pixel words to
// the visual's native words, and a canvas (a raster-kit bitmap) on which menus, tooltips, the text
// field and message boxes are drawn before they go to their windows.

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster/Raster.h"
#include "platform/raster/RasterFont.h"

// How a TrueColor visual packs red, green and blue into a pixel word.
struct X11PixelFormat {
  uint32_t redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
  // Where an 8-bit channel's top bit goes: left by this many bits (right when negative), then
  // masked, so narrower channels keep their top bits.
  int redShift = 16, greenShift = 8, blueShift = 0;
  // Bits set in every word: the alpha of a 32-bit (ARGB) visual, so a composited window shows the
  // editor opaque.
  uint32_t opaqueBits = 0;
  static X11PixelFormat FromVisual(const Visual* visual, int depth = 24);
};

// A raster-kit word (A | R << 8 | G << 16 | B << 24) as the visual's word; alpha is dropped.
inline uint32_t ShiftChannel(uint32_t c, int shift) { return shift >= 0 ? c << shift : c >> -shift; }
inline uint32_t ToX11Pixel(uint32_t p, const X11PixelFormat& f) {
  const uint32_t r = (p >> 8) & 255, g = (p >> 16) & 255, b = p >> 24;
  return (ShiftChannel(r, f.redShift) & f.redMask) | (ShiftChannel(g, f.greenShift) & f.greenMask) |
         (ShiftChannel(b, f.blueShift) & f.blueMask) | f.opaqueBits;
}

// A cached font for a face and pixel size, shared by the front-end's drawings; null when no font
// can be made. Any thread.
LICE_IFont* X11FontFor(const std::string& face, int sizePx);

class X11Canvas {
 public:
  X11Canvas(int w, int h);
  int Width() const { return mBitmap.Width(); }
  int Height() const { return mBitmap.Height(); }
  LICE_IBitmap* Bitmap() { return &mBitmap; }
  void Fill(int x, int y, int w, int h, RasterPixel color);
  void Frame(int x, int y, int w, int h, RasterPixel color);
  // One line of UTF-8 text in the box, vertically centred; align 0 left, 1 centre, 2 right.
  void Text(int x, int y, int w, int h, const std::string& text, RasterPixel color, const std::string& face, int sizePx,
            int align = 0);
  // Puts the whole canvas at (x, y) of the drawable.
  void Put(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, int x, int y);

 private:
  LICE_MemBitmap mBitmap;
};

// Text width in pixels for a face and size (0 without a font).
int X11TextWidth(const std::string& text, const std::string& face, int sizePx);

// Puts the w x h area at (x, y) of raster-kit pixels (rows rowSpan apart) at (destX, destY) of a
// drawable. scratch holds the converted words between calls.
void X11PutRasterPixels(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, const uint32_t* pixels,
                        int rowSpan, int x, int y, int w, int h, int destX, int destY, std::vector<uint32_t>* scratch);
