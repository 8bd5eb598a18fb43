#include "plugin/EditorVisibility.h"

#include "plugin/Ids.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"

namespace {

constexpr int kMeterChannelsOff = 5;

// Design codes 0..16 in EqFilterType order; any other code grays nothing.
constexpr BandGraying kGrayingByDesign[] = {
    {true, false, false},   // 0 A-Peak
    {false, true, false},   // 1 A-Low Cut
    {false, true, false},   // 2 A-High Cut
    {true, false, false},   // 3 A-Low Shelf
    {true, false, false},   // 4 A-High Shelf
    {true, false, false},   // 5 A-Tilt Shelf
    {true, false, true},    // 6 A-Flat Tilt
    {false, true, false},   // 7 A-Band Pass
    {false, true, false},   // 8 A-Notch
    {false, false, false},  // 9 D-Peak
    {false, true, false},   // 10 D-Low Cut
    {false, true, false},   // 11 D-High Cut
    {false, false, true},   // 12 D-Low Shelf
    {false, false, true},   // 13 D-High Shelf
    {false, false, true},   // 14 D-Tilt Shelf
    {false, true, false},   // 15 D-Band Pass
    {true, false, true},    // 16 Gain
};

void HideIdx(IGraphics* graphics, int idx, bool hide) {
  if (IControl* c = graphics->GetControl(idx)) c->Hide(hide);
}

void GrayIdx(IGraphics* graphics, int idx, bool gray) {
  if (IControl* c = graphics->GetControl(idx)) c->SetGrayed(gray);
}

}  // namespace

BandGraying BandGrayingFor(int designCode) {
  if (designCode < 0 || designCode >= static_cast<int>(sizeof(kGrayingByDesign) / sizeof(kGrayingByDesign[0])))
    return {false, false, false};
  return kGrayingByDesign[designCode];
}

void UpdateControlVisibility(IGraphics* graphics, const EditorControlIndices& ix, const EditorVisibilityState& state) {
  if (!graphics) return;

  // Band board: its frame and selector, and the row of the current band. The band number comes
  // from a mirror that a state restore writes too, so it is limited to the table here.
  const bool board = state.showFilterParameter != 0;
  for (int idx : {ix.bandBoardBg, ix.filterNrPopup, ix.prevFilterButton, ix.nextFilterButton})
    HideIdx(graphics, idx, !board);
  for (const auto& row : ix.BandControlTable)
    for (int idx : row) HideIdx(graphics, idx, true);
  if (board) {
    int band = state.currentFilterNr;
    if (band < 0) band = 0;
    if (band >= kEditorBands) band = kEditorBands - 1;
    for (int idx : ix.BandControlTable[band]) HideIdx(graphics, idx, false);
  }

  // Meter group: grayed while metering is off; the peak LEDs and the channel popup stay live.
  const bool metersOff = state.mainMeterChannelMode == kMeterChannelsOff;
  for (int idx : {ix.inMeterBar, ix.inMeterPeakLine, ix.inMeterPeakText, ix.outMeterBar, ix.outMeterPeakLine,
                  ix.outMeterPeakText})
    GrayIdx(graphics, idx, metersOff);
  graphics->SetParamControlsGrayed(kMainMeterMode, metersOff);

  // A/B copy: the button that copies the active side to the other.
  HideIdx(graphics, ix.copyAtoB, true);
  HideIdx(graphics, ix.copyBtoA, true);
  if (state.parameterAB == 1) HideIdx(graphics, ix.copyBtoA, false);
  else if (state.parameterAB == 0) HideIdx(graphics, ix.copyAtoB, false);

  // Threshold knob: the custom-threshold look while a custom threshold is on.
  HideIdx(graphics, ix.thresholdKnob, true);
  HideIdx(graphics, ix.thresholdKnobCustom, true);
  HideIdx(graphics, state.customThresholdOn != 0 ? ix.thresholdKnobCustom : ix.thresholdKnob, false);

  // Smart page.
  const int smart[] = {ix.smartPage, ix.closeSmartSwitch, ix.deltaSwitchSmart, ix.bypassSwitchSmart,
                       ix.tovraPopupSmart, ix.learnButtonBig, ix.aiMeter, ix.aiInfoSwitch};
  for (int idx : smart) HideIdx(graphics, idx, true);
  HideIdx(graphics, ix.aiInfoText, true);
  if (state.aiMode == 1) {
    for (int idx : smart) HideIdx(graphics, idx, false);
    if (state.aiInfoText == 1) HideIdx(graphics, ix.aiInfoText, false);
  }

  graphics->MarkAllControlsDirty(false);
}

void UpdateBandControls(IGraphics* graphics, int band, int designCode) {
  if (!graphics || band < 0 || band >= kEditorBands) return;
  const int slope = BandParam(band, kFilter_Slope), gain = BandParam(band, kFilter_Gain),
            q = BandParam(band, kFilter_Q);
  graphics->SetParamControlsGrayed(slope, false);
  graphics->SetParamControlsGrayed(gain, false);
  graphics->SetParamControlsGrayed(q, false);
  const BandGraying g = BandGrayingFor(designCode);
  if (g.slope) graphics->SetParamControlsGrayed(slope, true);
  if (g.gain) graphics->SetParamControlsGrayed(gain, true);
  if (g.q) graphics->SetParamControlsGrayed(q, true);
}

void UpdateBandControlsVisibility(IGraphics* graphics, const int* designCodes) {
  if (!designCodes) return;
  for (int b = 0; b < kEditorBands; ++b) UpdateBandControls(graphics, b, designCodes[b]);
}
