// Feeds arbitrary bytes to the PNG reader, both ways in: from memory and from a file, as the editor
// loads its images. A decoded image must have a size within the cap and a padded row span, and both
// ways must give the same pixels; anything else must come back as null without leaking. A decoded
// image then goes where the editor's images go: scaled to a GUI size and blended into a frame.
//
// libpng rejects a chunk whose CRC does not match, so nearly every mutation would stop at the first
// chunk. For inputs of even length the harness therefore rewrites each chunk's CRC to match its
// contents before reading, which lets mutations reach the chunk parsers and the decompressor;
// odd-length inputs are read exactly as given, keeping the CRC checks themselves under test.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

// One in-memory file per process, rewritten for each input and opened by its path, as the editor
// opens an image file (a file on disk would cost more than the decoding).
class ScratchFile {
 public:
  ScratchFile() : fd_(memfd_create("fuzz_png", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    if (fd_ < 0) std::abort();
  }
  ~ScratchFile() { close(fd_); }
  const char* Write(const std::vector<uint8_t>& bytes) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    if (!bytes.empty() && pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    return path_.c_str();
  }

 private:
  int fd_;
  std::string path_;
};

std::unique_ptr<LICE_MemBitmap> LoadThroughFile(const std::vector<uint8_t>& bytes) {
  static ScratchFile file;
  return RasterLoadPNG(file.Write(bytes));
}

bool SamePixels(const LICE_MemBitmap& a, const LICE_MemBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), sizeof(RasterPixel) * static_cast<size_t>(a.Width())) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size % 2 == 0) FixChunkCrcs(bytes);
  std::unique_ptr<LICE_MemBitmap> bmp = RasterLoadPNGFromMemory(bytes.data(), bytes.size());
  std::unique_ptr<LICE_MemBitmap> fromFile = LoadThroughFile(bytes);
  if (!bmp != !fromFile || (bmp && !SamePixels(*bmp, *fromFile))) std::abort();
  if (!bmp) return 0;
  if (bmp->Width() <= 0 || bmp->Height() <= 0 || bmp->Width() > kRasterMaxSide || bmp->Height() > kRasterMaxSide ||
      bmp->RowSpan() < bmp->Width() || bmp->RowSpan() % 4 != 0)
    std::abort();
  // Touch the first and last pixel of the image so that a wrong span shows up under the sanitizers.
  volatile RasterPixel sink = bmp->Row(0)[0] ^ bmp->Row(bmp->Height() - 1)[bmp->Width() - 1];
  (void)sink;
  // A GUI scale between 50 % and 300 % (from the image's own bytes), kept small enough to stay fast,
  // then the scaled copy drawn with its alpha into a frame at an offset that clips it.
  const int percent = 50 + static_cast<int>(bytes[size / 2] % 251);
  const int w = std::clamp(bmp->Width() * percent / 100, 1, 48), h = std::clamp(bmp->Height() * percent / 100, 1, 48);
  LICE_MemBitmap scaled(w, h, 4), frame(32, 32, 4);
  if (scaled.IsEmpty() || frame.IsEmpty()) return 0;
  RasterScaledBlit(&scaled, bmp.get(), 0, 0, w, h, 0.0f, 0.0f, static_cast<float>(bmp->Width()),
                   static_cast<float>(bmp->Height()), 1.0f, kRasterModeCopy | kRasterFilterBilinear);
  RasterBlit(&frame, &scaled, 16 - w / 2, 20 - h / 2, 0, 0, w, h, 0.75f, kRasterModeCopy | kRasterUseSourceAlpha);
  return 0;
}
