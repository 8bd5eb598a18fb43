#pragma once
// A cache of raster-kit bitmaps keyed by resource id. It owns the bitmaps it is given; images shared
// by the process (SharedImages.h) are only referred to. The lock is held only for a lookup or an
// insertion, never while an image is decoded or scaled, so two threads that miss at once may both
// insert: lookups return the first key, and the later one lives on unused until the cache is
// cleared or destroyed.

#include <memory>
#include <mutex>
#include <vector>

#include "graphics/SharedImages.h"
#include "platform/raster/RasterBitmap.h"

class BitmapStorage {
 public:
  struct BitmapKey {
    int resourceId;
    LICE_IBitmap* bitmap;
    std::unique_ptr<LICE_IBitmap> owned;  // null for a shared image
    SharedImage* shared;                  // null for an owned bitmap
  };
  struct Found {
    LICE_IBitmap* bitmap = nullptr;
    SharedImage* shared = nullptr;
  };

  BitmapStorage() = default;
  BitmapStorage(const BitmapStorage&) = delete;
  BitmapStorage& operator=(const BitmapStorage&) = delete;

  // The bitmap of the first key with this id, or null.
  LICE_IBitmap* Find(int resourceId) { return Lookup(resourceId).bitmap; }
  Found Lookup(int resourceId);
  // Appends a key and takes ownership; a null bitmap is not stored.
  void Add(int resourceId, LICE_IBitmap* bitmap);
  // Appends a key that refers to a shared image (not null).
  void AddShared(int resourceId, SharedImage* image);
  // Decodes every shared image held (each once per process), outside the lock.
  void DecodeShared();
  // Deletes every owned bitmap and forgets the shared ones; handles that point at them become invalid.
  void Clear();

 private:
  std::recursive_mutex mLock;
  std::vector<BitmapKey> mKeys;
};
