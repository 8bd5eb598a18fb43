#pragma once
// IGraphics: the editor's graphics core. This header holds the drawing surface: the draw bitmap, the
// bitmap and font caches and the primitives with which controls draw themselves. Platform layers
// derive from it and supply the operations that touch the system (LoadPlatformBitmap, ...).
//
// Drawing runs on the main thread and allocates nothing per frame: bitmaps are blitted from cached
// copies, and text reuses cached fonts and glyphs. The three caches may be filled from other threads
// (images and fonts are loaded while the editor is built on the host's thread); each has its own
// lock, held only for lookups and insertions.
//
// Primitives take a null blend record as a copy weighted by the source's alpha at weight 1. Lines
// and shapes are not clipped to the current draw rectangle, only to the draw bitmap; bitmaps are
// clipped to both. Under the default blend, solid primitives apply the colour's own alpha, so a
// translucent colour fills translucently (DrawLineColorAlpha then applies it twice: a fainter line).

#include <memory>

#include "graphics/BitmapStorage.h"
#include "graphics/FontStorage.h"
#include "graphics/IGraphicsTypes.h"

class IPlugBase;

class IGraphics {
 public:
  IGraphics(IPlugBase* plug, int width, int height, int fps);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // --- platform operations ---
  // Reads and decodes the image `name` (e.g. "resources/img/knob.png"); null when it cannot.
  virtual LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) = 0;
  // DrawTextInRect in measure mode.
  virtual bool MeasureText(IText* text, char* str, IRECT* rect);

  // --- draw bitmap and drawing state ---
  // (Re)creates the draw bitmap at the current width x height.
  void CreateDrawBitmaps();
  LICE_IBitmap* GetDrawBitmap() const { return mDrawBitmap.get(); }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FrameRate() const { return mFPS; }
  IPlugBase* GetPlug() const { return mPlug; }

  // The area being redrawn; bitmaps are clipped to it.
  const IRECT& GetDrawRect() const { return mDrawRECT; }
  void SetDrawRect(const IRECT& r) { mDrawRECT = r; }

  double GetGUIScaleX() const { return mScaleX; }
  double GetGUIScaleY() const { return mScaleY; }
  void SetGUIScale(double x, double y) { mScaleX = x; mScaleY = y; }
  // Image pixels per editor unit; copied into every bitmap handle made afterwards.
  double GetBitmapDensityX() const { return mDensityX; }
  double GetBitmapDensityY() const { return mDensityY; }
  void SetBitmapDensity(double x, double y) { mDensityX = x; mDensityY = y; }

  // --- caches ---
  // The image cached under resourceId, loaded through LoadPlatformBitmap on the first request. The
  // name is used only to load. An image that cannot be loaded gives a 0 x 0 handle without pixels.
  IBitmap LoadBitmapResource(int resourceId, const char* name, int frameCount = 1, bool framesSideBySide = false);
  // A copy of source stretched (bilinear, centre-aligned) to width x height, cached under the
  // source's resource id whatever size later calls ask for, until ClearScaledBitmapCache. The handle
  // keeps the source's frames and id and takes the current bitmap density.
  IBitmap GetScaledBitmap(IBitmap* source, int width, int height);
  // Deletes every scaled copy; handles to them become invalid. Call before a rescale, then refetch.
  void ClearScaledBitmapCache();
  // The font for a text style, created on first use per (size, orientation, style, face) and stored
  // in text->cachedFont; null when no font can be made.
  LICE_IFont* GetCachedFont(IText* text);

  // --- primitives (return true unless noted) ---
  // Blits bitmap at dest's top-left from (srcX, srcY), clipped to dest and to the draw rectangle;
  // never scaled. False for a missing bitmap or rectangle.
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, IChannelBlend* blend = nullptr);
  // Frame `frame` (from 1) of a multi-frame image.
  bool DrawBitmapFrame(IBitmap* bitmap, IRECT* dest, int frame, IChannelBlend* blend = nullptr);
  // End points are truncated to pixels; lines with a non-finite end point are skipped, and far
  // ones are clipped first (see ClipLineToSafeRange).
  bool DrawLine(const IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend = nullptr,
                bool antialias = false);
  // As DrawLine with opacity A / 255 of the colour; the blend record contributes only its kind.
  bool DrawLineColorAlpha(const IColor* color, float x1, float y1, float x2, float y2,
                          IChannelBlend* blend = nullptr, bool antialias = false);
  bool FillRect(const IColor* color, IRECT* rect, IChannelBlend* blend = nullptr);
  // A non-finite or non-positive radius draws nothing.
  bool FillCircle(const IColor* color, int cx, int cy, float radius, IChannelBlend* blend = nullptr,
                  bool antialias = false);
  bool FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                    IChannelBlend* blend = nullptr);
  // Draws one line of UTF-8 text aligned in rect (clipped to the draw bitmap only), or with measure
  // rewrites rect to the text's extent as the style aligns it. A null or empty string returns true
  // and does nothing; false when the style's font cannot be made.
  bool DrawTextInRect(IText* text, const char* str, IRECT* rect, bool measure = false);

 protected:
  double mScaleX = 1.0, mScaleY = 1.0;
  double mDensityX = 1.0, mDensityY = 1.0;
  int mFPS = 25;
  IPlugBase* mPlug = nullptr;
  IRECT mDrawRECT;
  int mWidth = 0, mHeight = 0;
  std::unique_ptr<LICE_SysBitmap> mDrawBitmap;

 private:
  IBitmap MakeHandle(LICE_IBitmap* pixels, int frameCount, bool framesSideBySide, int resourceId) const;

  // Destroyed in reverse order: scaled copies, fonts, then loaded images.
  BitmapStorage mBitmapCache;
  FontStorage mFontCache;
  BitmapStorage mScaledBitmapCache;
};
