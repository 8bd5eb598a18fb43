#pragma once
// IColor: a straight-alpha colour, each component 0..255, A = 255 opaque. A literal type, so colour
// constants are fixed at compile time and never depend on the order of static initialisation.

#include "platform/raster/RasterBitmap.h"

struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

  // The raster kit's pixel word; each component is masked to 8 bits.
  constexpr RasterPixel ToPixel() const { return RasterMakePixel(A, R, G, B); }

  constexpr bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  constexpr bool operator!=(const IColor& o) const { return !(*this == o); }
};
