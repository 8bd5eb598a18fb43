// The plug-in's editor methods: they read the plug-in's GUI-scale state, mirrors and meters and hand
// them as plain values to the layout, the visibility rules and the editor's meters.
#include "plugin/EditorLayout.h"

#include "plugin/EditorControlsLayout.h"
#include "editor/EditorMeters.h"
#include "plugin/EditorVisibility.h"
#include "editor/display/IScope.h"
#include "plugin/EditorMenus.h"
#include "editor/menus/ICustomThresholdMenu.h"
#include "plugin/VORNMono.h"

namespace {

// The upper end of the analyser display's frequency range; the lower end comes from the scope
// links at build time.
constexpr double kScopeHighestHz = 30000.0;

// A fresh settings value is built on every LayoutEditor call, for both modes. It carries the
// GUI-scale state, the preset and threshold names and each band's design code, plus the scope
// maker and, through SetMenuMakers, the five menu makers.
EditorLayoutSettings SettingsOf(VORNMono* plug) {
  EditorLayoutSettings s;
  s.referenceWidth = plug->baseWidth;
  s.referenceHeight = plug->baseHeight;
  s.scaleX = plug->scaleX.Load();
  s.scaleY = plug->scaleY.Load();
  s.presetName = plug->currentPresetName;
  // With no current threshold name, the menu placeholder shows kEmptyThresholdName instead.
  s.customThresholdName = plug->mCurrentThresholdName.empty() ? kEmptyThresholdName : plug->mCurrentThresholdName;
  // The layout grays each band's Slope, Gain and Q controls at the end of the build from these
  // codes.
  for (int b = 0; b < kEditorBands; ++b) s.bandDesignCodes[b] = plug->Mirrors().band.type[b].Load();
  // The maker casts its owner back to VORNMono, so the layout must pass it this same plug-in.
  s.makeScope = [](IPlugBase* owner, EditorControlIndices* indices) -> IControl* {
    auto* vorn = static_cast<VORNMono*>(owner);
    // The display covers {93, 85, 780, 429}, from the links' lowest frequency up to
    // kScopeHighestHz, at the plug-in's stored sample rate.
    auto* scope = new IScope(vorn, IRECT(93, 85, 780, 429), kCmdScopeGesture,
                             vorn->GetScopeLinks().lowestFrequencyHz.Load(), kScopeHighestHz, vorn->mStoredRate);
    scope->SetLinks(&vorn->GetScopeLinks());
    // The display's menu addresses band 0's type, source and slope parameters.
    scope->SetMenuParams(BandParam(0, kFilter_Type), BandParam(0, kFilter_Source), BandParam(0, kFilter_Slope));
    // Recording the pointer lets FillLinks copy it into the plug-in's links.
    indices->scope = scope;
    return scope;
  };
  SetMenuMakers(plug, &s);
  return s;
}

// The plug-in's own record of the controls it keeps in step.
void FillLinks(const EditorControlIndices& c, EditorLinks* links) {
  // The whole record is kept for the visibility and meter rules. Paired controls are then split
  // into two-element arrays: index 0 is the main-page control, index 1 its second form
  // (custom-threshold knob, smart-page copy, big learn button).
  links->controls = c;
  links->thresholdKnob[0] = c.thresholdKnob;
  links->thresholdKnob[1] = c.thresholdKnobCustom;
  links->bypassSwitch[0] = c.bypassSwitch;
  links->bypassSwitch[1] = c.bypassSwitchSmart;
  links->tovraLiteMenu[0] = c.tovraPopup;
  links->tovraLiteMenu[1] = c.tovraPopupSmart;
  links->deltaMonitorSwitch[0] = c.deltaSwitch;
  links->deltaMonitorSwitch[1] = c.deltaSwitchSmart;
  links->aiModeSwitch[0] = c.guiModeSwitch;
  links->aiModeSwitch[1] = c.closeSmartSwitch;
  links->aiProcModeMenu = c.procModePopup;
  links->learnButton[0] = c.learnButton;
  links->learnButton[1] = c.learnButtonBig;
  // The learn buttons show the run's progress in their frames.
  links->learnProgress[0] = c.learnButton;
  links->learnProgress[1] = c.learnButtonBig;
  links->offlineIndicator = c.offlineRenderLed;
  links->recordButton = c.recordThresholdButton;
  links->clearButton = c.clearThresholdButton;
  links->customThresholdMenuIdx = c.customThresholdMenuIdx;
  links->customThresholdMenu = c.customThresholdMenu;
  links->presetBarIdx = c.presetBarIdx;
  links->presetBar = c.presetBar;
  links->scopeIdx = c.scopeIdx;
  links->scope = c.scope;
}

// Packs a level detector's current level, running maximum and display offset factor together with
// the dB factor and the over indicator's value.
MeterReading ReadingOf(const vorn::dsp::CLevelDetector& meter, double dbFactor, const OverIndicator& over) {
  MeterReading m;
  m.level = meter.GetLevel();
  m.runningMax = meter.GetMaximum();
  m.displayGain = meter.GetLevelOffsetFactor();
  m.dbFactor = dbFactor;
  m.indicator = over.value;
  m.invertIndicator = 0;  // the indicators of this chain are never inverted
  return m;
}

}  // namespace

// With either pointer null nothing happens. In build mode the indices are collected locally and
// copied into the links before the display is refreshed and configured, since both steps reach the
// display through those links.
void LayoutEditor(VORNMono* plug, IGraphics* editor, int mode) {
  if (!plug || !editor) return;
  if (mode == kEditorLayoutBuild) {
    EditorControlIndices indices;
    LayoutEditorControls(plug, editor, mode, SettingsOf(plug), &indices);
    FillLinks(indices, &plug->GetEditorLinks());
    // The display reads the plug-in's links from here on; its nodes and ranges follow the values.
    RefreshScopeNodes(plug);
    ConfigureScope(plug);
  } else {
    // Every mode other than 0 lands here. The layout rescales for mode 1, ignores other modes, and
    // writes no indices, hence the null record.
    LayoutEditorControls(plug, editor, mode, SettingsOf(plug), nullptr);
  }
}

// Takes a snapshot of the mirrors as plain values, then applies the rules to the indices recorded
// at build time.
void UpdateControlVisibility(VORNMono* plug) {
  if (!plug) return;
  const ParamMirrors& m = plug->Mirrors();
  EditorVisibilityState state;
  state.showFilterParameter = m.showFilterParameter.Load();
  state.currentFilterNr = m.currentFilterNr.Load();
  state.mainMeterChannelMode = m.mainMeterChannelMode.Load();
  state.parameterAB = m.parameterAB.Load();
  state.customThresholdOn = m.customThresholdOn.Load();
  state.aiMode = m.aiMode.Load();
  state.aiInfoText = m.aiInfoText.Load();
  UpdateControlVisibility(plug->GetGraphics(), plug->GetEditorLinks().controls, state);
}

// Reads the same band design codes SettingsOf hands to the build, so later changes gray the
// controls in the same way.
void UpdateBandControlsVisibility(VORNMono* plug) {
  if (!plug) return;
  int codes[kEditorBands];
  for (int b = 0; b < kEditorBands; ++b) codes[b] = plug->Mirrors().band.type[b].Load();
  UpdateBandControlsVisibility(plug->GetGraphics(), codes);
}

// Meter A feeds the input reading and meter B the output reading. Without a dynamics processor,
// the gain reduction falls back to 1.0.
void UpdateMeterDisplays(VORNMono* plug) {
  if (!plug) return;
  MeterDisplayInputs inputs;
  inputs.in = ReadingOf(plug->mMeterA, plug->mMeterDisplayFactorA, plug->mOverA);
  inputs.out = ReadingOf(plug->mMeterB, plug->mMeterDisplayFactorB, plug->mOverB);
  inputs.aiProcMode = plug->Mirrors().aiProcMode.Load();
  inputs.gainReduction = plug->mDynamics ? plug->mDynamics->GetGainReductionA() : 1.0;
  UpdateMeterDisplays(plug->GetGraphics(), plug->GetEditorLinks().controls, inputs);
}

// Does nothing until a custom-threshold menu has been recorded in the links.
void SetCustomThresholdLabel(VORNMono* plug, const char* text) {
  if (!plug) return;
  if (ICustomThresholdMenu* menu = plug->GetEditorLinks().customThresholdMenu) menu->SetLabelText(text);
}
