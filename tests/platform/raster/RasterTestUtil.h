#pragma once
// Small helpers shared by the raster kit's tests.

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>

#include "platform/raster/Raster.h"

namespace rastertest {

using PixelSet = std::set<std::pair<int, int>>;

inline void Fill(LICE_IBitmap& b, RasterPixel p) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Row(y)[x] = p;
}

inline void FillRandom(LICE_IBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Row(y)[x] = static_cast<RasterPixel>(rng());
}

// Pixels that differ from `background`.
inline PixelSet Changed(const LICE_IBitmap& b, RasterPixel background = 0) {
  PixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Row(y)[x] != background) s.insert({x, y});
  return s;
}

// Largest difference between the channels of two pixel words.
inline int ChannelDistance(RasterPixel a, RasterPixel b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

}  // namespace rastertest
