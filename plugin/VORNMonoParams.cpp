// The 137 parameters: names, ranges, defaults, units and value texts, the descriptor table of the
// parameters a partial restore carries, and the mirrors that follow the parameter values.
//
// Names are the keys of preset files and state chunks: they must stay character for character,
// odd spellings included ("db", "Current filter nr", "AI IsLearned", " 6 dB").
#include <cstdio>
#include <initializer_list>

#include "plugin/VORNMono.h"

namespace {

using Texts = std::initializer_list<const char*>;

const Texts kOffOn = {"off", "on"};
const Texts kOffOnCaps = {"Off", "On"};

// Configures an enumerated parameter whose value count is the number of texts, then names value 0,
// 1, 2 and so on with the texts in list order. A list such as {"Off", "2x", "4x"} therefore gives
// values 0 to 2, and inserting or reordering texts changes what stored values read as.
void Enum(IPlugBase* plug, int idx, const char* name, int defaultValue, const Texts& texts) {
  IParam* p = plug->GetParam(idx);
  p->ConfigureEnum(name, defaultValue, static_cast<int>(texts.size()), "", "");
  int v = 0;
  for (const char* t : texts) p->AddValueText(v++, t);
}

// Names one chosen value of a continuous parameter, for parameters where only some points read as
// words.
struct ValueText {
  int value;
  const char* text;
};

// Configures a continuous parameter from its default, range, step and unit label, then attaches
// only the named values given; with the default empty list every value reads as a number.
void Double(IPlugBase* plug, int idx, const char* name, double defaultValue, double min, double max, double step,
            const char* label, std::initializer_list<ValueText> texts = {}) {
  IParam* p = plug->GetParam(idx);
  p->ConfigureDouble(name, defaultValue, min, max, step, label, "", 1.0);
  for (const ValueText& t : texts) p->AddValueText(t.value, t.text);
}

// Seventeen texts, so the Type parameter holds positions 0 to 16 in this list; they are not the
// filter type values kept in the mirror.
const Texts kPreFilterTypeTexts = {"A-Peak",       "A-Low Cut",    "A-High Cut",   "A-Low Shelf", "A-High Shelf",
                                   "A-Tilt Shelf", "A-Flat Tilt",  "A-Band Pass",  "A-Notch",     "Gain",
                                   "D-Peak",       "D-Low Cut",    "D-High Cut",   "D-Low Shelf", "D-High Shelf",
                                   "D-Tilt Shelf", "D-Band Pass"};
// Value k reads as 6 times (k + 1) dB: value 3 is "24 dB" and value 15 is "96 dB".
const Texts kSlopeTexts = {" 6 dB", "12 dB", "18 dB", "24 dB", "30 dB", "36 dB", "42 dB", "48 dB",
                           "54 dB", "60 dB", "66 dB", "72 dB", "78 dB", "84 dB", "90 dB", "96 dB"};
// The offline quality list below puts "1:1" in front of these same seven texts, so offline value v
// shows the text of live value v - 1; for example, offline 2 and live 1 both read "Normal".
const Texts kQualityTexts = {"Eco", "Normal", "High", "Ultra", "Ultra 2", "Ultra 3", "Eco Eco"};

// Identifier texts of the band rows: "kFilter_Gain+3*FILTER_PARAM" and so on, built once.
struct BandRowIdentifiers {
  // One 40-character buffer per band and field, for the seven fields that have rows. Solo has no
  // row, so the descriptor table never carries a band's solo state.
  char text[kNumBands][7][40];
  // Fills every buffer once, during static initialization; the longest form, such as
  // "kFilter_Active+11*FILTER_PARAM", still fits in 40 characters.
  BandRowIdentifiers() {
    static const char* const kFields[7] = {"kFilter_Active", "kFilter_Type", "kFilter_Source", "kFilter_Slope",
                                           "kFilter_Gain",   "kFilter_Freq", "kFilter_Q"};
    for (int b = 0; b < kNumBands; ++b)
      for (int k = 0; k < 7; ++k) std::snprintf(text[b][k], sizeof text[b][k], "%s+%d*FILTER_PARAM", kFields[k], b);
  }
};
// The descriptor table keeps pointers into these buffers, not copies of the text, so this object
// has to live as long as the table; both exist for the whole program.
const BandRowIdentifiers kBandIds;

// Indexed by the same field position as kFields: Active gets kind 2, the enumerated fields kind 3,
// and the continuous Gain, Freq and Q fields kind 4, with two or three decimals.
constexpr int kBandRowKind[7] = {2, 3, 3, 3, 4, 4, 4};
constexpr const char* kBandRowFormat[7] = {"%d", "%d", "%d", "%d", "%.2lf", "%.3lf", "%.3lf"};

// Expands to seven rows for band b, pairing identifier k with BandParam(b, k). The order of
// kFields therefore has to match the order of the field indices that BandParam takes.
#define BAND_ROWS(b)                                                                                 \
  {kBandIds.text[b][0], BandParam(b, 0), kBandRowKind[0], kBandRowFormat[0]},                        \
      {kBandIds.text[b][1], BandParam(b, 1), kBandRowKind[1], kBandRowFormat[1]},                    \
      {kBandIds.text[b][2], BandParam(b, 2), kBandRowKind[2], kBandRowFormat[2]},                    \
      {kBandIds.text[b][3], BandParam(b, 3), kBandRowKind[3], kBandRowFormat[3]},                    \
      {kBandIds.text[b][4], BandParam(b, 4), kBandRowKind[4], kBandRowFormat[4]},                    \
      {kBandIds.text[b][5], BandParam(b, 5), kBandRowKind[5], kBandRowFormat[5]},                    \
  {                                                                                                  \
    kBandIds.text[b][6], BandParam(b, 6), kBandRowKind[6], kBandRowFormat[6]                         \
  }

}  // namespace

// Twelve BAND_ROWS uses give 84 band rows, for bands 0 to 11 as written out, followed by 19 global
// rows. The entry with a null identifier marks the end for loops that scan until it.
const ParamDescriptor ParamDescriptorTable[kParamDescriptorCount + 1] = {
    BAND_ROWS(0), BAND_ROWS(1), BAND_ROWS(2), BAND_ROWS(3), BAND_ROWS(4),  BAND_ROWS(5),
    BAND_ROWS(6), BAND_ROWS(7), BAND_ROWS(8), BAND_ROWS(9), BAND_ROWS(10), BAND_ROWS(11),
    {"kos_mode", kos_mode, 3, "%d"},
    {"kos_modeoffline", kos_modeoffline, 3, "%d"},
    {"kFilterMode", kFilterMode, 3, "%d"},
    {"kAnalyzerSource", kAnalyzerSource, 3, "%d"},
    {"kdeq_slope", kdeq_slope, 4, "%.3lf"},
    {"kdeq_selectivity", kdeq_selectivity, 4, "%.3lf"},
    {"kdeq_balance", kdeq_balance, 4, "%.3lf"},
    {"kdeq_attack", kdeq_attack, 4, "%.3lf"},
    {"kdeq_release", kdeq_release, 4, "%.3lf"},
    {"kdeq_threshold", kdeq_threshold, 4, "%.3lf"},
    {"kdeq_quality", kdeq_quality, 3, "%d"},
    {"kdeq_qualityoffline", kdeq_qualityoffline, 3, "%d"},
    {"kdeq_mix", kdeq_mix, 4, "%.3lf"},
    {"kdeq_grstrength", kdeq_grstrength, 4, "%.3lf"},
    {"kdeq_maxgr", kdeq_maxgr, 4, "%.3lf"},
    {"kdeq_linksratequality", kdeq_linksratequality, 3, "%d"},
    {"kdeq_customthresholdoffon", kdeq_customthresholdoffon, 3, "%d"},
    {"kAIMode", kAIMode, 3, "%d"},
    {"kAIProcMode", kAIProcMode, 3, "%d"},
    {nullptr, 0, 0, nullptr},
};
#undef BAND_ROWS

// Each default is read from the mirror for that parameter, so the mirrors must hold their initial
// values before this runs. At this point the parameters and the mirrors agree.
void VORNMono::InitParameters() {
  const ParamMirrors& m = mMirrors;
  Enum(this, kGUIScale, "GUI Scale", m.guiScale,
       {"50%", "75%", "90%", "100%", "110%", "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"});
  Enum(this, kos_mode, "OS Mode", m.osMode, {"Off", "2x", "4x"});
  Enum(this, kos_modeoffline, "OS Offline Mode", m.osModeOffline, {"1:1", "Off", "2x", "4x"});
  Enum(this, kFilterMode, "Filter Mode", m.filterMode, {"Left/Right", "Mid/Side"});
  Enum(this, kAnalyzerSource, "Analyzer Mode", m.analyzerSource, {"All", "Left", "Right", "Mid", "Side"});
  Double(this, kOutputGain, "Output Gain", m.outputGain, -48.0, 48.0, 0.1, "dB");

  // Band names count from 1, so band 0 becomes "Active 1" and the last band takes the highest
  // number.
  char name[IParam::kTextCapacity];
  for (int b = 0; b < kNumBands; ++b) {
    const int n = b + 1;
    std::snprintf(name, sizeof name, "Active %d", n);
    Enum(this, BandParam(b, kFilter_Active), name, m.band.active[b], kOffOn);
    std::snprintf(name, sizeof name, "Solo %d", n);
    Enum(this, BandParam(b, kFilter_Solo), name, m.band.solo[b], kOffOn);
    // The Type mirror holds the filter type; the parameter's default is the board's type for it.
    std::snprintf(name, sizeof name, "Type %d", n);
    // The default is the board's position for the mirror's type. A value written back from this
    // parameter therefore has to go through the reverse conversion before it reaches the mirror.
    Enum(this, BandParam(b, kFilter_Type), name, UnmapPreFilterType(m.band.type[b]), kPreFilterTypeTexts);
    std::snprintf(name, sizeof name, "ChMode %d", n);
    Enum(this, BandParam(b, kFilter_Source), name, m.band.source[b], {"Stereo", "Left/Mid", "Right/Side"});
    std::snprintf(name, sizeof name, "Slope %d", n);
    Enum(this, BandParam(b, kFilter_Slope), name, m.band.slope[b], kSlopeTexts);
    std::snprintf(name, sizeof name, "Gain %d", n);
    Double(this, BandParam(b, kFilter_Gain), name, m.band.gain[b], -48.0, 30.0, 0.01, "dB");
    std::snprintf(name, sizeof name, "Freq %d", n);
    Double(this, BandParam(b, kFilter_Freq), name, m.band.freq[b], 50.0, 20000.0, 0.001, "Hz");
    GetParam(BandParam(b, kFilter_Freq))->SetShapeFromDecades();
    std::snprintf(name, sizeof name, "Q %d", n);
    Double(this, BandParam(b, kFilter_Q), name, m.band.q[b], 0.01, 30.0, 0.001, "");
    GetParam(BandParam(b, kFilter_Q))->SetShapeFromDecades();
  }

  Enum(this, kAB, "AB", m.ab, kOffOn);
  Enum(this, kEQCheatSheet, "EQ Cheat Sheet", m.eqCheatSheet,
       {"Off", "Piano Keys", "General 1", "General 2", "Octaves", "Vocal", "Bass Guitar", "Electric Guitar",
        "Acoustic Guitar", "Piano", "Strings", "Drums:Bass Drum", "Drums:Snare", "Drums:Tom", "Drums:HiHat Cymbals"});
  Enum(this, kMainMeterMode, "Main Meter Mode", m.mainMeterMode, {"Peak", "RMS", "EBU ML", "EBU SL", "VU"});
  Enum(this, kMainMeterChannelMode, "Main Meter Channel Mode", m.mainMeterChannelMode,
       {"In/Out", "In L/R", "Out L/R", "In M/S", "Out M/S", "Off"});
  Enum(this, kTovraLiteMode, "Tovra Lite Mode", m.tovraLiteMode,
       {"Tovra Lite off", "Tovra Lite fast", "Tovra Lite slow"});
  Enum(this, kDeltaMonitor, "Delta Monitor", m.deltaMonitor, kOffOnCaps);
  Enum(this, kPreFilterListenMode, "Pre filter listen mode", m.preFilterListenMode, kOffOnCaps);
  Enum(this, kParameterAB, "Parameter AB", m.parameterAB, {"A", "B"});
  Double(this, kEQScale, "EQ Scale", m.eqScale, 1.0, 100.0, 1.0, "%");
  Double(this, kGScale, "GScale", m.gScale, 1.0, 100.0, 1.0, "%");
  Enum(this, kInputSpectrum, "Input Spectrum", m.inputSpectrum, kOffOn);
  Enum(this, kCustomThresholdSpectrum, "Custom Threshold Spectrum", m.customThresholdSpectrum, kOffOn);
  Enum(this, kdeq_sc, "SC Toggle", m.sc, kOffOnCaps);
  Enum(this, kdeq_scmonitor, "SC Monitor Toggle", m.scMonitor, kOffOnCaps);
  Enum(this, kToggleTooltips, "Toggle Tooltips", m.toggleTooltips, kOffOn);
  Double(this, kdeq_threshold, "dEQ Threshold", m.threshold, -60.0, 30.0, 0.1, "dB");
  // Only the ends of the 0 to 100 range have names; a value such as 50 reads as a number with "%".
  Double(this, kdeq_attack, "dEQ Attack", m.attack, 0.0, 100.0, 0.1, "%", {{0, "Fast"}, {100, "Slow"}});
  Double(this, kdeq_release, "dEQ Release", m.release, 0.0, 100.0, 0.1, "%", {{0, "Fast"}, {100, "Slow"}});
  Double(this, kdeq_selectivity, "dEQ Selectivity", m.selectivity, 0.0, 100.0, 1.0, "%",
         {{0, "Soft"}, {100, "Sharp"}});
  Double(this, kdeq_slope, "dEQ Slope", m.slope, -9.0, 9.0, 0.1, "db");
  Enum(this, kdeq_quality, "dEQ Quality Mode", m.quality, kQualityTexts);
  Enum(this, kdeq_qualityoffline, "dEQ Offline Quality Mode", m.qualityOffline,
       {"1:1", "Eco", "Normal", "High", "Ultra", "Ultra 2", "Ultra 3", "Eco Eco"});
  Double(this, kdeq_mix, "dEQ Mix", m.mix, 0.0, 100.0, 1.0, "%", {{0, "Dry"}, {100, "Wet"}});
  Double(this, kdeq_balance, "dEQ Channel Link", m.balance, 0.0, 100.0, 1.0, "%");
  Double(this, kdeq_grstrength, "dEQ GR Strength", m.grStrength, 0.01, 10.0, 0.01, "");
  // The bottom of the range, -90, reads as "OFF"; any other value reads as a plain number with no
  // unit.
  Double(this, kdeq_maxgr, "dEQ Max GR", m.maxGr, -90.0, 0.0, 0.1, "", {{-90, "OFF"}});
  // The values 0 to 11 name bands 1 to 12; UpdatePreFilter clamps the mirror to a valid band index
  // before using it.
  Enum(this, kCurrentFilterNr, "Current filter nr", m.currentFilterNr,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  Enum(this, kShowFilterParameter, "Show Filter Parameter", m.showFilterParameter, kOffOn);
  Enum(this, kdeq_linksratequality, "Link Quality to SRate", m.linkSrateQuality, kOffOn);
  Enum(this, kShowSpectrumSlope, "Show Spectrum Slope", m.showSpectrumSlope, kOffOn);
  Enum(this, kdeq_customthresholdoffon, "Custom Threshold Toggle", m.customThresholdOn, kOffOnCaps);
  Enum(this, kAIMode, "GUI Mode", m.aiMode, {"Expert", "Smart"});
  Enum(this, kAIProcMode, "Processing Mode", m.aiProcMode, {"Soft", "Normal", "Strong"});
  Enum(this, kAIIsLearned, "AI IsLearned", m.aiIsLearned, {"No", "Yes"});
  Enum(this, kAIInfoText, "AI info text", m.aiInfoText, kOffOn);
}

// Clears the flag on every parameter first, so only parameters found in the table end up marked.
// Solo, Output Gain and the display settings are left unmarked. The scan stops at the first null
// identifier, and a row whose index has no parameter is skipped.
void VORNMono::MarkPartialRestoreParams() {
  for (int i = 0; i < NParams(); ++i) GetParam(i)->SetPartialRestore(false);
  for (int r = 0; ParamDescriptorTable[r].identifier; ++r)
    if (IParam* p = GetParam(ParamDescriptorTable[r].paramIdx)) p->SetPartialRestore(true);
}

// Writes the mirror only, with no design, display or latency work; this is the path
// HandleParamChange takes before the DSP set-up exists. An index with no parameter leaves the
// mirror as it was.
void VORNMono::UpdateMirrorFromParam(int paramIdx) {
  if (const IParam* p = GetParam(paramIdx)) WriteMirror(mMirrors, paramIdx, p->Value());
}

// Reads the mirror rather than the parameter. The two can differ: while rendering offline,
// HandleGlobalParam skips mirror writes for the oversampling and offline quality modes.
double VORNMono::MirrorValue(int paramIdx) const { return ReadMirror(mMirrors, paramIdx); }
