// The plug-in's side of the display's gestures: each gesture with its modifiers, on a node, on empty
// plot and in the zones, checked through the parameter values the host sees; the node menu's actions;
// the mouse-listen band against the octave-bandwidth formula.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <map>

#include "ScopeFixture.h"
#include "editor/display/ScopeGestureOwner.h"
#include "plugin/Ids.h"
#include "plugin/PreFilterType.h"

namespace {

// A hidden control bound to a parameter, as the band board and the hidden scale controls are.
class BoundControl : public IControl {
 public:
  // Binds one parameter to a 1 by 1 pixel control that draws nothing, so the parameter has a
  // control that the core can update.
  BoundControl(IPlugBase* plug, int paramIdx) : IControl(plug, IRECTResize::Scaled(0, 0, 1, 1), paramIdx) {}
  bool Draw(IGraphics*) override { return true; }
};

// The band parameters as the plug-in declares them, a control bound to each, and the owner's
// handling of the display's command wired into the plug-in.
struct OwnerFixture : ScopeFixture {
  // Holds one owner result per command call, in the same order as calls.
  std::vector<ScopeGestureEffects> effects;

  OwnerFixture() {
    for (int b = 0; b < kNumBands; ++b) {
      IParam* p = plug.GetParam(BandParam(b, kFilter_Active));
      p->ConfigureEnum("Active", 0, 2);
      // Band 0 gets no Type, Source or Slope enum here, only the shared fields.
      if (b > 0) {
        plug.GetParam(BandParam(b, kFilter_Type))->ConfigureEnum("Type", 0, 17);
        plug.GetParam(BandParam(b, kFilter_Source))->ConfigureEnum("ChMode", 0, 3);
        plug.GetParam(BandParam(b, kFilter_Slope))->ConfigureEnum("Slope", 0, 16);
      }
      plug.GetParam(BandParam(b, kFilter_Gain))->ConfigureDouble("Gain", 0.0, -48.0, 30.0, 0.01, "dB");
      plug.GetParam(BandParam(b, kFilter_Freq))->ConfigureDouble("Freq", 1000.0, 50.0, 20000.0, 0.001, "Hz");
      // Freq and Q use a decade shape, so their normalised values move in log space; the wheel's Q
      // steps below are measured in that space.
      plug.GetParam(BandParam(b, kFilter_Freq))->SetShapeFromDecades();
      plug.GetParam(BandParam(b, kFilter_Q))->ConfigureDouble("Q", 0.7, 0.01, 30.0, 0.001);
      plug.GetParam(BandParam(b, kFilter_Q))->SetShapeFromDecades();
      plug.GetParam(BandParam(b, kFilter_Solo))->ConfigureEnum("Solo", 0, 2);
    }
    // The current filter number starts at 6, so selecting band 3 shows as a change.
    plug.GetParam(kCurrentFilterNr)->ConfigureEnum("Current filter nr", 6, 12);
    // Both scales start at 36 % and move in whole steps.
    plug.GetParam(kEQScale)->ConfigureDouble("EQ Scale", 36.0, 1.0, 100.0, 1.0, "%");
    plug.GetParam(kGScale)->ConfigureDouble("GScale", 36.0, 1.0, 100.0, 1.0, "%");
    // One bound control per band parameter and per extra parameter, so SetBand can push values
    // into every control.
    for (int i = kFirstBandParam; i <= kLastBandParam; ++i) g->AddControl(std::make_unique<BoundControl>(&plug, i));
    for (int i : {kCurrentFilterNr, kEQScale, kGScale}) g->AddControl(std::make_unique<BoundControl>(&plug, i));
    // Band 2: an active A-Peak at 1 kHz, +3 dB; band 3 an active A-Low Cut at 2 kHz, Q 1.4; band 4 an
    // active A-Band Pass at 5 kHz; band 5 an active Gain band at 300 Hz, -6 dB.
    SetBand(2, 1, 0, 3.0, 1000.0, 0.7);
    // The type argument is the parameter value, which SyncBoard maps to the display's type
    // constant.
    SetBand(3, 1, 1, 0.0, 2000.0, 1.4);
    SetBand(4, 1, 7, 0.0, 5000.0, 2.0);
    SetBand(5, 1, 9, -6.0, 300.0, 0.7);
    // The other eight bands are inactive and parked at 19 kHz, away from the four test bands'
    // nodes.
    for (int b : {0, 1, 6, 7, 8, 9, 10, 11}) SetBand(b, 0, 0, 0.0, 19000.0, 0.7);
    g->HandleMouseOver(true);
    // Each time the display sets its command parameter, the fixture records the gesture as the
    // display holds it. It then lets the owner act on it and refreshes the mirrors, so node
    // positions follow any change the owner made.
    plug.onParamChange = [this](int idx) {
      if (idx != kCmdScopeGesture) return;
      calls.push_back(scope->Gesture());
      effects.push_back(HandleScopeGesture(scope, &plug, g));
      SyncBoard();
    };
    // Setup's own reports are dropped, so each test sees only what its gestures told the host.
    plug.records.clear();
  }

  // Sets the parameters and the display's mirrors of a band.
  void SetBand(int b, int active, int typeValue, double gain, double freq, double q) {
    plug.GetParam(BandParam(b, kFilter_Active))->SetValue(active);
    plug.GetParam(BandParam(b, kFilter_Type))->SetValue(typeValue);
    plug.GetParam(BandParam(b, kFilter_Gain))->SetValue(gain);
    plug.GetParam(BandParam(b, kFilter_Freq))->SetValue(freq);
    plug.GetParam(BandParam(b, kFilter_Q))->SetValue(q);
    // Every bound control takes the new normalised value of its parameter, so controls and
    // parameters agree before any gesture.
    for (int i = 0; i < g->NControls(); ++i) {
      IControl* c = g->GetControl(i);
      if (c->ParamIdx() >= 0) c->ApplyParamValue(plug.GetParam(c->ParamIdx())->GetNormalizedValue());
    }
    SyncBoard();
  }
  // The mirrors follow the parameters, as the plug-in's parameter handling keeps them.
  void SyncBoard() {
    for (int b = 0; b < kNumBands; ++b) {
      board.active[b] = static_cast<int>(Value(b, kFilter_Active));
      // The mirror holds the display's type constant, mapped from the parameter's value.
      board.type[b] = static_cast<int>(MapPreFilterType(static_cast<int>(Value(b, kFilter_Type))));
      board.chMode[b] = static_cast<int>(Value(b, kFilter_Source));
      board.slope[b] = static_cast<int>(Value(b, kFilter_Slope));
      board.solo[b] = static_cast<int>(Value(b, kFilter_Solo));
      board.gain[b] = Value(b, kFilter_Gain);
      board.freq[b] = Value(b, kFilter_Freq);
      board.q[b] = Value(b, kFilter_Q);
    }
    scope->UpdateNodePositions();
    scope->Axes();
  }
  double Value(int b, int field) const { return plug.GetParam(BandParam(b, field))->Value(); }
  // What the host was told since the last clear: parameter -> last normalised value.
  std::map<int, double> Reported() const {
    std::map<int, double> out;
    for (const auto& r : plug.records)
      if (r.call == TestPlug::Call::kReport) out[r.paramIdx] = r.value;
    return out;
  }
  // Plain values of every band parameter and of the three extra ones, keyed by parameter index.
  std::map<int, double> Snapshot() const {
    std::map<int, double> out;
    for (int i = kFirstBandParam; i <= kLastBandParam; ++i) out[i] = plug.GetParam(i)->Value();
    for (int i : {kCurrentFilterNr, kEQScale, kGScale}) out[i] = plug.GetParam(i)->Value();
    return out;
  }
  // The parameters whose value differs from a snapshot.
  std::map<int, double> Changed(const std::map<int, double>& before) const {
    std::map<int, double> out;
    for (const auto& [idx, v] : Snapshot())
      if (before.at(idx) != v) out[idx] = v;
    return out;
  }
  int NX(int b) const { return scope->NodeX(b); }
  int NY(int b) const { return scope->NodeY(b); }
};

IMouseMod Mod(bool l, bool r, bool s, bool c, bool a) { return IMouseMod(l, r, s, c, a); }

// Each case presses on a band's node with the given modifiers and drags 10 pixels right and 10 up.
// It then checks which of frequency and level moved, that the host heard each change, and by how
// much.
TEST(ScopeOwner, DragsByModifierAndBandType) {
  struct Case {
    const char* what;
    int band;
    bool s, c, a;
    bool freqChanges, levelChanges;
  } cases[] = {
      {"peak, no modifier", 2, false, false, false, true, true},
      {"peak, Control: frequency only", 2, false, true, false, true, false},
      {"peak, Alt: gain only", 2, false, false, true, false, true},
      {"peak, Alt+Control: frequency only", 2, false, true, true, true, false},
      {"peak, Alt+Control+Shift: nothing", 2, true, true, true, false, false},
      {"peak, Shift: both, finer", 2, true, false, false, true, true},
      {"low cut: Q from the vertical", 3, false, false, false, true, true},
      {"band pass: frequency only", 4, false, false, false, true, false},
      {"Gain type with Alt: gain only", 5, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnerFixture fx;
    const int b = c.band;
    const double gain0 = fx.Value(b, kFilter_Gain), freq0 = fx.Value(b, kFilter_Freq), q0 = fx.Value(b, kFilter_Q);
    IMouseMod mod = Mod(true, false, c.s, c.c, c.a);
    fx.g->OnMouseDown(fx.NX(b), fx.NY(b), &mod);
    // The snapshot follows the press, so the band selection the press makes is not counted as a
    // drag change.
    const auto before = fx.Snapshot();
    fx.plug.records.clear();
    fx.g->OnMouseDrag(fx.NX(b) + 10, fx.NY(b) - 10, &mod);  // right and up
    const auto changed = fx.Changed(before);
    // Shift scales the expected drag down to a tenth.
    const double fine = c.s ? 0.1 : 1.0;
    const int freqIdx = BandParam(b, kFilter_Freq);
    // For an A-Low Cut, the vertical drag moves Q instead of gain.
    const int levelIdx = BandParam(b, fx.board.type[b] == kScopeALowCut ? kFilter_Q : kFilter_Gain);
    EXPECT_EQ(changed.count(freqIdx), c.freqChanges ? 1u : 0u);
    EXPECT_EQ(changed.count(levelIdx), c.levelChanges ? 1u : 0u);
    // Nothing else may change.
    EXPECT_EQ(changed.size(), (c.freqChanges ? 1u : 0u) + (c.levelChanges ? 1u : 0u));
    const auto reported = fx.Reported();
    for (const auto& [idx, v] : changed) {
      ASSERT_EQ(reported.count(idx), 1u) << idx;  // the host saw each change
      EXPECT_DOUBLE_EQ(reported.at(idx), fx.plug.GetParam(idx)->GetNormalizedValue());
    }
    if (c.freqChanges) {
      // Frequency moves in log space, 10 pixels at DecadesPerPixel each, so a plain drag from 1
      // kHz gives 10^(3 + 0.0428), roughly 1104 Hz.
      const double expected = std::pow(10.0, std::log10(freq0) + 10 * fx.scope->DecadesPerPixel() * fine);
      EXPECT_NEAR(fx.Value(b, kFilter_Freq), expected, 0.0006);
    }
    if (c.levelChanges && levelIdx == BandParam(b, kFilter_Gain)) {
      // Moving up raises the gain by 10 rows of DbPerPixel: about +1.55 dB plain, or +0.155 dB
      // with Shift.
      EXPECT_NEAR(fx.Value(b, kFilter_Gain), gain0 + 10 * fx.scope->DbPerPixel() * fine, 0.005);
    }
    if (c.levelChanges && levelIdx == BandParam(b, kFilter_Q)) {
      // Q follows the level in dB: 20·log10(Q) rises as a gain would, so Q 1.4 becomes about 1.4 ·
      // 10^(1.55/20), near 1.67.
      const double db = 20 * std::log10(q0) + 10 * fx.scope->DbPerPixel() * fine;
      EXPECT_NEAR(fx.Value(b, kFilter_Q), std::pow(10.0, db / 20), 0.0006);
    }
    fx.g->OnMouseUp(fx.NX(b) + 10, fx.NY(b) - 10, &mod);
  }
}

// Each case turns the wheel once over a band's node and checks the single field the owner changes,
// or that nothing changes.
TEST(ScopeOwner, WheelByModifierAndBandType) {
  struct Case {
    const char* what;
    int band;
    bool s, c, a;
    int delta;
    int field;       // the band field that changes, -1 none
    double expected;  // its new plain value (Q: checked through its normalised value)
  } cases[] = {
      {"peak: Q step", 2, false, false, false, 2, kFilter_Q, 0.02},
      {"peak: fine Q step with Shift", 2, true, false, false, 2, kFilter_Q, 0.002},
      {"peak: fine Q step with Shift+Alt", 2, true, false, true, -1, kFilter_Q, -0.001},
      {"peak: Alt steps the slope", 2, false, false, true, -1, kFilter_Slope, 1},
      {"peak: Control steps the channel mode", 2, false, true, false, -1, kFilter_Source, 1},
      {"peak: Control+Shift steps the type", 2, true, true, false, -1, kFilter_Type, 1},
      {"peak: type down stops at the first entry", 2, true, true, false, 1, -1, 0},
      {"peak: Alt+Control steps the channel mode", 2, false, true, true, -1, kFilter_Source, 1},
      {"peak: Alt+Control+Shift: nothing", 2, true, true, true, -1, -1, 0},
      {"Gain type: no Q", 5, false, false, false, 2, -1, 0},
      {"Gain type: Alt steps the slope", 5, false, false, true, -1, kFilter_Slope, 1},
      {"Gain type: Alt+Shift is a fine Q step: nothing", 5, true, false, true, -1, -1, 0},
      {"low cut: no Q step", 3, false, false, false, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnerFixture fx;
    const int b = c.band;
    // Q is checked through its normalised value; the expected step is 0.01 per wheel unit, or
    // 0.001 with Shift, in the direction of the delta.
    const double qNorm0 = fx.plug.GetParam(BandParam(b, kFilter_Q))->GetNormalizedValue();
    const auto before = fx.Snapshot();
    IMouseMod mod = Mod(false, false, c.s, c.c, c.a);
    fx.g->OnMouseWheel(fx.NX(b), fx.NY(b), &mod, c.delta);
    ASSERT_EQ(fx.calls.size(), 1u);
    const auto changed = fx.Changed(before);
    // No change is expected for an Alt+Control+Shift wheel, for a Q step on the Gain or low-cut
    // bands, or for a type step below the first entry.
    if (c.field < 0) {
      EXPECT_TRUE(changed.empty());
      continue;
    }
    ASSERT_EQ(changed.size(), 1u);
    const int idx = BandParam(b, c.field);
    ASSERT_EQ(changed.count(idx), 1u);
    if (c.field == kFilter_Q) {
      EXPECT_NEAR(fx.plug.GetParam(idx)->GetNormalizedValue(), qNorm0 + c.expected, 1e-6);
    } else {
      // Enum fields start at 0 and step by one, so a delta of -1, one step up, reads as value 1.
      EXPECT_EQ(fx.plug.GetParam(idx)->Value(), c.expected);
    }
    EXPECT_EQ(fx.Reported().count(idx), 1u);
  }
}

// Clicks select a band, double-clicks toggle or reset it, and menu picks set its fields; all are
// checked through parameter values.
TEST(ScopeOwner, ClicksDoubleClicksAndMenuActions) {
  {
    SCOPED_TRACE("plain click on a node selects it and changes no band value");
    OwnerFixture fx;
    const auto before = fx.Snapshot();
    IMouseMod mod = Mod(true, false, false, false, false);
    fx.g->OnMouseDown(fx.NX(3), fx.NY(3), &mod);
    const auto changed = fx.Changed(before);
    ASSERT_EQ(changed.size(), 1u);
    // Only the current filter number changes, and it becomes the band's index.
    EXPECT_EQ(changed.at(kCurrentFilterNr), 3.0);
    EXPECT_EQ(fx.scope->State().currentBand.load(), 3);
    ASSERT_EQ(fx.effects.size(), 1u);
    // The owner reports the selection in its effects.
    EXPECT_TRUE(fx.effects[0].bandSelected);
  }
  {
    SCOPED_TRACE("double-click toggles Active, Alt keeps it, Control resets the band");
    OwnerFixture fx;
    IMouseMod mod = Mod(true, false, false, false, false);
    // A plain double-click turns band 2 off and an Alt double-click leaves it off. A Control
    // double-click then returns gain, frequency and Q to their configured defaults of 0 dB, 1 kHz
    // and 0.7.
    fx.g->OnMouseDoubleClick(fx.NX(2), fx.NY(2), &mod);
    EXPECT_EQ(fx.Value(2, kFilter_Active), 0.0);
    mod = Mod(true, false, false, false, true);
    fx.g->OnMouseDoubleClick(fx.NX(2), fx.NY(2), &mod);
    EXPECT_EQ(fx.Value(2, kFilter_Active), 0.0);
    mod = Mod(true, false, false, true, false);
    fx.g->OnMouseDoubleClick(fx.NX(2), fx.NY(2), &mod);
    EXPECT_EQ(fx.Value(2, kFilter_Gain), 0.0);
    EXPECT_EQ(fx.Value(2, kFilter_Freq), 1000.0);
    EXPECT_EQ(fx.Value(2, kFilter_Q), 0.7);
    mod = Mod(true, false, true, false, false);  // Shift: nothing
    const auto before = fx.Snapshot();
    // A Shift double-click on band 5's node changes nothing.
    fx.g->OnMouseDoubleClick(fx.NX(5), fx.NY(5), &mod);
    EXPECT_TRUE(fx.Changed(before).empty());
  }
  struct MenuCase {
    const char* what;
    int mainItem, submenuAt, submenuItem, field;
    double expected;
  } menuCases[] = {
      {"toggle Active", 0, -1, -1, kFilter_Active, 0.0},
      {"Solo", 13, -1, -1, kFilter_Solo, 1.0},
      {"Type Gain", -1, 9, 10, kFilter_Type, 9.0},
      {"Channel Right/Side", -1, 10, 2, kFilter_Source, 2.0},
      {"Slope 36 dB", -1, 11, 5, kFilter_Slope, 5.0},
      {"Reset", 14, -1, -1, kFilter_Freq, 1000.0},
  };
  // Each pick is scripted on the test core before a right press on band 3's node. Reset is checked
  // through frequency, which goes back from 2 kHz to the 1 kHz default.
  for (const MenuCase& c : menuCases) {
    SCOPED_TRACE(c.what);
    OwnerFixture fx;
    fx.g->popupChoice = c.mainItem;
    fx.g->submenuAt = c.submenuAt;
    fx.g->submenuChoice = c.submenuItem;
    IMouseMod mod = Mod(false, true, false, false, false);
    fx.g->OnMouseDown(fx.NX(3), fx.NY(3), &mod);  // band 3: a low cut, with a slope submenu
    // The plain value is read back through the normalised value, and the 1e-9 tolerance absorbs
    // that round trip.
    EXPECT_NEAR(fx.Value(3, c.field), c.expected, 1e-9);  // through the normalised value the host sees
    EXPECT_EQ(fx.Reported().count(BandParam(3, c.field)), 1u);
  }
  {
    SCOPED_TRACE("menu with nothing chosen changes nothing");
    OwnerFixture fx;
    const auto before = fx.Snapshot();
    IMouseMod mod = Mod(false, true, false, false, false);
    fx.g->OnMouseDown(fx.NX(3), fx.NY(3), &mod);
    EXPECT_TRUE(fx.Changed(before).empty());
    // No pick means no command call, so the owner never runs.
    EXPECT_TRUE(fx.calls.empty());
  }
}

TEST(ScopeOwner, EqZoomFromTheRightZoneAndMouseListen) {
  OwnerFixture fx;
  const IRECT plot = fx.scope->PlotRect();
  IMouseMod mod = Mod(true, false, false, false, false);
  // A 4-pixel drag down in the right strip is one step, zooming out by 5 % on both scales, from 36
  // to 41.
  fx.g->OnMouseDown(plot.R - 10, 200, &mod);
  fx.g->OnMouseDrag(plot.R - 10, 204, &mod);  // down: zoom out
  EXPECT_EQ(fx.plug.GetParam(kEQScale)->Value(), 41.0);
  EXPECT_EQ(fx.plug.GetParam(kGScale)->Value(), 41.0);
  // A horizontal move in a side strip gives no step.
  fx.g->OnMouseDrag(plot.R - 12, 204, &mod);  // sideways: nothing
  EXPECT_EQ(fx.plug.GetParam(kEQScale)->Value(), 41.0);
  // Moving back up 4 pixels is one step the other way, returning both scales to 36.
  fx.g->OnMouseDrag(plot.R - 12, 200, &mod);  // up: zoom in
  EXPECT_EQ(fx.plug.GetParam(kGScale)->Value(), 36.0);
  fx.g->OnMouseUp(plot.R - 12, 200, &mod);
  mod = Mod(false, false, false, false, false);
  // A wheel delta of -2 is two steps of 5 %, from 36 to 46.
  fx.g->OnMouseWheel(plot.R - 10, 200, &mod, -2);
  EXPECT_EQ(fx.plug.GetParam(kEQScale)->Value(), 46.0);

  // Control-click on the empty plot starts the listen band under the pointer, the mouse-up ends it.
  const ScopeAxes& a = fx.scope->Axes();
  // The pointer sits one pixel right of 1 kHz, on the 0 dB row.
  const int x = a.XTrunc(1000.0) + 1, y = a.YEq(0.0);
  mod = Mod(false, false, false, false, false);
  fx.g->OnMouseOver(x, y, &mod);
  mod = Mod(true, false, false, true, false);
  fx.g->OnMouseDown(x, y, &mod);
  EXPECT_EQ(fx.scope->State().mouseListenOn.load(), 1);
  // The owner derives the listen band from the pointer's frequency and level, and its edges match
  // ComputeMouseListenBand exactly.
  const MouseListenBand band = ComputeMouseListenBand(a.FreqAtX(x), a.DbAtY(y));
  EXPECT_EQ(fx.scope->State().mouseListenLow.load(), band.lowHz);
  EXPECT_EQ(fx.scope->State().mouseListenHigh.load(), band.highHz);
  fx.g->OnMouseUp(x, y, &mod);
  EXPECT_EQ(fx.scope->State().mouseListenOn.load(), 0);
}

// Each Q is reached from the level 20·log10(Q/0.7), so 0 dB stands for Q 0.7.
TEST(ScopeOwner, MouseListenBandMatchesTheOctaveBandwidth) {
  for (double q : {0.7, 0.35, 1.4, 10.0}) {
    const double db = 20.0 * std::log10(q / 0.7);
    const MouseListenBand b = ComputeMouseListenBand(1000.0, db);
    EXPECT_NEAR(b.q, q, 1e-12);
    // Half the textbook bandwidth in octaves, BW = (2 / ln 2) asinh(1 / 2Q), over six.
    const double octaves = 2.0 / std::log(2.0) * std::asinh(1.0 / (2.0 * q));
    EXPECT_NEAR(b.halfWidthDecades, octaves / 6.0, 1e-12);
  }
  const MouseListenBand b = ComputeMouseListenBand(1000.0, 0.0);
  // At 0 dB (Q 0.7) the half width is about 0.3195 decades. Dividing and multiplying 1 kHz by
  // 10^0.3195, about 2.087, gives roughly 479 to 2087 Hz.
  EXPECT_NEAR(b.halfWidthDecades, 0.31948, 1e-5);
  EXPECT_NEAR(b.lowHz, 479.0, 0.5);
  EXPECT_NEAR(b.highHz, 2087.0, 0.5);
  // A centre below 50 Hz is raised to 50, and 90 dB is limited to +30, so Q is 0.7 · 10^1.5, about
  // 22.1.
  const MouseListenBand edge = ComputeMouseListenBand(10.0, 90.0);  // limited to 50 Hz and +30 dB
  EXPECT_EQ(edge.centreHz, 50.0);
  EXPECT_NEAR(edge.q, 0.7 * std::pow(10.0, 1.5), 1e-12);
  // At -30 dB, the lowest Q, the band near the top still keeps its edges between 20 Hz and 22 kHz
  // for this input.
  EXPECT_GE(ComputeMouseListenBand(20000.0, -30.0).lowHz, 20.0);
  EXPECT_LE(ComputeMouseListenBand(20000.0, -30.0).highHz, 22000.0);
  // NaN inputs fall back to a 1 kHz centre.
  EXPECT_EQ(ComputeMouseListenBand(NAN, NAN).centreHz, 1000.0);
}

}  // namespace
