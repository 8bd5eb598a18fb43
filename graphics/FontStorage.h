#pragma once
// A cache of raster-kit fonts keyed by (size, orientation, style, face). It owns the fonts. Like
// BitmapStorage, the lock covers only lookups and insertions, never font creation.

#include <memory>
#include <mutex>
#include <vector>

#include "graphics/IGraphicsTypes.h"

class FontStorage {
 public:
  struct FontKey {
    int size;
    int orientation;
    int style;
    char face[IText::kFaceSize];
    std::unique_ptr<LICE_IFont> font;
  };

  FontStorage() = default;
  FontStorage(const FontStorage&) = delete;
  FontStorage& operator=(const FontStorage&) = delete;

  // The font of the first key that matches exactly (faces compared as strings, cut to 31
  // characters), or null.
  LICE_IFont* Find(int size, int orientation, int style, const char* face);
  // Appends a key and takes ownership; a null font is not stored.
  void Add(int size, int orientation, int style, const char* face, LICE_IFont* font);

 private:
  std::recursive_mutex mLock;
  std::vector<FontKey> mKeys;
};
