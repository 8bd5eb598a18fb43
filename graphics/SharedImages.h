#pragma once
// Image files shared by every editor of the process. An editor that asks for a file learns its size
// from the header at once (enough to lay out its controls) and gets a bitmap object that stays
// empty until the first editor that draws asks for the pixels: the file is then decoded once, for
// every editor of the process. An instance that never shows its editor decodes nothing.
//
// Threads: Find and Decode may be called from any thread. A bitmap's pixels may be read only by a
// thread that has called Decode (or Decoded) on its image, which orders the read after the decoding.
// Entries live until the process ends (or the library is unloaded).

#include <memory>
#include <mutex>
#include <string>

#include "platform/raster/RasterBitmap.h"

class SharedImage {
 public:
  SharedImage(std::string path, int width, int height);
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // From the file's header.
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // The bitmap that receives the pixels: empty until decoded, and empty for good when the file
  // turns out unreadable past its header.
  LICE_IBitmap* Bitmap() { return &mBitmap; }
  // Decodes the file on the first call; later calls (from any thread) wait for that one.
  void Decode();

 private:
  const std::string mPath;
  const int mWidth, mHeight;
  LICE_MemBitmap mBitmap{0, 0};
  std::once_flag mDecoded;
};

// The entry of the PNG file at path, created on first request from its header; null when the
// header cannot be read (and asked again next time: the file may appear later).
SharedImage* FindSharedImage(const std::string& path);
