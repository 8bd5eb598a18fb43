/*
 * Keeps bitmaps in a vector of keys guarded by a recursive lock. Lookups scan in insertion order,
 * so the first key for an id wins. Shared images are gathered under the lock and decoded after it
 * is released.
 */
#include "graphics/BitmapStorage.h"

BitmapStorage::Found BitmapStorage::Lookup(int resourceId) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  for (const BitmapKey& key : mKeys) {
    if (key.resourceId == resourceId) return Found{key.bitmap, key.shared};
  }
  return Found();
}

void BitmapStorage::Add(int resourceId, LICE_IBitmap* bitmap) {
  if (!bitmap) return;
  // Held by a unique_ptr before the append, so the bitmap is deleted if the append throws.
  std::unique_ptr<LICE_IBitmap> owned(bitmap);
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.push_back(BitmapKey{resourceId, bitmap, std::move(owned), nullptr});
}

void BitmapStorage::AddShared(int resourceId, SharedImage* image) {
  if (!image) return;
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.push_back(BitmapKey{resourceId, image->Bitmap(), nullptr, image});
}

void BitmapStorage::DecodeShared() {
  std::vector<SharedImage*> shared;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (const BitmapKey& key : mKeys)
      if (key.shared) shared.push_back(key.shared);
  }
  // Decoding runs unlocked so that lookups and insertions on other threads are not held up.
  for (SharedImage* image : shared) image->Decode();
}

void BitmapStorage::Clear() {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.clear();
}
