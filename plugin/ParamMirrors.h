#pragma once
// The plug-in's copies of its parameter values, in the form the processing and the editor use them:
// a 32-bit integer for every enumerated parameter, a double for every double parameter, the band
// fields as arrays of twelve. Parameter handling writes them (host or editor thread, under the
// plug-in mutex); the audio thread reads them under the same mutex; the editor's display and timer
// read them without a lock while they draw. Each mirror is therefore a relaxed atomic: a reader sees
// the old or the new value, never a torn one, and plain reads and writes cost what plain fields cost.

#include "framework/RelaxedAtomic.h"
#include "plugin/Ids.h"

// The band fields, one array per field; the display reads the arrays by address.
struct BandMirrors {
  MirrorInt active[kNumBands];
  MirrorInt type[kNumBands];    // the EqFilterType (MapPreFilterType of the parameter), not the value
  MirrorInt source[kNumBands];  // channel mode
  MirrorInt slope[kNumBands];
  MirrorDouble gain[kNumBands];  // rounded to 0.01
  MirrorDouble freq[kNumBands];  // rounded to 0.001
  MirrorDouble q[kNumBands];     // rounded to 0.001
  MirrorInt solo[kNumBands];
};

// Default frequency of each band, Hz.
constexpr double kBandDefaultFrequency[kNumBands] = {50,   80,   100,  120,  250,   500,
                                                     1000, 2000, 4000, 8000, 14000, 18000};
constexpr double kBandDefaultQ = 0.7;

// Every mirror, named after its parameter. The initial values are the parameters' defaults
// (InitParameters takes the defaults from here).
struct ParamMirrors {
  ParamMirrors() {
    for (int b = 0; b < kNumBands; ++b) {
      band.freq[b] = kBandDefaultFrequency[b];
      band.q[b] = kBandDefaultQ;
    }
  }

  MirrorInt guiScale{3};             // kGUIScale
  MirrorInt osMode{0};               // kos_mode
  MirrorInt ab{0};                   // kAB: processing bypass of the editor
  MirrorInt filterMode{0};           // kFilterMode
  BandMirrors band;                  // 4 .. 99
  MirrorDouble outputGain{0.0};      // kOutputGain, dB
  MirrorDouble threshold{0.0};       // kdeq_threshold, dB
  MirrorDouble attack{25.0};         // kdeq_attack, %
  MirrorDouble release{25.0};        // kdeq_release, %
  MirrorDouble selectivity{85.0};    // kdeq_selectivity, %
  MirrorDouble slope{3.0};           // kdeq_slope, dB per octave
  MirrorInt quality{1};              // kdeq_quality
  MirrorDouble mix{100.0};           // kdeq_mix, %
  MirrorDouble balance{75.0};        // kdeq_balance, %
  MirrorInt sc{0};                   // kdeq_sc
  MirrorInt scMonitor{0};            // kdeq_scmonitor
  MirrorDouble grStrength{1.0};      // kdeq_grstrength
  MirrorDouble maxGr{-90.0};         // kdeq_maxgr, dB
  MirrorInt qualityOffline{0};       // kdeq_qualityoffline
  MirrorInt osModeOffline{0};        // kos_modeoffline
  MirrorInt linkSrateQuality{0};     // kdeq_linksratequality
  MirrorInt customThresholdOn{0};    // kdeq_customthresholdoffon
  MirrorInt aiProcMode{0};           // kAIProcMode
  MirrorInt aiIsLearned{0};          // kAIIsLearned
  MirrorInt parameterAB{0};          // kParameterAB
  MirrorInt analyzerSource{0};       // kAnalyzerSource
  MirrorInt mainMeterMode{0};        // kMainMeterMode
  MirrorInt mainMeterChannelMode{0}; // kMainMeterChannelMode
  MirrorInt tovraLiteMode{0};        // kTovraLiteMode
  MirrorInt deltaMonitor{0};         // kDeltaMonitor
  MirrorInt currentFilterNr{6};      // kCurrentFilterNr
  MirrorInt showFilterParameter{1};  // kShowFilterParameter
  MirrorInt eqCheatSheet{0};         // kEQCheatSheet
  MirrorInt toggleTooltips{1};       // kToggleTooltips
  MirrorDouble eqScale{36.0};        // kEQScale, %
  MirrorDouble gScale{36.0};         // kGScale, %
  MirrorInt showSpectrumSlope{1};    // kShowSpectrumSlope
  MirrorInt inputSpectrum{0};        // kInputSpectrum
  MirrorInt customThresholdSpectrum{0};  // kCustomThresholdSpectrum
  MirrorInt aiMode{0};               // kAIMode
  MirrorInt aiInfoText{0};           // kAIInfoText
  MirrorInt preFilterListenMode{0};  // kPreFilterListenMode
};

// The one way from a parameter value to its mirror, used by the handler, the default preset file
// and the editor's band edits alike: enumerated values truncated, the band Type through
// MapPreFilterType; a double as a saved state or preset keeps it (six decimals), band Gain then to
// 0.01, Freq and Q to 0.001 as floor(x * 10^d + 0.5) / 10^d. The same settings give the same mirrors,
// and so the same audio, whichever path brought them: an edit, host automation, a preset file, or
// the state the session was saved in.
double MirrorOf(int paramIdx, double value);
// The mirror of paramIdx := MirrorOf(value); true when the mirror changed. False for an index
// outside the parameters.
bool WriteMirror(ParamMirrors& m, int paramIdx, double value);
// The mirror as a double (the band Type mirror gives the EqFilterType); 0 outside the parameters.
double ReadMirror(const ParamMirrors& m, int paramIdx);
