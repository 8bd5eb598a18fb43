#pragma once
// The numbers the plug-in, its editor, the host binding and the preset bank share: the parameter
// indices and the editor command ids that follow them in the same number space.
//
// Parameter indices are fixed: hosts automate them and state chunks and presets are keyed by the
// parameters' names, which belong to these indices. Never renumber.

// Fields of one pre-filter band; band b's field k is parameter 4 + b * FILTER_PARAM + k.
enum BandField {
  kFilter_Active = 0,
  kFilter_Type = 1,
  kFilter_Source = 2,  // channel mode: "Stereo", "Left/Mid", "Right/Side"
  kFilter_Slope = 3,
  kFilter_Gain = 4,
  kFilter_Freq = 5,
  kFilter_Q = 6,
  kFilter_Solo = 7,
};
constexpr int FILTER_PARAM = 8;
constexpr int kNumBands = 12;
constexpr int kFirstBandParam = 4;
constexpr int kLastBandParam = kFirstBandParam + kNumBands * FILTER_PARAM - 1;  // 99

constexpr int BandParam(int band, int field) { return kFirstBandParam + band * FILTER_PARAM + field; }
constexpr bool IsBandParam(int paramIdx) { return paramIdx >= kFirstBandParam && paramIdx <= kLastBandParam; }
constexpr int BandOfParam(int paramIdx) { return (paramIdx - kFirstBandParam) / FILTER_PARAM; }
constexpr int FieldOfParam(int paramIdx) { return (paramIdx - kFirstBandParam) % FILTER_PARAM; }

enum ParamId {
  kGUIScale = 0,
  kos_mode = 1,
  kAB = 2,
  kFilterMode = 3,
  // 4 .. 99: the twelve bands (BandParam).
  kOutputGain = 100,
  kdeq_threshold = 101,
  kdeq_attack = 102,
  kdeq_release = 103,
  kdeq_selectivity = 104,
  kdeq_slope = 105,
  kdeq_quality = 106,
  kdeq_mix = 107,
  kdeq_balance = 108,
  kdeq_sc = 109,
  kdeq_scmonitor = 110,
  kdeq_grstrength = 111,
  kdeq_maxgr = 112,
  kdeq_qualityoffline = 113,
  kos_modeoffline = 114,
  kdeq_linksratequality = 115,
  kdeq_customthresholdoffon = 116,
  kAIProcMode = 117,
  kAIIsLearned = 118,
  kParameterAB = 119,
  kAnalyzerSource = 120,
  kMainMeterMode = 121,
  kMainMeterChannelMode = 122,
  kTovraLiteMode = 123,
  kDeltaMonitor = 124,
  kCurrentFilterNr = 125,
  kShowFilterParameter = 126,
  kEQCheatSheet = 127,
  kToggleTooltips = 128,
  kEQScale = 129,
  kGScale = 130,
  kShowSpectrumSlope = 131,
  kInputSpectrum = 132,
  kCustomThresholdSpectrum = 133,
  kAIMode = 134,
  kAIInfoText = 135,
  kPreFilterListenMode = 136,
  kNumParams = 137,
};

// The A/B store holds the parameters 1 .. 118, in ascending order.
constexpr int kFirstABParam = 1;
constexpr int kLastABParam = 118;

// Editor commands. They arrive at VORNMono::HandleParamChange (ids 140, 146 .. 167) or at
// VORNMono::HandleGUIAction (141 .. 144, 149, 150). Ids without an entry do nothing.
enum CommandId {
  kCmdScopeGesture = 140,
  kCmdLoadPreset = 141,
  kCmdSavePreset = 142,
  kCmdSaveDefault = 143,
  kCmdResetToDefault = 144,
  kCmdClearCustomThreshold = 146,
  kCmdRecordCustomThreshold = 147,
  kCmdAnalyzeAudioFile = 148,
  kCmdImportCth = 149,
  kCmdExportCth = 150,
  kCmdCalcSlope = 151,
  kCmdCalcThreshold = 152,
  kCmdStartLearn = 153,
  kCmdResetInPeakText = 156,
  kCmdResetInPeak = 157,
  kCmdResetOutPeakText = 160,
  kCmdResetOutPeak = 161,
  kCmdZoomOut = 162,
  kCmdZoomIn = 163,
  kCmdPrevFilter = 164,
  kCmdNextFilter = 165,
  kCmdCopyAB = 166,
  kCmdResetAnalyzers = 167,
};

// Names and extensions of the plug-in's files.
constexpr const char* kPresetFileExtension = ".vrx";
constexpr const char* kCustomThresholdFileExtension = ".cth";
constexpr const char* kEmptyThresholdName = "----------";
