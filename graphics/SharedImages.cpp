#include "graphics/SharedImages.h"

#include <map>
#include <utility>

#include "platform/raster/Raster.h"

SharedImage::SharedImage(std::string path, int width, int height)
    : mPath(std::move(path)), mWidth(width), mHeight(height) {}

void SharedImage::Decode() {
  std::call_once(mDecoded, [this] {
    std::unique_ptr<LICE_MemBitmap> decoded = RasterLoadPNG(mPath.c_str());
    // A file changed since its header was read keeps its image empty: handles were sized by the header.
    if (decoded && decoded->Width() == mWidth && decoded->Height() == mHeight) mBitmap.TakePixels(*decoded);
  });
}

SharedImage* FindSharedImage(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<SharedImage>> images;
  {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = images.find(path);
    if (it != images.end()) return it->second.get();
  }
  int width = 0, height = 0;
  if (!RasterReadPNGSize(path.c_str(), &width, &height)) return nullptr;  // outside the lock: file I/O
  std::lock_guard<std::mutex> guard(lock);
  auto& entry = images[path];  // a thread that read the same header meanwhile keeps its entry
  if (!entry) entry = std::make_unique<SharedImage>(path, width, height);
  return entry.get();
}
