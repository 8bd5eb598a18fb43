/*
 * Keeps the fonts it owns in a plain list, found by exact size, orientation, style and face. Find
 * and Add hold the lock only while they use the list, and Add never checks for an existing key, so
 * Find returns the first match.
 */
#include "graphics/FontStorage.h"

#include <cstring>

LICE_IFont* FontStorage::Find(int size, int orientation, int style, const char* face) {
  if (!face) face = "";
  std::lock_guard<std::recursive_mutex> guard(mLock);
  for (const FontKey& key : mKeys) {
    if (key.size == size && key.orientation == orientation && key.style == style &&
        std::strncmp(key.face, face, IText::kFaceSize - 1) == 0)
      return key.font.get();
  }
  return nullptr;
}

void FontStorage::Add(int size, int orientation, int style, const char* face, LICE_IFont* font) {
  if (!font) return;
  FontKey key{size, orientation, style, {}, std::unique_ptr<LICE_IFont>(font)};
  // strncpy copies at most kFaceSize - 1 bytes into the zeroed array, so the last byte stays zero
  // and the stored face is always terminated; a null face stays empty, as Find treats it.
  if (face) std::strncpy(key.face, face, IText::kFaceSize - 1);
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mKeys.push_back(std::move(key));
}
