#pragma once
// A canvas that paints like the real one and records every layer and call, so that tests can read
// the drawing order, the texts and their boxes, and the colours and positions of lines and fills.

#include <string>
#include <vector>

#include "editor/display/ScopeCanvas.h"

class RecordingCanvas : public ScopeCanvas {
 public:
  enum class Kind { kLine, kRect, kCircle, kTriangle, kText };
  struct Call {
    std::string layer;
    Kind kind;
    IColor color;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // line ends, or the rectangle/box; circle centre in x1, y1
    float radius = 0.0f;
    std::string text;
  };

  std::vector<std::string> layers;
  std::vector<Call> calls;

  void Clear() {
    layers.clear();
    calls.clear();
  }
  std::vector<Call> In(const std::string& layer) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.layer == layer) out.push_back(c);
    return out;
  }

  void BeginLayer(const char* name) override { layers.emplace_back(name); }
  void Line(IGraphics* g, const IColor& color, float x1, float y1, float x2, float y2, IChannelBlend* blend) override {
    calls.push_back({Current(), Kind::kLine, color, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                     static_cast<int>(y2), 0.0f, ""});
    ScopeCanvas::Line(g, color, x1, y1, x2, y2, blend);
  }
  void FillRect(IGraphics* g, const IColor& color, IRECT r, IChannelBlend* blend) override {
    calls.push_back({Current(), Kind::kRect, color, r.L, r.T, r.R, r.B, 0.0f, ""});
    ScopeCanvas::FillRect(g, color, r, blend);
  }
  void FillCircle(IGraphics* g, const IColor& color, int cx, int cy, float radius, IChannelBlend* blend) override {
    calls.push_back({Current(), Kind::kCircle, color, cx, cy, cx, cy, radius, ""});
    ScopeCanvas::FillCircle(g, color, cx, cy, radius, blend);
  }
  void FillTriangle(IGraphics* g, const IColor& color, int x1, int y1, int x2, int y2, int x3, int y3,
                    IChannelBlend* blend) override {
    calls.push_back({Current(), Kind::kTriangle, color, x1, y1, x2, y2, 0.0f, ""});
    ScopeCanvas::FillTriangle(g, color, x1, y1, x2, y2, x3, y3, blend);
  }
  void Text(IGraphics* g, IText* style, const char* text, IRECT r) override {
    calls.push_back({Current(), Kind::kText, style->color, r.L, r.T, r.R, r.B, 0.0f, text});
    ScopeCanvas::Text(g, style, text, r);
  }

 private:
  std::string Current() const { return layers.empty() ? std::string() : layers.back(); }
};
