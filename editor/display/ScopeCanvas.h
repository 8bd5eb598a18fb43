#pragma once
// The drawing surface of the analyser display: the few primitives it paints with, forwarded to the
// graphics core. Tests put a recording canvas in its place to read the layer order and the calls.

#include "graphics/IGraphics.h"

class ScopeCanvas {
 public:
  virtual ~ScopeCanvas() = default;

  // Tells which drawing step follows ("grid", "overlay", "spectra", ...). Nothing is drawn for it.
  virtual void BeginLayer(const char* name) {}
  virtual void Line(IGraphics* g, const IColor& color, float x1, float y1, float x2, float y2, IChannelBlend* blend) {
    g->DrawLineColorAlpha(&color, x1, y1, x2, y2, blend, true);
  }
  virtual void FillRect(IGraphics* g, const IColor& color, IRECT rect, IChannelBlend* blend) {
    g->FillRect(&color, &rect, blend);
  }
  // Columns x + k filled with colors[k] from row top down to, not including, bottoms[k].
  virtual void FillColumns(IGraphics* g, const IColor* colors, const int* bottoms, int count, int x, int top,
                           IChannelBlend* blend) {
    g->FillColumns(colors, bottoms, count, x, top, blend);
  }
  virtual void FillCircle(IGraphics* g, const IColor& color, int cx, int cy, float radius, IChannelBlend* blend) {
    g->FillCircle(&color, cx, cy, radius, blend, true);
  }
  virtual void FillTriangle(IGraphics* g, const IColor& color, int x1, int y1, int x2, int y2, int x3, int y3,
                            IChannelBlend* blend) {
    g->FillTriangle(&color, x1, y1, x2, y2, x3, y3, blend);
  }
  // text is never a format: callers format into a buffer first.
  virtual void Text(IGraphics* g, IText* style, const char* text, IRECT rect) {
    g->DrawTextInRect(style, text, &rect);
  }
  // The width of text in the style; 0 when no font can be made.
  virtual int MeasureWidth(IGraphics* g, IText* style, const char* text) {
    IRECT r(0, 0, 1000, 1000);
    if (!g->DrawTextInRect(style, text, &r, true)) return 0;
    return r.W();
  }
};
