// Gestures on the analyser display of a plug-in with its editor, as a user strings them together:
// every event goes through the graphics core's entry points to the display, and what the tests look
// at is what the plug-in ends up with (its parameters, the display's listen shading and zoom). The
// expectations are written from the rules a user is told (a plain press selects a band, a
// double-click toggles it, Shift makes a step finer, ...), not from the product's decision table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "dsp/analysis/CSpectrumAnalyzer.h"
#include "editor/display/IScope.h"

namespace {

#include "display/data/scope_reference.inc"

// Type parameter values (the order of the Type menu).
constexpr int kTypeALowCut = 1, kTypeAHighCut = 2, kTypeALowShelf = 3, kTypeAHighShelf = 4, kTypeGain = 9,
              kTypeDPeak = 10, kTypeDLowCut = 11, kTypeDHighCut = 12, kTypeDLowShelf = 13,
              kTypeDHighShelf = 14;

// The display at 100 %: the plot is the display's rectangle {93, 85, 780, 429} inset by 8 and 5
// pixels; at kGScale 36 it shows -30.24..21.6 dB and 40..30000 Hz.
constexpr int kPlotL = 101, kPlotT = 90, kPlotR = 772, kPlotB = 424;
constexpr double kDbPerPixel = (21.6 + 30.24) / (kPlotB - kPlotT);
const double kDecadesPerPixel = std::log10(30000.0 / 40.0) / (kPlotR - kPlotL);

IMouseMod Mod(bool l, bool r, bool s, bool c, bool a) {
  return IMouseMod(l, r, s, c, a);
}
IMouseMod Left(bool s = false, bool c = false, bool a = false) {
  return Mod(true, false, s, c, a);
}

struct BandSetting {
  int active, type, source, slope;
  double gain, freq, q;
};

class DisplayGestures : public MenuFixture {
 protected:
  void SetUp() override {
    MenuFixture::SetUp();
    scope = plug->GetEditorLinks().scope;
    ASSERT_NE(scope, nullptr);
    scopeIdx = plug->GetEditorLinks().scopeIdx;
    g->HandleMouseOver(true);  // what a view does once the pointer is over the editor
    PlaceBands();
  }

  // Bands 0..5 active D-Peak nodes spread over the middle of the plot, clear of the band board, the
  // buttons and the zones; the others inactive in the top right corner. Band 0 is current, the view
  // at kGScale 36.
  void PlaceBands() {
    const double freqs[6] = {100.0, 250.0, 600.0, 1500.0, 4000.0, 10000.0};
    const double gains[6] = {6.0, -3.0, 9.0, 0.0, 4.0, -6.0};
    for (int b = 0; b < kNumBands; ++b) {
      if (b < 6) {
        SetBand(b, {1, kTypeDPeak, 0, 5, gains[b], freqs[b], 2.0});
      } else {
        SetBand(b, {0, kTypeDPeak, 0, 5, 18.0, 18000.0, 2.0});
      }
    }
    Push(kCurrentFilterNr, 0);
    Push(kGScale, 36.0);
    Push(kEQScale, 36.0);
    scope->Axes();  // the display applies the requested node positions, as every event does
  }
  void SetBand(int b, const BandSetting& v) {
    Push(BandParam(b, kFilter_Solo), 0);
    Push(BandParam(b, kFilter_Active), v.active);
    Push(BandParam(b, kFilter_Type), v.type);
    Push(BandParam(b, kFilter_Source), v.source);
    Push(BandParam(b, kFilter_Slope), v.slope);
    Push(BandParam(b, kFilter_Freq), v.freq);
    Push(BandParam(b, kFilter_Gain), v.gain);
    Push(BandParam(b, kFilter_Q), v.q);
  }
  void Push(int idx, double value) { plug->PushParam(idx, value); }

  int NX(int b) {
    scope->Axes();
    return scope->NodeX(b);
  }
  int NY(int b) {
    scope->Axes();
    return scope->NodeY(b);
  }
  // Every position a test points at must reach the display, not a control lying over it.
  void ExpectDisplayAt(int x, int y) { ASSERT_EQ(g->GetMouseControlIdx(x, y), scopeIdx) << x << ", " << y; }

  // ---- What a user does ----
  void Press(int x, int y, IMouseMod mod) {
    g->OnMouseDown(x, y, &mod);
    g->OnMouseUp(x, y, &mod);
  }
  void Drag(int x, int y, int dx, int dy, IMouseMod mod) {
    g->OnMouseDown(x, y, &mod);
    g->OnMouseDrag(x + dx, y + dy, &mod);
    g->OnMouseUp(x + dx, y + dy, &mod);
  }
  void DoubleClick(int x, int y, IMouseMod mod) {
    Press(x, y, mod);
    g->OnMouseDoubleClick(x, y, &mod);
    g->OnMouseUp(x, y, &mod);
  }
  void Wheel(int x, int y, int delta, IMouseMod mod) { g->OnMouseWheel(x, y, &mod, delta); }
  void Hover(int x, int y) {
    IMouseMod none;
    g->OnMouseOver(x, y, &none);
  }
  // A choice in the node menu of band b, the menu opened by a press with `mod`.
  void MenuPick(int b, std::vector<int> path, IMouseMod mod) {
    g->PushChoice(std::move(path));
    Press(NX(b), NY(b), mod);
  }

  // ---- What the plug-in ends up with ----
  std::vector<double> Snapshot() const {
    std::vector<double> v;
    for (int i = 0; i < plug->NParams(); ++i) v.push_back(plug->GetParam(i)->Value());
    return v;
  }
  std::map<int, double> ChangedSince(const std::vector<double>& before) const {
    std::map<int, double> changed;
    for (int i = 0; i < plug->NParams(); ++i)
      if (plug->GetParam(i)->Value() != before[i]) changed[i] = plug->GetParam(i)->Value();
    return changed;
  }
  static std::set<int> Keys(const std::map<int, double>& m) {
    std::set<int> k;
    for (const auto& [idx, value] : m) k.insert(idx);
    return k;
  }
  double Default(int idx) const { return plug->GetParam(idx)->GetDefault(); }
  // The same parameters changed, to the expected values (a value pushed through the controls
  // travels as a normalised value and may come back in its last bits).
  static void ExpectChanges(const std::map<int, double>& got, const std::map<int, double>& expected,
                            const char* what) {
    ASSERT_EQ(Keys(got), Keys(expected)) << what;
    for (const auto& [idx, value] : expected)
      EXPECT_NEAR(got.at(idx), value, 1e-9 * std::max(1.0, std::fabs(value)))
          << what << ", parameter " << idx;
  }

  IScope* scope = nullptr;
  int scopeIdx = -1;
};

// The ways the node menu is opened: a right click as the view reports it (left and right button), a
// plain right click, and a Shift+Control left click.
struct Opening {
  const char* what;
  IMouseMod mod;
  bool selects;  // the choice first makes the band current
};
const Opening kOpenings[] = {
    {"right click (left+right)", Mod(true, true, false, false, false), true},
    {"right button alone", Mod(false, true, false, false, false), false},
    {"Shift+Control click", Mod(true, false, true, true, false), false},
};

// Each node-menu choice is applied once, to its band, however the menu was opened; every gesture
// after it does its own work on the node it meets and nothing else.
TEST_F(DisplayGestures, AMenuChoiceAppliesOnceAndLaterGesturesDoTheirOwnWork) {
  const int a = 2;
  struct Choice {
    const char* what;
    std::vector<int> path;
    std::map<int, double> onBand;  // by band field
  } choices[] = {
      {"Filter n", {0}, {{kFilter_Active, 0}}},
      {"Type D-Low Cut", {9, 12}, {{kFilter_Type, kTypeDLowCut}}},
      {"Channel Left/Mid", {10, 1}, {{kFilter_Source, 1}}},
      {"Slope 24 dB", {11, 3}, {{kFilter_Slope, 3}}},
      {"Solo", {13}, {{kFilter_Solo, 1}}},
      {"Reset", {14}, {}},
  };
  for (const Opening& o : kOpenings) {
    for (const Choice& c : choices) {
      SCOPED_TRACE(std::string(o.what) + ", " + c.what);
      PlaceBands();
      std::map<int, double> expected;
      for (const auto& [field, value] : c.onBand) expected[BandParam(a, field)] = value;
      std::vector<double> before = Snapshot();
      if (c.path == std::vector<int>{14}) {
        for (int field : {kFilter_Type, kFilter_Source, kFilter_Slope, kFilter_Gain, kFilter_Freq, kFilter_Q})
          if (Default(BandParam(a, field)) != before[BandParam(a, field)])
            expected[BandParam(a, field)] = Default(BandParam(a, field));
      }
      if (o.selects) expected[kCurrentFilterNr] = a;
      MenuPick(a, c.path, o.mod);
      ExpectChanges(ChangedSince(before), expected, "menu choice");
      const int current = static_cast<int>(plug->GetParam(kCurrentFilterNr)->Value());

      // The pointer passes over another node: nothing changes.
      before = Snapshot();
      Hover(NX(4), NY(4));
      EXPECT_TRUE(ChangedSince(before).empty()) << "hover";

      // A plain press on another node makes it the current band, nothing more.
      before = Snapshot();
      Press(NX(4), NY(4), Left());
      EXPECT_EQ(ChangedSince(before), (std::map<int, double>{{kCurrentFilterNr, 4}})) << "press";

      // A double-click (its first click selects) toggles Active.
      before = Snapshot();
      DoubleClick(NX(1), NY(1), Left());
      EXPECT_EQ(ChangedSince(before),
                (std::map<int, double>{{kCurrentFilterNr, 1}, {BandParam(1, kFilter_Active), 0}}))
          << "double-click";

      // A drag selects the node and moves its gain and frequency.
      before = Snapshot();
      Drag(NX(5), NY(5), 5, -10, Left());
      EXPECT_EQ(Keys(ChangedSince(before)),
                (std::set<int>{kCurrentFilterNr, BandParam(5, kFilter_Gain), BandParam(5, kFilter_Freq)}))
          << "drag";

      // A wheel turn on a node moves its Q.
      before = Snapshot();
      Wheel(NX(0), NY(0), -1, IMouseMod());
      EXPECT_EQ(Keys(ChangedSince(before)), (std::set<int>{BandParam(0, kFilter_Q)})) << "wheel";

      // Control-drag in the empty plot listens to the band under the pointer until the release.
      before = Snapshot();
      IMouseMod control = Left(false, true);
      g->OnMouseDown(450, 140, &control);
      g->OnMouseDrag(460, 150, &control);
      EXPECT_EQ(scope->State().mouseListenOn.load(), 1) << "listen";
      g->OnMouseUp(460, 150, &control);
      EXPECT_EQ(scope->State().mouseListenOn.load(), 0) << "listen ends";
      EXPECT_TRUE(ChangedSince(before).empty()) << "listen";

      // The wheel in the right zone zooms.
      before = Snapshot();
      Wheel(kPlotR - 10, 250, -1, IMouseMod());
      EXPECT_EQ(ChangedSince(before), (std::map<int, double>{{kGScale, 41.0}, {kEQScale, 41.0}})) << "zoom";
      EXPECT_EQ(current, o.selects ? a : 0);
    }
  }
}

// What a gesture on a node does with each combination of Alt, Control and Shift, as the rules say
// it: a press selects only without modifiers; a drag moves gain and frequency, Control frequency
// only, Alt gain only, Alt+Control frequency only and Alt+Control+Shift nothing; a double-click
// toggles Active, with Control resets the band, with Shift does nothing, with Alt alone nothing; a
// wheel turn steps Q, Shift finer, Alt the slope, Control the channel mode, Control+Shift the type,
// Alt+Control the channel mode, Alt+Control+Shift nothing. Shift makes drags and Q steps ten times
// finer.
TEST_F(DisplayGestures, GesturesOnANodeWithEveryModifierCombination) {
  const int b = 3;  // D-Peak at 1500 Hz, 0 dB, Q 2, slope 5
  enum Field { kGain, kFreq, kQ, kSlope, kSource, kType, kActive, kReset, kSelect };
  auto dragRule = [](bool A, bool C, bool S) -> std::set<Field> {
    if (A && C && S) return {};
    if (C) return {kFreq};
    if (A) return {kGain};
    return {kGain, kFreq};
  };
  auto wheelRule = [](bool A, bool C, bool S) -> std::set<Field> {
    if (!C) return S ? std::set<Field>{kQ} : A ? std::set<Field>{kSlope} : std::set<Field>{kQ};
    if (!A) return S ? std::set<Field>{kType} : std::set<Field>{kSource};
    return S ? std::set<Field>{} : std::set<Field>{kSource};
  };
  auto doubleClickRule = [](bool A, bool C, bool S) -> std::set<Field> {
    if (S) return {};
    if (C) return {kReset};
    return A ? std::set<Field>{} : std::set<Field>{kActive};
  };
  const int dx = 12, dy = -20;
  for (int bits = 0; bits < 8; ++bits) {
    const bool A = bits & 4, C = bits & 2, S = bits & 1;
    const IMouseMod mod = Left(S, C, A);
    const bool selects = !A && !C && !S;
    const double step = S ? 0.1 : 1.0;
    SCOPED_TRACE(::testing::Message() << "Alt " << A << " Control " << C << " Shift " << S);

    // Press.
    PlaceBands();
    std::vector<double> before = Snapshot();
    Press(NX(b), NY(b), mod);
    std::map<int, double> expected;
    if (selects) expected[kCurrentFilterNr] = b;
    EXPECT_EQ(ChangedSince(before), expected) << "press";

    // Drag.
    PlaceBands();
    before = Snapshot();
    Drag(NX(b), NY(b), dx, dy, mod);
    expected.clear();
    if (selects) expected[kCurrentFilterNr] = b;
    const std::set<Field> drag = dragRule(A, C, S);
    if (drag.count(kGain))
      expected[BandParam(b, kFilter_Gain)] = std::floor((0.0 - dy * kDbPerPixel * step) * 100 + 0.5) / 100;
    if (drag.count(kFreq))
      expected[BandParam(b, kFilter_Freq)] =
          std::floor(std::pow(10.0, std::log10(1500.0) + dx * kDecadesPerPixel * step) * 1000 + 0.5) / 1000;
    const std::map<int, double> dragged = ChangedSince(before);
    ASSERT_EQ(Keys(dragged), Keys(expected)) << "drag";
    // The plug-in keeps gain to 0.01 dB and frequency to 0.001 Hz.
    if (drag.count(kGain)) {
      EXPECT_NEAR(plug->Mirrors().band.gain[b], expected[BandParam(b, kFilter_Gain)], 1e-9);
    }
    if (drag.count(kFreq)) {
      EXPECT_NEAR(plug->Mirrors().band.freq[b], expected[BandParam(b, kFilter_Freq)], 1e-9);
    }

    // Double-click.
    PlaceBands();
    before = Snapshot();
    DoubleClick(NX(b), NY(b), mod);
    expected.clear();
    if (selects) expected[kCurrentFilterNr] = b;  // the first click of the two
    const std::set<Field> dbl = doubleClickRule(A, C, S);
    if (dbl.count(kActive)) expected[BandParam(b, kFilter_Active)] = 0;
    if (dbl.count(kReset)) {
      for (int field : {kFilter_Type, kFilter_Source, kFilter_Slope, kFilter_Gain, kFilter_Freq, kFilter_Q})
        if (Default(BandParam(b, field)) != before[BandParam(b, field)])
          expected[BandParam(b, field)] = Default(BandParam(b, field));
    }
    ExpectChanges(ChangedSince(before), expected, "double-click");

    // Wheel, one step up (a negative delta).
    PlaceBands();
    before = Snapshot();
    const double qNorm = plug->GetParam(BandParam(b, kFilter_Q))->GetNormalizedValue();
    IMouseMod wheelMod = mod;
    wheelMod.L = false;
    Wheel(NX(b), NY(b), -1, wheelMod);
    expected.clear();
    const std::set<Field> wheel = wheelRule(A, C, S);
    if (wheel.count(kSlope)) expected[BandParam(b, kFilter_Slope)] = 6;
    if (wheel.count(kSource)) expected[BandParam(b, kFilter_Source)] = 1;
    if (wheel.count(kType)) expected[BandParam(b, kFilter_Type)] = kTypeDPeak + 1;
    const std::map<int, double> wheeled = ChangedSince(before);
    if (wheel.count(kQ)) {
      ASSERT_EQ(Keys(wheeled), std::set<int>{BandParam(b, kFilter_Q)}) << "wheel";
      EXPECT_NEAR(plug->GetParam(BandParam(b, kFilter_Q))->GetNormalizedValue(), qNorm - 0.01 * step, 1e-4)
          << "wheel";
    } else {
      EXPECT_EQ(wheeled, expected) << "wheel";
    }
  }
}

// Wheel and drag in each zone of the plot. Only the level scale along the right edge zooms (both
// scales by 5 per event, down and towards the user zooming out); Control-drag listens anywhere in
// the plot; the bottom and left strips and the open plot change nothing. Run after a node-menu
// choice, which must leave no trace in them.
TEST_F(DisplayGestures, EveryZoneWithWheelAndDrag) {
  MenuPick(2, {13}, Mod(true, true, false, false, false));  // Solo on band 3
  ASSERT_EQ(plug->GetParam(BandParam(2, kFilter_Solo))->Value(), 1.0);
  struct Zone {
    const char* what;
    int x, y;
    bool zooms;
  } zones[] = {
      {"right", kPlotR - 10, 250, true},
      {"bottom", 600, kPlotB - 10, false},
      {"left", kPlotL + 10, 200, false},
      {"open plot", 450, 140, false},
  };
  struct Gesture {
    const char* what;
    bool wheel;
    int delta, dx, dy;
    int zoomSteps;  // in the right zone, without modifiers
  } gestures[] = {
      {"wheel delta -1", true, -1, 0, 0, 1}, {"wheel delta +1", true, 1, 0, 0, -1},
      {"drag down", false, 0, 0, 6, 1},      {"drag up", false, 0, 0, -6, -1},
      {"drag right", false, 0, 6, 0, 0},     {"drag left", false, 0, -6, 0, 0},
  };
  for (const Zone& z : zones) {
    ExpectDisplayAt(z.x, z.y);
    for (const Gesture& gesture : gestures) {
      for (bool control : {false, true}) {
        SCOPED_TRACE(std::string(z.what) + ", " + gesture.what + (control ? ", Control" : ""));
        const std::vector<double> before = Snapshot();
        const double scale = before[kGScale];
        IMouseMod mod = Left(false, control);
        bool listened = false;
        if (gesture.wheel) {
          mod.L = false;
          Wheel(z.x, z.y, gesture.delta, mod);
        } else {
          g->OnMouseDown(z.x, z.y, &mod);
          g->OnMouseDrag(z.x + gesture.dx, z.y + gesture.dy, &mod);
          listened = scope->State().mouseListenOn.load() == 1;
          g->OnMouseUp(z.x + gesture.dx, z.y + gesture.dy, &mod);
        }
        std::map<int, double> expected;
        if (z.zooms && !control && gesture.zoomSteps != 0) {
          expected[kGScale] = scale + 5.0 * gesture.zoomSteps;
          expected[kEQScale] = before[kEQScale] + 5.0 * gesture.zoomSteps;
        }
        EXPECT_EQ(ChangedSince(before), expected);
        EXPECT_EQ(listened, control && !gesture.wheel);
        EXPECT_EQ(scope->State().mouseListenOn.load(), 0);
        // The display's view follows kGScale: -84 g .. 60 g dB.
        const double gs = plug->GetParam(kGScale)->Value() / 100.0;
        EXPECT_NEAR(scope->Axes().eqLo, -84.0 * gs, 1e-9);
        EXPECT_NEAR(scope->Axes().eqHi, 60.0 * gs, 1e-9);
      }
    }
  }
}

// A Control press in the empty plot starts the listen band around the pointer, narrower higher up:
// centre = the pointer's frequency (50 Hz .. 20 kHz), Q = 0.7 at 0 dB, times 10^(dB / 20) up to
// +-30 dB; it follows a Control-drag and ends at the release.
TEST_F(DisplayGestures, ControlPressListensAroundThePointer) {
  const ScopeDisplayState& s = scope->State();
  auto expectListenAt = [&](int x, int y) {
    ASSERT_EQ(s.mouseListenOn.load(), 1);
    const double hz = 40.0 * std::pow(10.0, (x - kPlotL) * kDecadesPerPixel);
    const double db = -30.24 + (kPlotB - y) * kDbPerPixel;
    const double centre = std::min(std::max(hz, 50.0), 20000.0);
    const double q = 0.7 * std::pow(10.0, std::min(std::max(db, -30.0), 30.0) / 20.0);
    const double octaves = 2.0 * std::asinh(0.5 / q) / std::log(2.0);
    EXPECT_NEAR(s.mouseListenCentre.load(), centre, 1e-6 * centre);
    EXPECT_NEAR(s.mouseListenLow.load(), std::max(20.0, centre / std::pow(10.0, octaves / 6.0)),
                1e-6 * centre);
    EXPECT_NEAR(s.mouseListenHigh.load(), std::min(22000.0, centre * std::pow(10.0, octaves / 6.0)),
                1e-6 * centre);
  };
  struct Case {
    int x, y;
  } cases[] = {{450, 140}, {300, 300}, {kPlotL + 40, kPlotT + 3}, {700, kPlotB - 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    ExpectDisplayAt(c.x, c.y);
    Hover(c.x, c.y);  // the pointer arrives before it presses
    IMouseMod mod = Left(false, true);
    g->OnMouseDown(c.x, c.y, &mod);
    expectListenAt(c.x, c.y);
    g->OnMouseDrag(c.x + 30, c.y + 20, &mod);
    expectListenAt(c.x + 30, c.y + 20);
    g->OnMouseUp(c.x + 30, c.y + 20, &mod);
    EXPECT_EQ(s.mouseListenOn.load(), 0);
  }
}

// The band-listen shading shows the current band's range: above the centre for low cuts and high
// shelves, below it for high cuts and low shelves, around it otherwise, a sixth of the band's width
// in octaves as decades on each side; it follows the current band and its edits, from the start.
TEST_F(DisplayGestures, BandListenShadingFollowsTheCurrentBand) {
  const ScopeDisplayState& s = scope->State();
  auto expectShading = [&](int kind, double centre, double q) {
    const double octaves = 2.0 * std::asinh(0.5 / q) / std::log(2.0);
    EXPECT_EQ(s.bandListenKind.load(), kind);
    EXPECT_NEAR(s.bandListenCentre.load(), centre, 1e-9);
    EXPECT_NEAR(s.bandListenLow.load(), std::max(20.0, centre / std::pow(10.0, octaves / 6.0)),
                1e-9 * centre);
    EXPECT_NEAR(s.bandListenHigh.load(), std::min(22000.0, centre * std::pow(10.0, octaves / 6.0)),
                1e-9 * centre);
  };
  auto kindOf = [](int type) {
    switch (type) {
      case kTypeALowCut:
      case kTypeAHighShelf:
      case kTypeDLowCut:
      case kTypeDHighShelf:
        return 1;
      case kTypeAHighCut:
      case kTypeALowShelf:
      case kTypeDHighCut:
      case kTypeDLowShelf:
        return 2;
      default:
        return 7;
    }
  };
  {
    // A fresh instance shows its current band at its defaults before anything changed.
    std::unique_ptr<VORNMono> fresh(CreateVORNMonoInstance());
    const ScopeDisplayState& f = fresh->GetEditorLinks().scope->State();
    auto value = [&](int idx) {
      const IParam* p = fresh->GetParam(idx);
      if (!p) std::abort();  // every index here is a declared parameter
      return p->Value();
    };
    const int b = static_cast<int>(value(kCurrentFilterNr));
    const double centre = value(BandParam(b, kFilter_Freq));
    const double q = value(BandParam(b, kFilter_Q));
    const double octaves = 2.0 * std::asinh(0.5 / q) / std::log(2.0);
    EXPECT_EQ(f.bandListenKind.load(), kindOf(static_cast<int>(value(BandParam(b, kFilter_Type)))));
    EXPECT_NEAR(f.bandListenCentre.load(), centre, 1e-9);
    EXPECT_NEAR(f.bandListenLow.load(), std::max(20.0, centre / std::pow(10.0, octaves / 6.0)), 1e-9);
    EXPECT_NEAR(f.bandListenHigh.load(), std::min(22000.0, centre * std::pow(10.0, octaves / 6.0)), 1e-9);
  }
  for (int type : {kTypeALowCut, kTypeAHighShelf, kTypeDLowCut, kTypeDHighShelf, kTypeAHighCut,
                   kTypeALowShelf, kTypeDHighCut, kTypeDLowShelf, kTypeDPeak, kTypeGain}) {
    SCOPED_TRACE(type);
    PlaceBands();
    Push(BandParam(4, kFilter_Type), type);
    Push(BandParam(4, kFilter_Q), 0.7);
    Push(BandParam(4, kFilter_Gain), 0.0);
    Press(NX(4), NY(4), Left());
    ASSERT_EQ(plug->GetParam(kCurrentFilterNr)->Value(), 4.0);
    expectShading(kindOf(type), 4000.0, 0.7);
    // The current band moved sideways: the shading follows.
    Drag(NX(4), NY(4), -40, 0, Left(false, true));
    const double moved = plug->Mirrors().band.freq[4];
    ASSERT_LT(moved, 4000.0);
    expectShading(kindOf(type), moved, 0.7);
  }
  // Another band made current by the band buttons (no gesture on the display).
  Push(kCurrentFilterNr, 1);
  expectShading(7, 250.0, 2.0);
}

// The display smooths both analysers' spectra with its own times (0.5 s falling, rising at once)
// at whatever rate the host runs, not with the analysers' own set-up.
TEST_F(DisplayGestures, AnalysersSmoothWithTheDisplaysTimes) {
  auto reference = [](double seconds, double rate) {
    for (const SmoothingRef& r : kSmoothingRefs)
      if (r.seconds == seconds && r.rate == rate && r.bins == 4096) return r.coefficient;
    ADD_FAILURE() << "no reference for " << seconds << " s at " << rate;
    return -1.0;
  };
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    if (rate != plug->GetSampleRate()) {
      plug->SetSampleRate(rate);
      plug->Reset();
    }
    for (const vorn::dsp::CSpectrumAnalyzer* a : {plug->mInputAnalyzer.get(), plug->mOutputAnalyzer.get()}) {
      ASSERT_EQ(a->GetBinCount(), 4096);
      EXPECT_NEAR(a->GetFallCoefficient(), reference(0.5, rate), 1e-15);
      EXPECT_EQ(a->GetRiseCoefficient(), 0.0);  // a smoothing time of 0: levels rise at once
    }
  }
}

}  // namespace
