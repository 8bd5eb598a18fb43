// PNG reading through libpng's simplified API. Its 8-bit ARGB format stores the bytes A, R, G, B,
// which is exactly the kit's pixel word in memory, and it is documented as not premultiplied.
#include <png.h>

#include <cstring>
#include <memory>

#include "platform/raster/Raster.h"

namespace {

bool SizeAllowed(const png_image& image) {
  return image.width > 0 && image.height > 0 && image.width <= static_cast<png_uint_32>(kRasterMaxSide) &&
         image.height <= static_cast<png_uint_32>(kRasterMaxSide);
}

// Finishes a read whose header png_image_begin_read_* has already parsed. The size is checked
// before anything is allocated, so a crafted header cannot make us reserve gigabytes.
std::unique_ptr<LICE_MemBitmap> FinishRead(png_image& image) {
  if (!SizeAllowed(image)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_ARGB;
  // Without this, 16-bit files lacking gamma information are taken as linear light and come out
  // brightened; image files are sRGB in practice, and the high byte is what every viewer shows.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  std::unique_ptr<LICE_MemBitmap> bmp(
      new LICE_MemBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 4));
  if (bmp->IsEmpty()) {
    png_image_free(&image);
    return nullptr;
  }
  // The stride counts components (four per pixel), not pixels or bytes.
  const png_int_32 stride = static_cast<png_int_32>(bmp->RowSpan()) * 4;
  if (!png_image_finish_read(&image, nullptr, bmp->Pixels(), stride, nullptr)) {
    png_image_free(&image);  // libpng frees on failure already; this is a harmless no-op then
    return nullptr;
  }
  png_image_free(&image);
  return bmp;
}

}  // namespace

std::unique_ptr<LICE_MemBitmap> RasterLoadPNGFromMemory(const void* data, std::size_t size) {
  if (!data || size < 8) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    png_image_free(&image);
    return nullptr;
  }
  return FinishRead(image);
}

std::unique_ptr<LICE_MemBitmap> RasterLoadPNG(const char* path, LICE_IBitmap* reuse) {
  if (!path || reuse) return nullptr;  // decoding into a caller's bitmap is not offered
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    png_image_free(&image);
    return nullptr;
  }
  return FinishRead(image);
}

bool RasterReadPNGSize(const char* path, int* width, int* height) {
  if (!path || !width || !height) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    png_image_free(&image);
    return false;
  }
  const bool ok = SizeAllowed(image);
  if (ok) {
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
  }
  png_image_free(&image);
  return ok;
}
