#pragma once
// Bitmaps and the pixel word of the raster kit.
//
// A pixel is one 32-bit word A | R << 8 | G << 16 | B << 24, so the bytes in memory are A, R, G, B on
// little-endian machines. Alpha is straight (never premultiplied). Rows run top-down and every row
// is RowSpan() pixels apart; callers must step rows by the span, never by the width.
//
// A bitmap whose width or height is not positive, or whose side exceeds kRasterMaxSide, is empty:
// Pixels() is null and every operation on it does nothing. New bitmaps are zero-filled.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using RasterPixel = uint32_t;

// Largest side the kit allocates; larger requests give an empty bitmap. 16384 x 16384 pixels are
// 1 GiB, far beyond any editor size, and keep every size product inside 64-bit arithmetic.
constexpr int kRasterMaxSide = 16384;

constexpr RasterPixel RasterMakePixel(int a, int r, int g, int b) {
  return static_cast<RasterPixel>(a & 255) | static_cast<RasterPixel>(r & 255) << 8 |
         static_cast<RasterPixel>(g & 255) << 16 | static_cast<RasterPixel>(b & 255) << 24;
}
constexpr int RasterPixelA(RasterPixel p) { return static_cast<int>(p & 255); }
constexpr int RasterPixelR(RasterPixel p) { return static_cast<int>((p >> 8) & 255); }
constexpr int RasterPixelG(RasterPixel p) { return static_cast<int>((p >> 16) & 255); }
constexpr int RasterPixelB(RasterPixel p) { return static_cast<int>((p >> 24) & 255); }

class LICE_IBitmap {
 public:
  virtual ~LICE_IBitmap() = default;
  LICE_IBitmap(const LICE_IBitmap&) = delete;
  LICE_IBitmap& operator=(const LICE_IBitmap&) = delete;

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // Distance between rows, in pixels.
  int RowSpan() const { return mSpan; }
  RasterPixel* Pixels() { return mPixels.get(); }
  const RasterPixel* Pixels() const { return mPixels.get(); }
  bool IsEmpty() const { return !mPixels; }

  RasterPixel* Row(int y) { return mPixels.get() + static_cast<std::ptrdiff_t>(y) * mSpan; }
  const RasterPixel* Row(int y) const { return mPixels.get() + static_cast<std::ptrdiff_t>(y) * mSpan; }

  // Takes the size and pixels of `from`, which is left empty; what this bitmap held is freed. For a
  // bitmap handed out before its pixels existed (an image decoded on first use): whoever reads it
  // afterwards must be ordered after this call.
  void TakePixels(LICE_IBitmap& from);

  // Runs of one opaque pixel value along rows, found by RasterIndexOpaqueRuns for images that are
  // blitted often: a full-weight copy from such a run is a fill, which reads nothing. The index
  // describes the pixels when it was made; operations of the kit that write into this bitmap drop
  // it, and code that writes pixels itself must not index the bitmap.
  struct OpaqueRun {
    int x0, x1;  // columns [x0, x1)
    RasterPixel color;
  };
  bool HasOpaqueRuns() const { return !mRunStart.empty(); }
  // Indexed, and every pixel has A = 255: a full-weight copy of it hides whatever lies below.
  bool AllOpaque() const { return HasOpaqueRuns() && mAllOpaque; }
  // The runs of row y, left to right: [first, last).
  const OpaqueRun* RunsBegin(int y) const { return mRuns.data() + mRunStart[y]; }
  const OpaqueRun* RunsEnd(int y) const { return mRuns.data() + mRunStart[y + 1]; }
  void SetOpaqueRuns(std::vector<OpaqueRun> runs, std::vector<int> rowStart, bool allOpaque) {
    mRuns = std::move(runs);
    mRunStart = std::move(rowStart);
    mAllOpaque = allOpaque;
  }
  void DropOpaqueRuns() {
    if (HasOpaqueRuns()) SetOpaqueRuns({}, {}, false);
  }

 protected:
  // spanAlignPixels: rows are padded to a multiple of this many pixels (1 = no padding).
  LICE_IBitmap(int width, int height, int spanAlignPixels);

 private:
  int mWidth = 0;
  int mHeight = 0;
  int mSpan = 0;
  struct FreePixels {
    void operator()(RasterPixel* p) const;
  };
  std::unique_ptr<RasterPixel[], FreePixels> mPixels;
  std::vector<OpaqueRun> mRuns;
  std::vector<int> mRunStart;  // height + 1 entries when indexed, else none
  bool mAllOpaque = false;
};

// The draw bitmap: exactly width pixels per row.
class LICE_SysBitmap : public LICE_IBitmap {
 public:
  LICE_SysBitmap(int width, int height) : LICE_IBitmap(width, height, 1) {}
};

// Loaded images and scaled copies. The line alignment counts pixels: a value of 4 pads every row to a
// multiple of 4 pixels (16 bytes), the only reading under which it changes anything for 32-bit pixels.
class LICE_MemBitmap : public LICE_IBitmap {
 public:
  LICE_MemBitmap(int width, int height, int lineAlignPixels = 4)
      : LICE_IBitmap(width, height, lineAlignPixels) {}
};
