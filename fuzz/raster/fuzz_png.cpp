// Feeds arbitrary bytes to the PNG reader. A decoded image must have a size within the cap and a
// padded row span; anything else must come back as null without leaking.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/raster/Raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<LICE_MemBitmap> bmp(RasterLoadPNGFromMemory(data, size));
  if (!bmp) return 0;
  if (bmp->Width() <= 0 || bmp->Height() <= 0 || bmp->Width() > kRasterMaxSide || bmp->Height() > kRasterMaxSide ||
      bmp->RowSpan() < bmp->Width() || bmp->RowSpan() % 4 != 0)
    std::abort();
  // Touch the first and last pixel of the image so that a wrong span shows up under the sanitizers.
  volatile RasterPixel sink = bmp->Row(0)[0] ^ bmp->Row(bmp->Height() - 1)[bmp->Width() - 1];
  (void)sink;
  return 0;
}
