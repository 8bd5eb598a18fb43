/*
 * Turns 32-bit raster pixels into X images for a given visual and draws text through a
 * process-wide font cache. X11PutRasterPixels converts a source rectangle word by word, using the
 * masks and shifts that FromVisual reads off the visual, into a caller's scratch buffer that the
 * XImage borrows. X11Canvas paints fills and text into its own bitmap, and Put sends that bitmap
 * through the same path.
 */
#include "platform/desktop/x11/X11Draw.h"

#include <X11/Xutil.h>

#include <map>
#include <mutex>
#include <utility>

namespace {

// Example: mask 0xFF0000 has its top bit at 23, giving 23 - 7 = 16; a 5-bit mask 0xF800 has its
// top bit at 15, giving 8. A zero mask gives 0.
int LowBitShift(uint32_t mask, int bits = 8) {
  // The shift that puts an 8-bit channel's top bit on the mask's top bit.
  if (!mask) return 0;
  int top = 31;
  while (!(mask & (1u << top))) --top;
  return top - (bits - 1);
}

struct FontKey {
  std::string face;
  int size;
  bool operator<(const FontKey& o) const { return size != o.size ? size < o.size : face < o.face; }
};

}  // namespace

X11PixelFormat X11PixelFormat::FromVisual(const Visual* visual, int depth) {
  X11PixelFormat f;
  if (!visual || !visual->red_mask) return f;
  f.redMask = static_cast<uint32_t>(visual->red_mask);
  f.greenMask = static_cast<uint32_t>(visual->green_mask);
  f.blueMask = static_cast<uint32_t>(visual->blue_mask);
  f.redShift = LowBitShift(f.redMask);
  f.greenShift = LowBitShift(f.greenMask);
  f.blueShift = LowBitShift(f.blueMask);
  // At depth 32, every bit outside the three colour masks goes into opaqueBits; masks 0xFF0000,
  // 0xFF00 and 0xFF leave 0xFF000000.
  if (depth == 32) f.opaqueBits = ~(f.redMask | f.greenMask | f.blueMask);
  return f;
}

LICE_IFont* X11FontFor(const std::string& face, int sizePx) {
  static std::mutex mutex;
  static std::map<FontKey, std::unique_ptr<LICE_CachedFont>> fonts;
  // Sizes are clamped before lookup, so requests for 2 and 4 share one cache entry.
  if (sizePx < 4) sizePx = 4;
  if (sizePx > 200) sizePx = 200;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = fonts[FontKey{face, sizePx}];
  if (!slot) {
    RasterNativeFont* native = CreateNativeFont(sizePx, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, kRasterFontQualityAntialiased,
                                                0, face.c_str());
    // operator[] has already added an empty slot; it stays empty, so a later call tries to create
    // the font again.
    if (!native) return nullptr;
    slot = std::make_unique<LICE_CachedFont>();
    slot->AdoptNativeFont(native, 0);
  }
  // Cached fonts are never removed, so the pointer stays valid for the life of the process; their
  // ink colour is shared by every user of that face and size.
  return slot.get();
}

int X11TextWidth(const std::string& text, const std::string& face, int sizePx) {
  LICE_IFont* font = X11FontFor(face, sizePx);
  if (!font || text.empty()) return 0;
  RasterRect r{0, 0, 0, 0};
  font->RenderText(nullptr, text.c_str(), -1, &r, kRasterTextMeasure);
  return r.right - r.left;
}

X11Canvas::X11Canvas(int w, int h) : mBitmap(w > 0 ? w : 1, h > 0 ? h : 1, 1) {}

void X11Canvas::Fill(int x, int y, int w, int h, RasterPixel color) {
  RasterFillRect(&mBitmap, x, y, w, h, color, 1.0f, kRasterModeCopy);
}

void X11Canvas::Frame(int x, int y, int w, int h, RasterPixel color) {
  Fill(x, y, w, 1, color);
  Fill(x, y + h - 1, w, 1, color);
  Fill(x, y, 1, h, color);
  Fill(x + w - 1, y, 1, h, color);
}

void X11Canvas::Text(int x, int y, int w, int h, const std::string& text, RasterPixel color, const std::string& face,
                     int sizePx, int align) {
  LICE_IFont* font = X11FontFor(face, sizePx);
  if (!font || text.empty()) return;
  // The ink colour is set on every call because the cached font is shared with other callers.
  font->SetInkColor(color);
  RasterRect r{x, y, x + w, y + h};
  int flags = kRasterTextVCenter;
  if (align == 1) flags |= kRasterTextCenter;
  if (align == 2) flags |= kRasterTextRight;
  font->RenderText(&mBitmap, text.c_str(), -1, &r, flags);
}

void X11Canvas::Put(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, int x, int y) {
  std::vector<uint32_t> scratch;
  X11PutRasterPixels(display, drawable, gc, visual, depth, mBitmap.Pixels(), mBitmap.RowSpan(), 0, 0, mBitmap.Width(),
                     mBitmap.Height(), x, y, &scratch);
}

void X11PutRasterPixels(Display* display, Drawable drawable, GC gc, Visual* visual, int depth, const uint32_t* pixels,
                        int rowSpan, int x, int y, int w, int h, int destX, int destY,
                        std::vector<uint32_t>* scratch) {
  if (!pixels || w <= 0 || h <= 0) return;
  const X11PixelFormat format = X11PixelFormat::FromVisual(visual, depth);
  scratch->resize(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    // The source rectangle (x, y, w, h) is read with rowSpan pixels per row and packed into
    // scratch at w pixels per row.
    const uint32_t* src = pixels + static_cast<size_t>(y + row) * rowSpan + x;
    uint32_t* dst = scratch->data() + static_cast<size_t>(row) * w;
    for (int col = 0; col < w; ++col) dst[col] = ToX11Pixel(src[col], format);
  }
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(scratch->data()), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
  if (!image) return;
  // The words were built in this machine's byte order; Xlib swaps them if the server's differs.
  const uint32_t one = 1;
  // The first byte of the integer 1 is nonzero only on a little-endian machine.
  image->byte_order = *reinterpret_cast<const unsigned char*>(&one) ? LSBFirst : MSBFirst;
  XPutImage(display, drawable, gc, image, 0, 0, destX, destY, static_cast<unsigned>(w), static_cast<unsigned>(h));
  // XDestroyImage frees image->data, so the pointer is cleared first.
  image->data = nullptr;  // the scratch vector owns the words
  XDestroyImage(image);
}
