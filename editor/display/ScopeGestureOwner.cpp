/*
 * Turns one gesture recorded by the scope display into edits of the band parameters, the current
 * band, the mouse-listen band and the EQ scales. HandleScopeGesture picks one branch from the
 * gesture flags in a fixed order: left button, right button, double click, drag, wheel, then
 * mouse-up. Within that branch the last mouse modifiers choose the edit. The anonymous-namespace
 * helpers read values from the plug-in's parameters and write them back through
 * IGraphics::ApplyUserValueToControls. The returned ScopeGestureEffects tells the caller what
 * changed, and node positions are refreshed only after a band edit.
 */
#include "editor/display/ScopeGestureOwner.h"

#include <algorithm>
#include <cmath>

#include "editor/display/IScope.h"
#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "plugin/Ids.h"
#include "plugin/PreFilterType.h"

namespace {

// Rounds half up to the nearest 1/steps, e.g. RoundTo(1258.92541, 1000) gives 1258.925; halves go
// toward plus infinity, also for negative values.
double RoundTo(double v, double steps) { return std::floor(v * steps + 0.5) / steps; }

// A missing parameter reads as 0.0, which the q > 0 and f > 0 guards in DragNode then skip.
double ParamValue(IPlugBase* plug, int idx) {
  const IParam* p = plug->GetParam(idx);
  return p ? p->Value() : 0.0;
}

// Passes false, where WheelNode passes true along with a 0..1 value, so the value given here is
// the plain one.
void SetPlain(IGraphics* g, int idx, double value) { g->ApplyUserValueToControls(idx, value, false); }

// Steps an enumerated parameter one entry up (steps > 0) or down, stopping at the ends.
void StepEnum(IPlugBase* plug, IGraphics* g, int idx, int steps) {
  const IParam* p = plug->GetParam(idx);
  if (!p || steps == 0) return;
  // Any nonzero steps moves exactly one entry, e.g. steps 3 adds 1; when the clamp leaves the
  // value where it was, nothing is sent.
  const double v = std::clamp(p->Value() + (steps > 0 ? 1.0 : -1.0), p->GetMin(), p->GetMax());
  if (v != p->Value()) SetPlain(g, idx, v);
}

// The band's filter design, from its Type parameter.
int DesignOf(IPlugBase* plug, int band) {
  // Chains the band's Type value, truncated to int, through MapPreFilterType to get a design id
  // that is compared with the kScope* constants.
  return static_cast<int>(MapPreFilterType(static_cast<int>(ParamValue(plug, BandParam(band, kFilter_Type)))));
}

// Designs whose Q the wheel steps.
bool WheelStepsQ(int design) {
  // Every design not listed returns false, so an unmodified wheel over such a node changes
  // nothing.
  switch (design) {
    case kScopeAPeak:
    case kScopeALowShelf:
    case kScopeAHighShelf:
    case kScopeATiltShelf:
    case kScopeABandPass:
    case kScopeANotch:
    case kScopeDPeak:
    case kScopeDBandPass:
      return true;
    default:
      return false;
  }
}

void ResetBand(IPlugBase* plug, IGraphics* g, int band) {
  // Active and Solo are not in this list, so a reset keeps a band's on and solo state.
  static constexpr struct {
    int field;
    double steps;  // rounding of the default; 0: none
  } kFields[] = {{kFilter_Type, 0},   {kFilter_Source, 0}, {kFilter_Slope, 0},
                 {kFilter_Freq, 1000}, {kFilter_Gain, 100}, {kFilter_Q, 1000}};
  // Each field is set to its parameter default; Freq and Q are rounded to 1/1000 and Gain to
  // 1/100, while the three enumerated fields are taken unrounded. Missing parameters are skipped.
  for (const auto& f : kFields) {
    const int idx = BandParam(band, f.field);
    const IParam* p = plug->GetParam(idx);
    if (!p) continue;
    SetPlain(g, idx, f.steps > 0 ? RoundTo(p->GetDefault(), f.steps) : p->GetDefault());
  }
}

void EqScaleStep(IPlugBase* plug, IGraphics* g, int steps) {
  if (steps == 0) return;
  // Each step moves both scales by 5, e.g. steps -2 lowers kEQScale and kGScale by 10 each.
  SetPlain(g, kEQScale, ParamValue(plug, kEQScale) + 5.0 * steps);
  SetPlain(g, kGScale, ParamValue(plug, kGScale) + 5.0 * steps);  // the scales are linked
}

void DragNode(IPlugBase* plug, IGraphics* g, const IScope& scope, int band, bool S, bool C, bool A) {
  // Shift, Control and Alt together do nothing. For the other combinations, level moves without
  // Control and frequency moves unless only Alt (with or without Shift) is held; e.g. Control
  // alone moves only the frequency.
  if (A && C && S) return;
  const ScopeGestureState& s = scope.Gesture();
  const double fine = S ? 0.1 : 1.0;
  const bool level = !C;       // no modifier or Alt
  const bool freq = !A || C;   // no modifier, Control, or Alt with Control
  const int design = DesignOf(plug, band);
  if (level && s.dY != 0.0) {
    // Positive dY lowers the value. For example, dY 4 at 0.5 dB per pixel gives a step of 2 dB, so
    // a gain of 3 becomes 1; with Shift the step is 0.2.
    const double step = s.dY * scope.DbPerPixel() * fine;
    switch (NodeHeightKindOf(design)) {
      case NodeHeightKind::kGain: {
        const int idx = BandParam(band, kFilter_Gain);
        SetPlain(g, idx, RoundTo(ParamValue(plug, idx) - step, 100.0));
        break;
      }
      case NodeHeightKind::kCutQ: {
        const int idx = BandParam(band, kFilter_Q);
        const double q = ParamValue(plug, idx);
        // Q is moved in decibels. For q 1 and step 6: 20·log10(1) - 6 = -6, then 10^(-6/20) gives
        // 0.501.
        if (q > 0.0) SetPlain(g, idx, RoundTo(std::pow(10.0, (20.0 * std::log10(q) - step) / 20.0), 1000.0));
        break;
      }
      case NodeHeightKind::kZero:
        break;  // band pass and notch: no vertical drag
    }
  }
  if (freq && s.dX != 0.0) {
    const int idx = BandParam(band, kFilter_Freq);
    const double f = ParamValue(plug, idx);
    // Frequency moves on a log scale. For f 1000, dX 10 and 0.01 decades per pixel: 10^(3 + 0.1)
    // gives 1258.925 after rounding.
    if (f > 0.0)
      SetPlain(g, idx, RoundTo(std::pow(10.0, std::log10(f) + s.dX * scope.DecadesPerPixel() * fine), 1000.0));
  }
}

// Without Control, Shift or no modifier steps Q and Alt alone steps Slope. With Control, no Alt
// steps Source and Shift+Control steps Type; Alt+Control steps Source, and all three together do
// nothing.
void WheelNode(IPlugBase* plug, IGraphics* g, int band, int steps, bool S, bool C, bool A) {
  // Q moves against the wheel's steps, while the StepEnum calls below use steps as given.
  const int delta = -steps;
  if (!C) {
    if (S || !A) {  // a Q step, fine with Shift
      if (!WheelStepsQ(DesignOf(plug, band))) return;
      const int idx = BandParam(band, kFilter_Q);
      const IParam* p = plug->GetParam(idx);
      if (!p) return;
      // Q is stepped in normalized units, 0.01 per step or 0.001 with Shift. For example, steps 1
      // at 0.5 gives 0.49; the result stays within 0..1.
      const double normalized = std::clamp(p->GetNormalizedValue() + (S ? 0.001 : 0.01) * delta, 0.0, 1.0);
      g->ApplyUserValueToControls(idx, normalized, true);
    } else {
      StepEnum(plug, g, BandParam(band, kFilter_Slope), steps);
    }
    return;
  }
  if (!A) {
    StepEnum(plug, g, BandParam(band, S ? kFilter_Type : kFilter_Source), steps);
  } else if (!S) {
    StepEnum(plug, g, BandParam(band, kFilter_Source), steps);
  }
}

// Fills the display's mouse-listen fields from the pointer position and level recorded in the
// gesture.
void StartMouseListen(IScope* scope) {
  const ScopeGestureState& s = scope->Gesture();
  const MouseListenBand b = ComputeMouseListenBand(s.mouseHz, s.mouseDb);
  ScopeDisplayState& state = scope->State();
  state.mouseListenCentre = b.centreHz;
  state.mouseListenLow = b.lowHz;
  state.mouseListenHigh = b.highHz;
  // The on flag is written after the three band edges.
  state.mouseListenOn = 1;
}

}  // namespace

// NaN inputs fall back to 1000 Hz and 0 dB before the clamps.
MouseListenBand ComputeMouseListenBand(double hz, double db) {
  MouseListenBand b;
  b.centreHz = std::clamp(std::isnan(hz) ? 1000.0 : hz, 50.0, 20000.0);
  const double level = std::clamp(std::isnan(db) ? 0.0 : db, -30.0, 30.0);
  // Q rises with level: 0 dB gives 0.7, +20 dB gives 7 and -30 dB gives about 0.022.
  b.q = 0.7 * std::pow(10.0, level / 20.0);
  const double r = 0.5 / b.q;
  // log(sqrt(r² + 1) + r) is asinh(r). For q 0.7: r = 0.714 and asinh gives 0.664, so the
  // half-width is 0.664 · 2.88539 / 6 = 0.319 decades.
  b.halfWidthDecades = std::log(std::sqrt(r * r + 1.0) + r) * 2.8853900817779268 / 6.0;
  // Continuing at 1000 Hz, the band spans 10^(3 ± 0.319), about 479 Hz to 2086 Hz; low is held at
  // 20 Hz or above and high at 22000 Hz or below.
  b.lowHz = std::max(20.0, std::pow(10.0, std::log10(b.centreHz) - b.halfWidthDecades));
  b.highHz = std::min(22000.0, std::pow(10.0, std::log10(b.centreHz) + b.halfWidthDecades));
  return b;
}

bool ApplyNodeMenuAction(IPlugBase* plug, IGraphics* g, int band, int action, int value) {
  // Null pointers or a band outside 0..kNumBands-1 act on nothing and return false.
  if (!plug || !g || band < 0 || band >= kNumBands) return false;
  switch (action) {
    case kNodeMenuToggleActive: {
      const int idx = BandParam(band, kFilter_Active);
      // Any value above 0 counts as on and becomes 0; anything else becomes 1.
      SetPlain(g, idx, ParamValue(plug, idx) > 0.0 ? 0.0 : 1.0);
      return true;
    }
    case kNodeMenuSetType:
      // The menu's value is sent unchecked as the plain value; this holds for Type, Source and
      // Slope alike.
      SetPlain(g, BandParam(band, kFilter_Type), value);
      return true;
    case kNodeMenuSetChMode:
      SetPlain(g, BandParam(band, kFilter_Source), value);
      return true;
    case kNodeMenuSetSlope:
      SetPlain(g, BandParam(band, kFilter_Slope), value);
      return true;
    case kNodeMenuReset:
      ResetBand(plug, g, band);
      return true;
    case kNodeMenuToggleSolo: {
      const int idx = BandParam(band, kFilter_Solo);
      SetPlain(g, idx, ParamValue(plug, idx) > 0.0 ? 0.0 : 1.0);
      return true;
    }
    default:
      return false;
  }
}

ScopeGestureEffects HandleScopeGesture(IScope* scope, IPlugBase* plug, IGraphics* g) {
  ScopeGestureEffects fx;
  if (!scope || !plug || !g) return fx;
  const ScopeGestureState& s = scope->Gesture();
  const IMouseMod mod = g->GetLastMouseMod();
  const bool S = mod.S, C = mod.C, A = mod.A;
  const bool none = !S && !C && !A;
  // A hit index outside the band range is treated as no node, so fx.band is -1 for gestures on
  // empty space.
  const int n = (s.hitNode >= 0 && s.hitNode < kNumBands) ? s.hitNode : -1;
  fx.band = n;

  if (s.leftButton) {
    // With Shift and Control held, the left button runs the menu action whether or not Alt is
    // held.
    if (n >= 0 && S && C) {
      fx.bandEdited = ApplyNodeMenuAction(plug, g, n, s.menuAction, s.menuValue);
    } else if (n >= 0 && none) {
      SetPlain(g, kCurrentFilterNr, n);
      scope->State().currentBand = n;
      fx.bandSelected = true;
    } else if (n < 0 && s.zoneHit && !S && C) {
      StartMouseListen(scope);
      fx.mouseListenChanged = true;
    }
  } else if (s.rightButton) {
    // The right button acts on a node only when no modifier is held.
    if (n >= 0 && none) fx.bandEdited = ApplyNodeMenuAction(plug, g, n, s.menuAction, s.menuValue);
  } else if (s.doubleClick) {
    // A double click with Control resets the band. With no Control and no Alt it toggles Active,
    // and with Shift it does nothing.
    if (n >= 0 && !S) {
      if (C) {
        ResetBand(plug, g, n);
        fx.bandEdited = true;
      } else if (!A) {
        fx.bandEdited = ApplyNodeMenuAction(plug, g, n, kNodeMenuToggleActive, 0);
      }
    }
  } else if (s.dragging) {
    if (n >= 0) {
      DragNode(plug, g, *scope, n, S, C, A);
      // This is set even when DragNode returns early for Shift+Control+Alt or moves nothing.
      fx.bandEdited = true;
    } else if (s.zoneHit && !S) {
      if (C) {
        StartMouseListen(scope);
        fx.mouseListenChanged = true;
      } else if (!A && s.rightZone) {
        EqScaleStep(plug, g, s.steps);
      }
    }
  } else if (s.wheel) {
    if (n >= 0) {
      WheelNode(plug, g, n, s.steps, S, C, A);
      fx.bandEdited = true;
    } else if (s.rightZone && none) {
      EqScaleStep(plug, g, s.steps);
    }
  } else if (s.mouseUp && !s.overOrOut) {
    if (scope->State().mouseListenOn.load()) {
      scope->State().mouseListenOn = 0;
      fx.mouseListenChanged = true;
    }
  }
  // Selecting a band alone does not refresh node positions; only edits do.
  if (fx.bandEdited) scope->UpdateNodePositions();
  return fx;
}
