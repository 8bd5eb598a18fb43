#pragma once
// The arithmetic of IGraphics's drawing helpers, kept apart from the drawing so that it can be
// checked case by case.

#include "graphics/IGraphicsTypes.h"

// Source offset of frame `frame` (counted from 1) of `frameCount` frames spread over `extent`
// pixels: trunc((frame - 1) * extent / frameCount + 0.5), 0 for the first frame, for frame numbers
// below 2 and for single-frame images. Offsets past the image are capped at `extent`, where the
// blit finds nothing to copy.
int FrameOffset(int frame, int frameCount, int extent);

// Text flags for the raster kit: always kRasterTextNoClip; kRasterTextUseInkAlpha when the text
// colour is translucent; centre / far alignment; vertical middle / bottom; measure.
int TextFlags(const IText& text, bool measure);

// Rewrites rect after measuring a text of width w and height h, as the style aligns it: centre
// keeps the middle trunc((L + R) / 2), near keeps L, far keeps R; B := T + h in every case.
void PlaceMeasuredText(int align, int w, int h, IRECT* rect);

// The font height to ask for so that the line height comes out at `requested`, when a font asked
// for at `requested` reported `lineHeight`: trunc(requested^2 / lineHeight + 0.5), at least 1.
// A non-positive line height (a broken font) gives `requested` back instead of dividing by zero.
int CorrectedFontHeight(int requested, int lineHeight);

// Clips the segment (x1, y1) - (x2, y2) to a square far larger than any bitmap (|coordinate| <=
// kSafeCoordinate) keeping its slope, and truncates the result to integers. False when an end
// point is not finite or nothing of the segment lies inside; then nothing is to be drawn.
constexpr double kSafeCoordinate = 1e6;
bool ClipLineToSafeRange(float x1, float y1, float x2, float y2, int out[4]);
