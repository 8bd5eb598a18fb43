#include "graphics/BitmapStorage.h"

LICE_IBitmap* BitmapStorage::Find(int resourceId) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  for (const BitmapKey& key : mKeys) {
    if (key.resourceId == resourceId) return key.bitmap.get();
  }
  return nullptr;
}

void BitmapStorage::Add(int resourceId, LICE_IBitmap* bitmap) {
  if (!bitmap) return;
  std::unique_ptr<LICE_IBitmap> owned(bitmap);
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.push_back(BitmapKey{resourceId, std::move(owned)});
}

void BitmapStorage::Clear() {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.clear();
}
