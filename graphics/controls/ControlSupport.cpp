/*
 * Converts image pixels to editor units, picks the film-strip frame for a value, and scales sizes
 * and rectangles. Each double-to-int step here either saturates or falls back to 0, so NaN, bad
 * densities or bad scales never reach an undefined cast. FrameSizeOf and ScaledStripSize both
 * divide by the image density through UnscaledExtent before they split or scale. ScaledCopyOf
 * passes the scaled strip size to the editor's scaled-bitmap cache. EditorOf and SendCommand are
 * the null-checked ways into the plug-in's editor and its command handler.
 */
#include "graphics/controls/ControlSupport.h"

#include <climits>
#include <cmath>

#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"

namespace {

// NaN fails v == v and gives 0, values past the int range saturate, and the rest truncate toward
// zero, so -2.7 gives -2.
int TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::trunc(v));
}

// Image pixels per editor unit; anything not positive and finite counts as 1.
double UsableDensity(double d) {
  return (d > 0.0 && std::isfinite(d)) ? d : 1.0;
}

// A pixel count that is not positive gives 0; 200 pixels at density 2 give 100 units, and at
// density 0 (counted as 1) they give 200.
int UnscaledExtent(int pixels, double density) {
  return pixels > 0 ? TruncToInt(static_cast<double>(pixels) / UsableDensity(density)) : 0;
}

// A size in editor units scaled; a negative or non-finite product gives 0.
int ScaledExtent(int extent, double scale) {
  const double v = static_cast<double>(extent) * scale;
  return (v > 0.0 && v < static_cast<double>(INT_MAX)) ? static_cast<int>(std::trunc(v)) : 0;
}

}  // namespace

// A 300 x 50 strip of 3 frames side by side at density 1 gives 100 x 50 per frame; more frames
// than units gives 0 along the strip.
FrameSize FrameSizeOf(const IBitmap& bitmap) {
  if (!bitmap.pixels) return FrameSize();
  const int frames = bitmap.frameCount > 1 ? bitmap.frameCount : 1;
  const int w = UnscaledExtent(bitmap.width, bitmap.densityX);
  const int h = UnscaledExtent(bitmap.height, bitmap.densityY);
  return bitmap.framesSideBySide ? FrameSize{w / frames, h} : FrameSize{w, h / frames};
}

FrameSize ScaledStripSize(const IBitmap& bitmap, double scaleX, double scaleY) {
  return FrameSize{ScaledExtent(UnscaledExtent(bitmap.width, bitmap.densityX), scaleX),
                   ScaledExtent(UnscaledExtent(bitmap.height, bitmap.densityY), scaleY)};
}

double ClampUnit(double v) {
  return v >= 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0;
}

// With 5 frames and value 0.6, trunc(4 x 0.6 + 0.5) = trunc(2.9) = 2, which is frame 3.
int FrameForValue(int frameCount, double value) {
  if (frameCount < 2) return 1;
  // The value is limited first, so the index stays within 0..N-1 and the cast is defined.
  const int i = static_cast<int>(std::trunc(static_cast<double>(frameCount - 1) * ClampUnit(value) + 0.5));
  if (i < 0) return 1;
  if (i >= frameCount) return frameCount;
  return i + 1;
}

IRECT ScaleRect(const IRECT& r, double scaleX, double scaleY) {
  return IRECT(TruncToInt(r.L * scaleX), TruncToInt(r.T * scaleY), TruncToInt(r.R * scaleX),
               TruncToInt(r.B * scaleY));
}

IGraphics* EditorOf(IPlugBase* plug) {
  return plug ? dynamic_cast<IGraphics*>(plug->GetGUI()) : nullptr;
}

IBitmap ScaledCopyOf(IPlugBase* plug, IBitmap* loaded, double scaleX, double scaleY) {
  IGraphics* graphics = EditorOf(plug);
  // Without an editor the loaded handle is copied unscaled; without a loaded strip the result is
  // an empty handle.
  if (!graphics || !loaded) return loaded ? *loaded : IBitmap();
  const FrameSize size = ScaledStripSize(*loaded, scaleX, scaleY);
  return graphics->GetScaledBitmap(loaded, size.w, size.h);
}

void SendCommand(IPlugBase* plug, int commandId) {
  // A null plug-in also sends nothing.
  if (plug && commandId >= 0) plug->HandleParamChange(commandId);
}
