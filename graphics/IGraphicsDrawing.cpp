// IGraphics's drawing surface: bitmap and font caches and the primitives.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/DrawingRules.h"
#include "graphics/IGraphics.h"

namespace {

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Font request weights and qualities of the kit.
constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;
constexpr int kAdoptFlags = 0x600;

// Scaled copies of at least this many pixels get their opaque runs indexed.
constexpr int64_t kIndexedCopyPixels = 65536;

int FontQuality(int textQuality) {
  if (textQuality == IText::kQualityDefault) return kRasterFontQualityDefault;
  if (textQuality == IText::kQualityAntialiased || textQuality == IText::kQualityClearType)
    return kRasterFontQualityAntialiased;
  return kRasterFontQualityMonochrome;
}

RasterNativeFont* RequestFont(const IText& t, int height) {
  const int tenths = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(t.orientation) * 10, INT_MIN, INT_MAX));
  return CreateNativeFont(height, 0, tenths, tenths, t.style == IText::kStyleBold ? kWeightBold : kWeightNormal,
                          t.style == IText::kStyleItalic ? 1 : 0, 0, 0, 0, 0, 0, FontQuality(t.quality), 0, t.face);
}

}  // namespace

IBitmap IGraphics::MakeHandle(LICE_IBitmap* pixels, int frameCount, bool framesSideBySide, int resourceId) const {
  IBitmap b;
  if (pixels && !pixels->IsEmpty()) {
    b.width = pixels->Width();
    b.height = pixels->Height();
    b.pixels = pixels;
  }
  b.frameCount = frameCount;
  b.framesSideBySide = framesSideBySide;
  b.resourceId = resourceId;
  b.densityX = mDensityX;
  b.densityY = mDensityY;
  return b;
}

IBitmap IGraphics::MakeHandle(const BitmapStorage::Found& found, int frameCount, bool framesSideBySide,
                              int resourceId) const {
  if (!found.shared) return MakeHandle(found.bitmap, frameCount, framesSideBySide, resourceId);
  IBitmap b = MakeHandle(nullptr, frameCount, framesSideBySide, resourceId);
  b.width = found.shared->Width();  // the header's size, whether or not the pixels are there yet
  b.height = found.shared->Height();
  b.pixels = found.bitmap;
  return b;
}

IBitmap IGraphics::LoadBitmapResource(int resourceId, const char* name, int frameCount, bool framesSideBySide) {
  BitmapStorage::Found found = mBitmapCache.Lookup(resourceId);
  if (!found.bitmap) {
    // Outside the lock: reading a header or decoding takes a while.
    const std::string path = PlatformImagePath(resourceId, name);
    if (SharedImage* image = path.empty() ? nullptr : FindSharedImage(path)) {
      if (mImagesDecoded.load()) image->Decode();
      mBitmapCache.AddShared(resourceId, image);
      found = BitmapStorage::Found{image->Bitmap(), image};
    } else {
      // No file with a readable header: the platform's own loader decides (it may make images
      // itself, or find nothing).
      found.bitmap = LoadPlatformBitmap(resourceId, name);
      mBitmapCache.Add(resourceId, found.bitmap);
    }
  }
  return MakeHandle(found, frameCount, framesSideBySide, resourceId);
}

void IGraphics::DecodeImages() {
  mImagesDecoded.store(true);
  mBitmapCache.DecodeShared();
  for (const PendingCopy& p : mPendingCopies) {
    LICE_MemBitmap made(p.width, p.height, 4);
    if (!MakeScaledCopy(&made, p.source)) continue;  // stays empty, as an image that cannot be decoded
    p.copy->TakePixels(made);
  }
  mPendingCopies.clear();
}

bool IGraphics::MakeScaledCopy(LICE_MemBitmap* copy, LICE_IBitmap* source) {
  if (!source || source->IsEmpty() || copy->IsEmpty()) return false;
  const int width = copy->Width(), height = copy->Height();
  RasterScaledBlit(copy, source, 0, 0, width, height, 0.0f, 0.0f, static_cast<float>(source->Width()),
                   static_cast<float>(source->Height()), 1.0f, kRasterModeCopy | kRasterFilterBilinear);
  // Large copies (backgrounds, pages) are blitted in every frame and hold wide areas of one
  // colour: those are filled instead of copied. Nothing writes into a scaled copy afterwards.
  if (static_cast<int64_t>(width) * height >= kIndexedCopyPixels) RasterIndexOpaqueRuns(copy);
  return true;
}

IBitmap IGraphics::GetScaledBitmap(IBitmap* source, int width, int height) {
  if (!source) return IBitmap();
  LICE_IBitmap* pixels = mScaledBitmapCache.Find(source->resourceId);
  if (!pixels && AwaitsPixels(*source) && !mImagesDecoded.load()) {
    // A layout scales every image, but an editor that is never drawn (a host that only picks from
    // its menus) needs none of them: the copy is made with the others when this editor first draws.
    auto copy = std::make_unique<LICE_MemBitmap>(0, 0, 4);
    mPendingCopies.push_back({copy.get(), source->pixels, width, height});
    pixels = copy.release();
    mScaledBitmapCache.Add(source->resourceId, pixels);
  }
  for (const PendingCopy& p : mPendingCopies) {
    if (p.copy != pixels) continue;
    IBitmap b = MakeHandle(nullptr, source->frameCount, source->framesSideBySide, source->resourceId);
    b.width = p.width;  // the copy's size before its pixels are there
    b.height = p.height;
    b.pixels = pixels;
    return b;
  }
  if (!pixels) {
    auto copy = std::make_unique<LICE_MemBitmap>(width, height, 4);
    if (MakeScaledCopy(copy.get(), source->pixels)) {
      pixels = copy.release();
      mScaledBitmapCache.Add(source->resourceId, pixels);
    }
  }
  return MakeHandle(pixels, source->frameCount, source->framesSideBySide, source->resourceId);
}

void IGraphics::ClearScaledBitmapCache() {
  mPendingCopies.clear();
  mScaledBitmapCache.Clear();
}

LICE_IFont* IGraphics::GetCachedFont(IText* text) {
  if (!text) return nullptr;
  if (LICE_IFont* found = mFontCache.Find(text->size, text->orientation, text->style, text->face)) {
    text->cachedFont = found;
    return found;
  }
  const int height = std::max(text->size, 2);
  RasterNativeFont* native = RequestFont(*text, height);
  if (!native) return nullptr;
  auto font = std::make_unique<LICE_CachedFont>();
  font->AdoptNativeFont(native, kAdoptFlags);
  // Fonts are asked for by cell height; if the face's line height still differs, ask once more at
  // the height that scales it onto the request.
  const int corrected = CorrectedFontHeight(height, font->LineHeight());
  if (corrected != height) {
    native = RequestFont(*text, corrected);
    if (!native) return nullptr;
    font->AdoptNativeFont(native, kAdoptFlags);
  }
  LICE_IFont* result = font.release();
  mFontCache.Add(text->size, text->orientation, text->style, text->face, result);
  text->cachedFont = result;
  return result;
}

bool IGraphics::DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, IChannelBlend* blend) {
  if (!bitmap || !bitmap->pixels || !dest) return false;
  if (AwaitsPixels(*bitmap) && !mImagesDecoded.load()) DecodeImages();
  const IRECT clip = dest->Clip(mDrawRECT);
  if (clip.IsEmpty() || !mDrawBitmap) return true;
  const int64_t sx = static_cast<int64_t>(srcX) + clip.L - dest->L;
  const int64_t sy = static_cast<int64_t>(srcY) + clip.T - dest->T;
  if (sx != ClampToInt(sx) || sy != ClampToInt(sy)) return true;  // far beyond any image
  const RasterBlendArgs args = ToRasterBlend(blend);
  RasterBlit(mDrawBitmap.get(), bitmap->pixels, clip.L, clip.T, static_cast<int>(sx), static_cast<int>(sy),
             ClampToInt(static_cast<int64_t>(clip.R) - clip.L), ClampToInt(static_cast<int64_t>(clip.B) - clip.T),
             args.opacity, args.mode);
  return true;
}

bool IGraphics::DrawBitmapFrame(IBitmap* bitmap, IRECT* dest, int frame, IChannelBlend* blend) {
  if (!bitmap) return false;
  int srcX = 0, srcY = 0;
  if (bitmap->framesSideBySide) srcX = FrameOffset(frame, bitmap->frameCount, bitmap->width);
  else srcY = FrameOffset(frame, bitmap->frameCount, bitmap->height);
  return DrawBitmap(bitmap, dest, srcX, srcY, blend);
}

bool IGraphics::DrawLine(const IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend,
                         bool antialias) {
  if (!color) return false;
  int p[4];
  if (!ClipLineToSafeRange(x1, y1, x2, y2, p)) return true;
  const RasterBlendArgs args = ToRasterBlend(blend);
  RasterLine(mDrawBitmap.get(), p[0], p[1], p[2], p[3], color->ToPixel(), args.opacity, args.mode, antialias);
  return true;
}

bool IGraphics::DrawLineColorAlpha(const IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend,
                                   bool antialias) {
  if (!color) return false;
  int p[4];
  if (!ClipLineToSafeRange(x1, y1, x2, y2, p)) return true;
  const float opacity = static_cast<float>(color->A) / 255.0f;
  RasterLine(mDrawBitmap.get(), p[0], p[1], p[2], p[3], color->ToPixel(), opacity, ToRasterBlend(blend).mode,
             antialias);
  return true;
}

bool IGraphics::FillRect(const IColor* color, IRECT* rect, IChannelBlend* blend) {
  if (!color || !rect) return false;
  if (!mDrawBitmap) return true;
  // Cut to the bitmap here, where the sides still fit in an int whatever the rectangle.
  const int l = std::max(rect->L, 0), t = std::max(rect->T, 0);
  const int r = std::min(rect->R, mDrawBitmap->Width()), b = std::min(rect->B, mDrawBitmap->Height());
  if (r <= l || b <= t) return true;
  const RasterBlendArgs args = ToRasterBlend(blend);
  RasterFillRect(mDrawBitmap.get(), l, t, r - l, b - t, color->ToPixel(), args.opacity, args.mode);
  return true;
}

bool IGraphics::FillColumns(const IColor* colors, const int* bottoms, int count, int x, int top,
                            IChannelBlend* blend) {
  if (!colors || !bottoms) return false;
  if (!mDrawBitmap || count <= 0) return true;
  const RasterBlendArgs args = ToRasterBlend(blend);
  // The pixel colours in groups on the stack.
  constexpr int kGroup = 64;
  RasterPixel pixels[kGroup];
  for (int k0 = 0; k0 < count; k0 += kGroup) {
    const int64_t left = static_cast<int64_t>(x) + k0;
    if (left > INT_MAX) break;
    const int n = std::min(kGroup, count - k0);
    for (int k = 0; k < n; ++k) pixels[k] = colors[k0 + k].ToPixel();
    RasterFillColumns(mDrawBitmap.get(), static_cast<int>(left), top, n, bottoms + k0, pixels, args.opacity,
                      args.mode);
  }
  return true;
}

bool IGraphics::FillCircle(const IColor* color, int cx, int cy, float radius, IChannelBlend* blend, bool antialias) {
  if (!color) return false;
  if (!std::isfinite(radius) || !(radius > 0.0f)) return true;
  const RasterBlendArgs args = ToRasterBlend(blend);
  RasterFillCircle(mDrawBitmap.get(), static_cast<float>(cx), static_cast<float>(cy), radius, color->ToPixel(),
                   args.opacity, args.mode, antialias);
  return true;
}

bool IGraphics::FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                             IChannelBlend* blend) {
  if (!color) return false;
  const RasterBlendArgs args = ToRasterBlend(blend);
  RasterFillTriangle(mDrawBitmap.get(), x1, y1, x2, y2, x3, y3, color->ToPixel(), args.opacity, args.mode);
  return true;
}

bool IGraphics::DrawTextInRect(IText* text, const char* str, IRECT* rect, bool measure) {
  if (!str || !*str) return true;
  if (!text || !rect) return false;
  LICE_IFont* font = text->cachedFont ? text->cachedFont : GetCachedFont(text);
  if (!font) return false;
  // Fonts are shared by every style with the same key, so the colour is set on every call.
  font->SetInkColor(text->color.ToPixel());
  const int flags = TextFlags(*text, measure);
  if (!measure) {
    RasterRect r{rect->L, rect->T, rect->R, rect->B};
    font->RenderText(mDrawBitmap.get(), str, -1, &r, flags);
    return true;
  }
  RasterRect extent;
  font->RenderText(nullptr, str, -1, &extent, flags);
  PlaceMeasuredText(text->align, extent.right - extent.left, extent.bottom - extent.top, rect);
  return true;
}

bool IGraphics::MeasureText(IText* text, char* str, IRECT* rect) { return DrawTextInRect(text, str, rect, true); }
