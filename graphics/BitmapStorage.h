#pragma once
// A cache of raster-kit bitmaps keyed by resource id. It owns the bitmaps. The lock is held only for
// a lookup or an insertion, never while an image is decoded or scaled, so two threads that miss at
// once may both insert: lookups return the first key, and the later one lives on unused until the
// cache is cleared or destroyed.

#include <memory>
#include <mutex>
#include <vector>

#include "platform/raster/RasterBitmap.h"

class BitmapStorage {
 public:
  struct BitmapKey {
    int resourceId;
    std::unique_ptr<LICE_IBitmap> bitmap;
  };

  BitmapStorage() = default;
  BitmapStorage(const BitmapStorage&) = delete;
  BitmapStorage& operator=(const BitmapStorage&) = delete;

  // The bitmap of the first key with this id, or null.
  LICE_IBitmap* Find(int resourceId);
  // Appends a key and takes ownership; a null bitmap is not stored.
  void Add(int resourceId, LICE_IBitmap* bitmap);
  // Deletes every bitmap; handles that point at them become invalid.
  void Clear();

 private:
  std::recursive_mutex mLock;
  std::vector<BitmapKey> mKeys;
};
