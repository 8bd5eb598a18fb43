#pragma once
// The controls of the editor that the plug-in addresses after the layout: their indices in the
// IGraphics control list (-1 while there is none), written only by the build of LayoutEditor, and
// pointers to the three controls with operations of their own. Controls are never removed, so the
// indices stay valid for the life of the editor.

class IControl;
class IScope;
class ICustomThresholdMenu;
class IExtPresetMenuNewExt;

inline constexpr int kEditorBands = 12;
inline constexpr int kBandControlsPerBand = 8;

// Column k of a band's row in BandControlTable. Not the order of the band's parameters: Solo is
// the band's last parameter but column 1.
enum BandControlColumn : int {
  kBandColActive = 0,
  kBandColSolo = 1,
  kBandColType = 2,
  kBandColChMode = 3,
  kBandColSlope = 4,
  kBandColGain = 5,
  kBandColFreq = 6,
  kBandColQ = 7,
};

struct EditorControlIndices {
  IExtPresetMenuNewExt* presetBar = nullptr;
  int presetBarIdx = -1;
  int offlineRenderLed = -1;
  int guiModeSwitch = -1, closeSmartSwitch = -1;
  int procModePopup = -1;
  int learnButton = -1, learnButtonBig = -1;
  int thresholdKnob = -1, thresholdKnobCustom = -1;
  int bypassSwitch = -1, bypassSwitchSmart = -1;
  int tovraPopup = -1, tovraPopupSmart = -1;
  int deltaSwitch = -1, deltaSwitchSmart = -1;
  int copyAtoB = -1, copyBtoA = -1;
  int clearThresholdButton = -1, recordThresholdButton = -1;
  ICustomThresholdMenu* customThresholdMenu = nullptr;
  int customThresholdMenuIdx = -1;
  IScope* scope = nullptr;
  int scopeIdx = -1;
  int inMeterBar = -1, inMeterPeakLine = -1, inMeterPeakText = -1, inPeakLed = -1;
  int outMeterBar = -1, outMeterPeakLine = -1, outMeterPeakText = -1, outPeakLed = -1;
  int aiMeter = -1;
  int smartPage = -1, aiInfoSwitch = -1, aiInfoText = -1;
  int bandBoardBg = -1, filterNrPopup = -1, prevFilterButton = -1, nextFilterButton = -1;
  int BandControlTable[kEditorBands][kBandControlsPerBand] = {};

  EditorControlIndices() {
    for (auto& row : BandControlTable)
      for (int& idx : row) idx = -1;
  }
};
