// The pre-filter board's display edits: what a gesture on a band node does to the band's
// parameters. Each edit goes through the parameter's editor controls, so host and plug-in see an
// ordinary user edit, then takes the mirror from the parameter and asks for the redesign.
#include <algorithm>
#include <cmath>

#include "plugin/EditorLayout.h"
#include "graphics/IGraphics.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/VORNMono.h"

namespace {

// Each band edit and each band step below starts with this check, so a band index outside
// 0..kNumBands-1, such as the -1 that a gesture with no node hit carries, changes nothing.
bool IsBand(int b) { return b >= 0 && b < kNumBands; }

// Mirrors are read back from the parameter after each push, so they hold what the parameter holds
// and not the value that was asked for.
double ParamValue(const IPlugBase& plug, int paramIdx) { return plug.GetParam(paramIdx)->Value(); }

// The display bank always; the processing banks when the band runs; only this band.
void RequestBandRedesign(const ParamMirrors& mirrors, int b, EditRequest& request) {
  request.displayChanged = true;
  // An inactive band's processing banks are left alone; only the display bank is redesigned for
  // it.
  if (mirrors.band.active[b] > 0) request.processingChanged = true;
  request.band = b;
}

}  // namespace


// Kinds 0 toggle, 1 type, 2 source, 3 slope, 4 reset and 8 solo; any other kind returns before the
// band controls are refreshed. A source change does not rebuild the pre-filter while a slope
// change does, and solo asks for no redesign at all.
void VORNMono::HandleBandEditCommand(int b, int kind, int value, EditRequest& request) {
  if (!IsBand(b)) return;
  BandMirrors& m = mMirrors.band;
  switch (kind) {
    case 0: ToggleBandActive(b, request); break;
    case 1: SetBandType(b, value, request); break;
    case 2:
      PushParam(BandParam(b, kFilter_Source), value);
      m.source[b] = int(ParamValue(*this, BandParam(b, kFilter_Source)));
      RequestBandRedesign(mMirrors, b, request);
      break;
    case 3:
      PushParam(BandParam(b, kFilter_Slope), value);
      m.slope[b] = int(ParamValue(*this, BandParam(b, kFilter_Slope)));
      RequestBandRedesign(mMirrors, b, request);
      UpdatePreFilter();
      break;
    case 4: ResetBandToDefaults(b, request); break;
    case 8: {
      const int p = BandParam(b, kFilter_Solo);
      // Any nonzero solo value becomes 0 and zero becomes 1.
      PushParam(p, ParamValue(*this, p) == 0.0 ? 1.0 : 0.0);
      m.solo[b] = int(ParamValue(*this, p));
      break;
    }
    default: return;
  }
  UpdateBandControlsVisibility(this);
}

void VORNMono::ToggleBandActive(int b, EditRequest& request) {
  if (!IsBand(b)) return;
  const int p = BandParam(b, kFilter_Active);
  // The value is truncated to int before the compare, so 0.4 counts as off and turns on.
  PushParam(p, int(ParamValue(*this, p)) == 0 ? 1.0 : 0.0);
  mMirrors.band.active[b] = int(ParamValue(*this, p));
  // Toggling a band resets the processing banks and asks for both redesigns without naming a band,
  // unlike the per-band edits.
  ResetProcessingBanks();
  request.displayChanged = true;
  request.processingChanged = true;
}

void VORNMono::SetBandType(int b, int type, EditRequest& request) {
  if (!IsBand(b)) return;
  const int p = BandParam(b, kFilter_Type);
  PushParam(p, type);
  mMirrors.band.type[b] = MapPreFilterType(int(ParamValue(*this, p)));
  RequestBandRedesign(mMirrors, b, request);
  UpdatePreFilter();
}

void VORNMono::ResetBandToDefaults(int b, EditRequest& request) {
  if (!IsBand(b)) return;
  BandMirrors& m = mMirrors.band;
  // Pushes the default truncated to int and returns the value read back, for the enumerated fields
  // only.
  auto resetInt = [&](int field) {
    const int p = BandParam(b, field);
    PushParam(p, int(GetParam(p)->GetDefault()));
    return int(ParamValue(*this, p));
  };
  // The type mirror stores the mapped type, not the raw parameter value.
  m.type[b] = MapPreFilterType(resetInt(kFilter_Type));
  m.source[b] = resetInt(kFilter_Source);
  m.slope[b] = resetInt(kFilter_Slope);
  // Continuous fields take their default untruncated and refresh their mirror through
  // UpdateMirrorFromParam.
  for (int field : {kFilter_Freq, kFilter_Gain, kFilter_Q}) {
    const int p = BandParam(b, field);
    PushParam(p, GetParam(p)->GetDefault());
    UpdateMirrorFromParam(p);
  }
  RequestBandRedesign(mMirrors, b, request);
  UpdatePreFilter();
}

void VORNMono::DragBandLevel(int b, double dY, double dbPerPixel, bool fine, EditRequest& request) {
  if (!IsBand(b)) return;
  BandMirrors& m = mMirrors.band;
  // For example, dY 4 at 0.5 dB per pixel gives 2 dB, and 0.2 dB with fine.
  double d = dY * dbPerPixel;
  if (fine) d *= 0.1;
  const int t = m.type[b];
  if (prefilter::TypeHasGain(t)) {
    const int p = BandParam(b, kFilter_Gain);
    // A positive dY lowers the gain by d.
    PushParam(p, ParamValue(*this, p) - d);
    UpdateMirrorFromParam(p);
  } else if (prefilter::TypeIsCut(t)) {
    const int p = BandParam(b, kFilter_Q);
    // For cut types the vertical drag moves Q instead, worked out from the mirrored Q and the dB
    // offset.
    PushParam(p, prefilter::DragQByDb(m.q[b], d));
    UpdateMirrorFromParam(p);
  } else {
    return;  // band-pass and notch have no level to drag
  }
  RequestBandRedesign(mMirrors, b, request);
}

void VORNMono::DragBandFrequency(int b, double dX, double decadesPerPixel, bool fine, EditRequest& request) {
  if (!IsBand(b)) return;
  double d = dX * decadesPerPixel;
  if (fine) d *= 0.1;
  const int p = BandParam(b, kFilter_Freq);
  // The frequency moves in log space: 1000 Hz with d 0.1 gives 10^3.1, about 1259 Hz; the current
  // value must be positive for log10.
  PushParam(p, std::pow(10.0, std::log10(ParamValue(*this, p)) + d));
  UpdateMirrorFromParam(p);
  RequestBandRedesign(mMirrors, b, request);
  UpdatePreFilter();
}

void VORNMono::WheelBandQ(int b, int wheelCount, bool fine, EditRequest& request) {
  // Band types without a Q wheel ignore the wheel and request nothing.
  if (!IsBand(b) || !prefilter::TypeTakesQWheel(mMirrors.band.type[b])) return;
  const int p = BandParam(b, kFilter_Q);
  // Held within 0..1 before any control sees it: a control maps it to a frame or a position.
  const double n = prefilter::WheelNormalisedQ(GetParam(p)->GetNormalizedValue(), wheelCount, fine);
  PushNormalized(p, n);
  UpdateMirrorFromParam(p);
  RequestBandRedesign(mMirrors, b, request);
  UpdatePreFilter();
}

namespace {

// One step of an enumerated band field: Type, channel mode or Slope.
void StepBandField(VORNMono& plug, int b, int field, int wheelCount, EditRequest& request) {
  if (!IsBand(b)) return;
  const int p = BandParam(b, field);
  const IParam* param = plug.GetParam(p);
  // The next enum value comes from the current value, bounded by the parameter's own minimum and
  // maximum.
  const int v = prefilter::StepEnumValue(int(param->Value()), int(param->GetMin()), int(param->GetMax()), wheelCount);
  plug.PushParam(p, v);
  const int now = int(ParamValue(plug, p));
  BandMirrors& m = plug.mMirrors.band;
  if (field == kFilter_Type)
    m.type[b] = MapPreFilterType(now);
  else if (field == kFilter_Source)
    m.source[b] = now;
  else
    m.slope[b] = now;
  RequestBandRedesign(plug.mMirrors, b, request);
  // A channel-mode step leaves the pre-filter as it is; type and slope steps rebuild it.
  if (field != kFilter_Source) plug.UpdatePreFilter();
}

}  // namespace

void VORNMono::StepBandType(int b, int wheelCount, EditRequest& request) {
  StepBandField(*this, b, kFilter_Type, wheelCount, request);
}
void VORNMono::StepBandChannelMode(int b, int wheelCount, EditRequest& request) {
  StepBandField(*this, b, kFilter_Source, wheelCount, request);
}
void VORNMono::StepBandSlope(int b, int wheelCount, EditRequest& request) {
  StepBandField(*this, b, kFilter_Slope, wheelCount, request);
}

DisplayListenDesign VORNMono::DesignDisplayListenFilter(double cursorHz, double cursorDb) {
  // Designs from the cursor and the stored sample rate, turns listening on, loads the
  // coefficients, and returns the design so the caller can mark centre and edges.
  const DisplayListenDesign d = DesignDisplayListenBand(cursorHz, cursorDb, mStoredRate);
  mDisplayListenOn = true;
  SetDisplayListenCoefficients(mDisplayListen, d.a1, d.a2, d.b, d.g);
  return d;
}

namespace {

double SetEQScale(VORNMono& plug, double scale) {
  plug.PushParam(kEQScale, scale);
  // The returned factor is the read-back scale divided by 100, so 150 gives 1.5.
  plug.mMirrors.eqScale = ParamValue(plug, kEQScale);
  return plug.mMirrors.eqScale / 100.0;
}

}  // namespace

double VORNMono::ApplyEQScaleFromWheel(int wheelCount) {
  // Each wheel count adds 5 to the scale; StepEQScale subtracts 5 to zoom in.
  return SetEQScale(*this, ParamValue(*this, kEQScale) + 5.0 * wheelCount);
}

double VORNMono::StepEQScale(bool zoomIn) { return SetEQScale(*this, ParamValue(*this, kEQScale) + (zoomIn ? -5.0 : 5.0)); }
