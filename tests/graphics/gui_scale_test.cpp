// GUI scaling: the anchor rules of layout rectangles, and rescaling the control list at every
// step of the editor's scale menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "CoreFixture.h"

namespace {

IRECTResize XYWH(IRECTp x, IRECTp y, IRECTp w, IRECTp h, int mode = IRECTResize::kModeXYWH) {
  IRECTResize l;
  l.x = x;
  l.y = y;
  l.w = w;
  l.h = h;
  l.mode = mode;
  return l;
}

IRECT Compute(const IRECTResize& l, double sx, double sy, int refW = 872, int refH = 498) {
  IResize r(l);
  r.SetReference(refW, refH, sx, sy);
  return l.ComputeRect(r);
}

TEST(GuiScale, ComputeRectTable) {
  const IRECTp s10{10, 3}, s20{20, 3}, s30{30, 3}, s40{40, 3};
  struct Case {
    const char* name;
    IRECTResize layout;
    double sx, sy;
    IRECT expected;
  };
  IRECTResize ltrb;
  ltrb.mode = IRECTResize::kModeLTRB;
  ltrb.L = {-100, 1};
  ltrb.T = {-50, 2};
  ltrb.R = {-10, 1};
  ltrb.B = {40, 3};
  const Case cases[] = {
      {"scaled x1.5", XYWH(s10, s20, s30, s40), 1.5, 1.5, IRECT(15, 30, 60, 90)},
      {"scaled x0.5", XYWH(s10, s20, s30, s40), 0.5, 0.5, IRECT(5, 10, 20, 30)},
      {"22.5 truncates", XYWH({0, 3}, {0, 3}, s30, s40), 0.75, 0.75, IRECT(0, 0, 22, 30)},
      {"right-anchored x", XYWH({-100, 1}, {0, 0}, {10, 0}, {10, 0}), 2.0, 2.0, IRECT(1544, 0, 1554, 10)},
      {"right-anchored width", XYWH({0, 3}, {0, 0}, {-72, 1}, {10, 0}), 1.0, 1.0, IRECT(0, 0, 800, 10)},
      {"bottom-anchored y and h", XYWH({0, 0}, {-98, 2}, {10, 0}, {-448, 2}), 2.0, 2.0, IRECT(0, 800, 10, 900)},
      {"absolute at x3", XYWH({7, 0}, {8, 0}, {9, 0}, {10, 0}), 3.0, 3.0, IRECT(7, 8, 16, 18)},
      {"absolute at x0.5", XYWH({7, 0}, {8, 0}, {9, 0}, {10, 0}), 0.5, 0.5, IRECT(7, 8, 16, 18)},
      {"anchor 1 on y, 2 on x: unscaled", XYWH({5, 2}, {6, 1}, {7, 2}, {8, 1}), 2.0, 2.0, IRECT(5, 6, 12, 14)},
      {"negative scaled truncates toward zero", XYWH({-5, 3}, {-5, 3}, {10, 0}, {10, 0}), 0.5, 0.5, IRECT(-2, -2, 8, 8)},
      {"independent axes", XYWH(s10, s20, s30, s40), 2.0, 0.5, IRECT(20, 10, 80, 30)},
      {"mode 1", ltrb, 2.0, 1.0, IRECT(1544, 448, 1724, 40)},
      {"mode 2 is empty", XYWH(s10, s20, s30, s40, 2), 1.5, 1.5, IRECT()},
      {"mode -1 is empty", XYWH(s10, s20, s30, s40, -1), 1.0, 1.0, IRECT()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Compute(k.layout, k.sx, k.sy), k.expected);
  }
}

TEST(GuiScale, HugeScalesDoNotOverflow) {
  const IRECT r = Compute(IRECTResize::Scaled(1000, 1000, 1000, 1000), 1e12, 1e12);
  EXPECT_EQ(r.L, 2147483647);
  EXPECT_EQ(r.R, 2147483647);
}

// The thirteen scales of the editor's scale menu as exact fractions, so that the expected values
// come from integer arithmetic and not from the code's double products.
struct Step {
  int num, den;
};
const Step kSteps[] = {{1, 2}, {3, 4}, {9, 10}, {1, 1}, {11, 10}, {5, 4}, {3, 2},
                       {7, 4}, {2, 1}, {9, 4}, {5, 2}, {11, 4}, {3, 1}};

// trunc(v * num / den), toward zero.
int Exact(long long v, const Step& s) { return static_cast<int>((v * s.num) / s.den); }

TEST(GuiScale, AnchoredRectanglesAtEveryScaleStep) {
  constexpr int kW = 872, kH = 498;
  for (const Step& step : kSteps) {
    const double s = static_cast<double>(step.num) / step.den;
    SCOPED_TRACE("scale " + std::to_string(s));
    EditorFixture e(kW, kH);
    IColor black = ColorBlack;
    e.g->AddBackgroundPanel(&black);
    // A scaled control, one kept 100 units from the right edge and 60 from the bottom, one whose
    // width is the editor's minus 72, and one fixed in place.
    RecordingControl* scaled = e.Add(IRECT(13, 27, 13 + 101, 27 + 33), 0);
    auto* edge = new RecordingControl(&e.plug, IRECT(), -1);
    edge->SetLayout(XYWH({-100, 1}, {-60, 2}, {80, 3}, {40, 3}));
    e.g->AddControl(std::unique_ptr<IControl>(edge));
    auto* wide = new RecordingControl(&e.plug, IRECT(), -1);
    wide->SetLayout(XYWH({0, 3}, {5, 3}, {-72, 1}, {-400, 2}));
    e.g->AddControl(std::unique_ptr<IControl>(wide));
    auto* fixed = new RecordingControl(&e.plug, IRECT(), -1);
    fixed->SetLayout(XYWH({3, 0}, {4, 0}, {5, 0}, {6, 0}));
    e.g->AddControl(std::unique_ptr<IControl>(fixed));

    const int w = Exact(kW, step), h = Exact(kH, step);
    EXPECT_TRUE(e.g->Resize(w, h, true));
    e.g->RescaleControls(kW, kH, s, s);

    EXPECT_EQ(e.g->GetControl(0)->GetRECT(), IRECT(0, 0, kW, kH)) << "the panel is not rescaled";
    EXPECT_EQ(scaled->GetRECT(),
              IRECT(Exact(13, step), Exact(27, step), Exact(13, step) + Exact(101, step), Exact(27, step) + Exact(33, step)));
    const int ex = Exact(kW - 100, step), ey = Exact(kH - 60, step);
    EXPECT_EQ(edge->GetRECT(), IRECT(ex, ey, ex + Exact(80, step), ey + Exact(40, step)));
    EXPECT_EQ(wide->GetRECT(), IRECT(0, Exact(5, step), Exact(kW - 72, step), Exact(5, step) + Exact(kH - 400, step)));
    EXPECT_EQ(fixed->GetRECT(), IRECT(3, 4, 8, 10));
    // Edge-anchored controls keep their distance to the scaled editor's edges (within rounding).
    EXPECT_LE(std::abs((w - edge->GetRECT().L) - Exact(100, step)), 1);
    for (IControl* c : {static_cast<IControl*>(scaled), static_cast<IControl*>(edge)}) {
      EXPECT_EQ(c->GetRefWidth(), kW);
      EXPECT_DOUBLE_EQ(c->GetScaleX(), s);
      EXPECT_TRUE(c->IsDirty());
    }
    EXPECT_EQ(e.g->GetDrawBitmap()->Width(), w);
  }
  // The menu's extremes and default give the editor sizes the plug-in uses.
  EXPECT_EQ(Exact(kW, kSteps[0]), 436);
  EXPECT_EQ(Exact(kH, kSteps[0]), 249);
  EXPECT_EQ(Exact(kW, kSteps[12]), 2616);
  EXPECT_EQ(Exact(kH, kSteps[12]), 1494);
  EXPECT_EQ(Exact(kW, kSteps[2]), 784);
}

TEST(GuiScale, RepeatedRescalesDoNotAccumulate) {
  EditorFixture e;
  RecordingControl* c = e.Add(IRECT(7, 9, 7 + 31, 9 + 17));
  e.g->RescaleControls(872, 498, 1.5, 1.5);
  const IRECT first = c->GetRECT();
  e.g->RescaleControls(872, 498, 0.5, 0.5);
  e.g->RescaleControls(872, 498, 1.5, 1.5);
  EXPECT_EQ(c->GetRECT(), first);
}

// A control that changes its layout in Rescale, and one that asks for another rescale from there.
class LayoutEditingControl : public RecordingControl {
 public:
  using RecordingControl::RecordingControl;
  IGraphics* graphics = nullptr;
  int rescales = 0;
  void Rescale(double sx, double sy) override {
    ++rescales;
    RecordingControl::Rescale(sx, sy);
    SetLayout(IRECTResize::Scaled(100, 0, 10, 10));
    if (graphics) graphics->RescaleControls(872, 498, 3.0, 3.0);  // must not nest
  }
};

TEST(GuiScale, RectangleIsComputedAfterRescaleAndNestedPassesAreIgnored) {
  EditorFixture e;
  auto* c = new LayoutEditingControl(&e.plug, IRECT(0, 0, 10, 10));
  c->graphics = e.g;
  e.g->AddControl(std::unique_ptr<IControl>(c));
  RecordingControl* other = e.Add(IRECT(0, 0, 10, 10));
  e.g->RescaleControls(872, 498, 2.0, 2.0);
  EXPECT_EQ(c->rescales, 1);
  EXPECT_EQ(c->GetRECT(), IRECT(200, 0, 220, 20));
  EXPECT_DOUBLE_EQ(other->GetScaleX(), 2.0);
  EXPECT_FALSE(e.g->IsRescaling());
}

}  // namespace
