// The display's set-up from the plug-in, once the editor is laid out, and the node refresh after the
// plug-in's DSP set-up rewrote the links.

#include "plugin/ScopeConfigure.h"

#include <algorithm>

#include "editor/display/IScope.h"
#include "plugin/EditorLayout.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/VORNMono.h"

void ConfigureScope(VORNMono* plug) {
  if (!plug) return;
  IScope* scope = plug->GetEditorLinks().scope;
  if (!scope) return;
  const ParamMirrors& m = plug->Mirrors();
  ScopeDisplayState& state = scope->State();
  state.currentBand = m.currentFilterNr;

  // The analysers keep the sizes and delays the DSP set-up gave them (4096 bins, overlap 4); the
  // links are rewritten here so that the display reads their current arrays.
  plug->RelinkScope();
  scope->SetLinks(&plug->GetScopeLinks());
  SetScopeAnalyserSmoothing(plug);

  // Both fractions have values from construction on, so the range is computed once.
  scope->SetFrequencyView(kScopeDefaultSpanFraction, kScopeDefaultOffsetFraction);

  // The two scales are linked: the EQ factor follows kGScale.
  const double g = m.gScale / 100.0;
  scope->SetSpectrumScale(g);
  scope->SetEqScaleFactor(g);

  state.tilt = m.slope;
  state.inputSpectrumShown = m.inputSpectrum;
  state.customThresholdShown = (m.customThresholdSpectrum > 0 && m.customThresholdOn > 0) ? 1 : 0;
  state.slopeReadoutShown = m.showSpectrumSlope > 0;
  state.customThresholdOn = m.customThresholdOn > 0;
  state.overlay = m.eqCheatSheet;
  state.bandListenShown = m.preFilterListenMode;
  ShowBandListenOnScope(plug);

  ScopeOptions& options = scope->Options();
  options = ScopeOptions();  // the editor's fixed switches: smoothed input curves per FFT bin
}

void SetScopeAnalyserSmoothing(VORNMono* plug) {
  if (!plug || !plug->GetEditorLinks().scope) return;
  for (vorn::dsp::CSpectrumAnalyzer* a : {plug->mInputAnalyzer.get(), plug->mOutputAnalyzer.get()}) {
    if (!a) continue;
    const int bins = a->GetBinCount();
    const double rate = a->GetSampleRate();
    a->SetSmoothing(ScopeSmoothingCoefficient(kScopeSmoothingFallSeconds, rate, bins, a->kOverlap),
                    ScopeSmoothingCoefficient(kScopeSmoothingRiseSeconds, rate, bins, a->kOverlap));
  }
}

void RefreshScopeNodes(VORNMono* plug) {
  if (!plug) return;
  if (IScope* scope = plug->GetEditorLinks().scope) scope->UpdateNodePositions();
}

void UpdateScopeFromParam(VORNMono* plug, int paramIdx) {
  if (!plug) return;
  IScope* scope = plug->GetEditorLinks().scope;
  if (!scope) return;
  const ParamMirrors& m = plug->Mirrors();
  ScopeDisplayState& state = scope->State();
  if (IsBandParam(paramIdx)) {
    scope->UpdateNodePositions();
    return;
  }
  switch (paramIdx) {
    case kInputSpectrum:
      state.inputSpectrumShown = m.inputSpectrum;
      break;
    case kCustomThresholdSpectrum:
    case kdeq_customthresholdoffon:
      state.customThresholdShown = (m.customThresholdSpectrum > 0 && m.customThresholdOn > 0) ? 1 : 0;
      state.customThresholdOn = m.customThresholdOn > 0;
      break;
    case kShowSpectrumSlope:
      state.slopeReadoutShown = m.showSpectrumSlope > 0;
      break;
    case kdeq_slope:
      state.tilt = m.slope;
      break;
    case kEQCheatSheet:
      state.overlay = m.eqCheatSheet;
      break;
    case kCurrentFilterNr:
      state.currentBand = m.currentFilterNr;
      break;
    case kPreFilterListenMode:
      state.bandListenShown = m.preFilterListenMode;
      break;
    case kGScale: {
      const double g = m.gScale / 100.0;
      scope->SetSpectrumScale(g);
      scope->SetEqScaleFactor(g);  // the scales are linked
      break;
    }
    default:
      return;
  }
  scope->SetDirty(false);
}

void ShowBandListenOnScope(VORNMono* plug) {
  IScope* scope = plug ? plug->GetEditorLinks().scope : nullptr;
  if (!scope) return;
  const ParamMirrors& m = plug->Mirrors();
  const int b = std::clamp(int(m.currentFilterNr), 0, kNumBands - 1);
  double low = 0.0, high = 0.0;
  prefilter::ListenEdges(m.band.freq[b], m.band.q[b], &low, &high);
  // The display's kinds are the designs' codes: 1 shades above the centre, 2 below, 7 low..high.
  ScopeDisplayState& s = scope->State();
  s.bandListenKind = static_cast<int>(prefilter::ListenDesignForType(m.band.type[b]));
  s.bandListenCentre = m.band.freq[b];
  s.bandListenLow = low;
  s.bandListenHigh = high;
}
