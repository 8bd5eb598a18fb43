#pragma once
// Per-pixel blending shared by the kit's operations. Internal to the kit: only its own sources
// include it, nothing outside platform/raster. Weights are integers 0..256; see Raster.h for the
// formulas.

#include <cmath>
#include <cstdint>

#include "platform/raster/Raster.h"

namespace vorn::raster {

// round(x / 255) for 0 <= x <= 65535, without a division.
inline int Div255(int x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Opacity 0..1 as a weight 0..256; out-of-range values are clamped and NaN is 0.
inline int OpacityWeight(float opacity) {
  if (!(opacity > 0.0f)) return 0;
  if (opacity >= 1.0f) return 256;
  return static_cast<int>(std::lround(opacity * 256.0f));
}

// Each byte of d moved towards the same byte of v by weight a (0..256). Two bytes are handled per
// 32-bit product; each 16-bit lane peaks at 255 * 256 + 128, so lanes never carry into each other.
inline uint32_t Mix(uint32_t d, uint32_t v, uint32_t a) {
  const uint32_t na = 256 - a;
  const uint32_t rb = (((d & 0x00FF00FFu) * na + (v & 0x00FF00FFu) * a + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((d >> 8) & 0x00FF00FFu) * na + ((v >> 8) & 0x00FF00FFu) * a + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

inline uint32_t AddPixel(uint32_t d, uint32_t s, int a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int dc = static_cast<int>((d >> shift) & 255);
    const int sc = static_cast<int>((s >> shift) & 255);
    const int v = dc + ((sc * a + 128) >> 8);
    out |= static_cast<uint32_t>(v > 255 ? 255 : v) << shift;
  }
  return out;
}

inline uint32_t DodgePixel(uint32_t d, uint32_t s, int a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int dc = static_cast<int>((d >> shift) & 255);
    const int sc = static_cast<int>((s >> shift) & 255);
    int t = 255;
    if (sc != 255) {
      t = dc * 255 / (255 - sc);
      if (t > 255) t = 255;
    }
    out |= static_cast<uint32_t>((dc * (256 - a) + t * a + 128) >> 8) << shift;
  }
  return out;
}

// One pixel of operation Op (0 copy, 1 add, 2 dodge) at weight a (1..256).
template <int Op>
inline uint32_t BlendPixel(uint32_t d, uint32_t s, int a) {
  if (Op == kRasterModeAdd) return AddPixel(d, s, a);
  if (Op == kRasterModeDodge) return DodgePixel(d, s, a);
  return a == 256 ? s : Mix(d, s, static_cast<uint32_t>(a));
}

inline int OperationOf(int mode) {
  const int op = mode & kRasterModeMask;
  return (op == kRasterModeAdd || op == kRasterModeDodge) ? op : kRasterModeCopy;
}

// A colour applied by a solid primitive or by text: the operation and the weight that every pixel
// shares, before coverage. Under the source-alpha flag the colour's own alpha scales the weight.
struct SolidPaint {
  SolidPaint(RasterPixel color, float opacity, int mode)
      : color(color), op(OperationOf(mode)), weight(OpacityWeight(opacity)) {
    if ((mode & kRasterUseSourceAlpha) && weight > 0) weight = Div255(weight * RasterPixelA(color));
  }

  bool IsNoOp() const { return weight == 0; }

  void Pixel(RasterPixel* d, int a) const {
    if (a <= 0) return;
    switch (op) {
      case kRasterModeAdd: *d = BlendPixel<kRasterModeAdd>(*d, color, a); break;
      case kRasterModeDodge: *d = BlendPixel<kRasterModeDodge>(*d, color, a); break;
      default: *d = BlendPixel<kRasterModeCopy>(*d, color, a); break;
    }
  }
  // coverage 0..255
  void Covered(RasterPixel* d, int coverage) const {
    Pixel(d, coverage >= 255 ? weight : Div255(weight * coverage));
  }
  void Span(RasterPixel* d, int n) const;

  RasterPixel color;
  int op;
  int weight;  // 0..256
};

}  // namespace vorn::raster
