// Feeds arbitrary bytes to the PNG reader. A decoded image must have a size within the cap and a
// padded row span; anything else must come back as null without leaking.
//
// libpng rejects a chunk whose CRC does not match, so nearly every mutation would stop at the first
// chunk. For inputs of even length the harness therefore rewrites each chunk's CRC to match its
// contents before reading, which lets mutations reach the chunk parsers and the decompressor;
// odd-length inputs are read exactly as given, keeping the CRC checks themselves under test.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/raster/Raster.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void FixChunkCrcs(std::vector<uint8_t>& b) {
  size_t pos = 8;  // after the signature
  while (b.size() >= 12 && pos <= b.size() - 12) {
    const uint32_t length = uint32_t{b[pos]} << 24 | uint32_t{b[pos + 1]} << 16 | uint32_t{b[pos + 2]} << 8 | b[pos + 3];
    if (length > b.size() - pos - 12) break;
    const uint32_t crc = Crc32(&b[pos + 4], 4 + size_t{length});
    uint8_t* out = &b[pos + 8 + length];
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    pos += 12 + size_t{length};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size % 2 == 0) FixChunkCrcs(bytes);
  std::unique_ptr<LICE_MemBitmap> bmp = RasterLoadPNGFromMemory(bytes.data(), bytes.size());
  if (!bmp) return 0;
  if (bmp->Width() <= 0 || bmp->Height() <= 0 || bmp->Width() > kRasterMaxSide || bmp->Height() > kRasterMaxSide ||
      bmp->RowSpan() < bmp->Width() || bmp->RowSpan() % 4 != 0)
    std::abort();
  // Touch the first and last pixel of the image so that a wrong span shows up under the sanitizers.
  volatile RasterPixel sink = bmp->Row(0)[0] ^ bmp->Row(bmp->Height() - 1)[bmp->Width() - 1];
  (void)sink;
  return 0;
}
