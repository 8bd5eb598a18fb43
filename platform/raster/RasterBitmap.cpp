#include "platform/raster/RasterBitmap.h"

#include <cstdlib>
#include <utility>

LICE_IBitmap::LICE_IBitmap(int width, int height, int spanAlignPixels) {
  if (width <= 0 || height <= 0 || width > kRasterMaxSide || height > kRasterMaxSide) return;
  const int align = spanAlignPixels > 1 ? spanAlignPixels : 1;
  const std::size_t span = (static_cast<std::size_t>(width) + align - 1) / align * align;
  const std::size_t count = span * static_cast<std::size_t>(height);
  // calloc: large blocks come as untouched zero pages, so a bitmap that is allocated and then
  // abandoned (a PNG whose data turns out truncated) costs no time filling it. An allocation
  // failure leaves the bitmap empty rather than throwing into the caller.
  auto* pixels = static_cast<RasterPixel*>(std::calloc(count, sizeof(RasterPixel)));
  if (!pixels) return;
  mPixels.reset(pixels);
  mWidth = width;
  mHeight = height;
  mSpan = static_cast<int>(span);
}

void LICE_IBitmap::FreePixels::operator()(RasterPixel* p) const { std::free(p); }

void LICE_IBitmap::TakePixels(LICE_IBitmap& from) {
  if (&from == this) return;
  mPixels = std::move(from.mPixels);
  mWidth = from.mWidth;
  mHeight = from.mHeight;
  mSpan = from.mSpan;
  mRuns = std::move(from.mRuns);
  mRunStart = std::move(from.mRunStart);
  mAllOpaque = from.mAllOpaque;
  from.mWidth = from.mHeight = from.mSpan = 0;
  from.mRuns.clear();
  from.mRunStart.clear();
}
