// One table row per parameter with its mirror: the writer and the reader of every mirror use it, so a
// parameter is spelled once here instead of once per switch.
#include "plugin/ParamMirrors.h"

#include "framework/NumberText.h"
#include "plugin/PreFilterBoard.h"
#include "plugin/PreFilterType.h"

namespace {

// A global parameter's mirror: an integer or a double field of ParamMirrors.
struct GlobalMirror {
  // Exactly one of asInt and asDouble is set; Int and Dbl build rows this way, and every lookup
  // decides between int and double by testing asInt.
  int param;
  MirrorInt ParamMirrors::*asInt;
  MirrorDouble ParamMirrors::*asDouble;
};

constexpr GlobalMirror Int(int param, MirrorInt ParamMirrors::*field) {
  return {param, field, nullptr};
}
constexpr GlobalMirror Dbl(int param, MirrorDouble ParamMirrors::*field) {
  return {param, nullptr, field};
}

// Lists each non-band parameter, 0 .. 3 and 100 .. 136, once. FindGlobal scans the table linearly,
// so the order of the rows does not matter; command ids and kNumParams have no row.
const GlobalMirror kGlobalMirrors[] = {
    Int(kGUIScale, &ParamMirrors::guiScale),
    Int(kos_mode, &ParamMirrors::osMode),
    Int(kAB, &ParamMirrors::ab),
    Int(kFilterMode, &ParamMirrors::filterMode),
    Dbl(kOutputGain, &ParamMirrors::outputGain),
    Dbl(kdeq_threshold, &ParamMirrors::threshold),
    Dbl(kdeq_attack, &ParamMirrors::attack),
    Dbl(kdeq_release, &ParamMirrors::release),
    Dbl(kdeq_selectivity, &ParamMirrors::selectivity),
    Dbl(kdeq_slope, &ParamMirrors::slope),
    Int(kdeq_quality, &ParamMirrors::quality),
    Dbl(kdeq_mix, &ParamMirrors::mix),
    Dbl(kdeq_balance, &ParamMirrors::balance),
    Int(kdeq_sc, &ParamMirrors::sc),
    Int(kdeq_scmonitor, &ParamMirrors::scMonitor),
    Dbl(kdeq_grstrength, &ParamMirrors::grStrength),
    Dbl(kdeq_maxgr, &ParamMirrors::maxGr),
    Int(kdeq_qualityoffline, &ParamMirrors::qualityOffline),
    Int(kos_modeoffline, &ParamMirrors::osModeOffline),
    Int(kdeq_linksratequality, &ParamMirrors::linkSrateQuality),
    Int(kdeq_customthresholdoffon, &ParamMirrors::customThresholdOn),
    Int(kAIProcMode, &ParamMirrors::aiProcMode),
    Int(kAIIsLearned, &ParamMirrors::aiIsLearned),
    Int(kParameterAB, &ParamMirrors::parameterAB),
    Int(kAnalyzerSource, &ParamMirrors::analyzerSource),
    Int(kMainMeterMode, &ParamMirrors::mainMeterMode),
    Int(kMainMeterChannelMode, &ParamMirrors::mainMeterChannelMode),
    Int(kTovraLiteMode, &ParamMirrors::tovraLiteMode),
    Int(kDeltaMonitor, &ParamMirrors::deltaMonitor),
    Int(kCurrentFilterNr, &ParamMirrors::currentFilterNr),
    Int(kShowFilterParameter, &ParamMirrors::showFilterParameter),
    Int(kEQCheatSheet, &ParamMirrors::eqCheatSheet),
    Int(kToggleTooltips, &ParamMirrors::toggleTooltips),
    Dbl(kEQScale, &ParamMirrors::eqScale),
    Dbl(kGScale, &ParamMirrors::gScale),
    Int(kShowSpectrumSlope, &ParamMirrors::showSpectrumSlope),
    Int(kInputSpectrum, &ParamMirrors::inputSpectrum),
    Int(kCustomThresholdSpectrum, &ParamMirrors::customThresholdSpectrum),
    Int(kAIMode, &ParamMirrors::aiMode),
    Int(kAIInfoText, &ParamMirrors::aiInfoText),
    Int(kPreFilterListenMode, &ParamMirrors::preFilterListenMode),
};

// A band field's mirror array; decimals: the places a double field is kept to.
struct BandMirror {
  // Pointers to member arrays of kNumBands entries; the band index selects the entry later, in
  // SlotOf.
  MirrorInt (BandMirrors::*asInt)[kNumBands];
  MirrorDouble (BandMirrors::*asDouble)[kNumBands];
  // Used only by double rows (Gain 2, Freq and Q 3); it is 0 and unread in the int rows.
  int decimals;
};

// Indexed by BandField.
const BandMirror kBandMirrors[FILTER_PARAM] = {
    {&BandMirrors::active, nullptr, 0}, {&BandMirrors::type, nullptr, 0}, {&BandMirrors::source, nullptr, 0},
    {&BandMirrors::slope, nullptr, 0},  {nullptr, &BandMirrors::gain, 2}, {nullptr, &BandMirrors::freq, 3},
    {nullptr, &BandMirrors::q, 3},      {&BandMirrors::solo, nullptr, 0},
};

// This also returns nullptr for band parameters, so callers must test IsBandParam before calling
// it.
const GlobalMirror* FindGlobal(int paramIdx) {
  for (const GlobalMirror& row : kGlobalMirrors)
    if (row.param == paramIdx) return &row;
  return nullptr;
}

// Where a parameter's mirror lives: one of the two fields is set, or neither outside the parameters.
struct MirrorSlot {
  MirrorInt* asInt = nullptr;
  MirrorDouble* asDouble = nullptr;
};

// For a band parameter, the field picks the row and the band picks the element. For example, 45 -
// 4 = 41 gives band 41 / 8 = 5 and field 41 % 8 = 1 (Type), so the slot is &m.band.type[5].
MirrorSlot SlotOf(ParamMirrors& m, int paramIdx) {
  if (IsBandParam(paramIdx)) {
    const BandMirror& row = kBandMirrors[FieldOfParam(paramIdx)];
    const int b = BandOfParam(paramIdx);
    if (row.asInt) return {&(m.band.*row.asInt)[b], nullptr};
    return {nullptr, &(m.band.*row.asDouble)[b]};
  }
  const GlobalMirror* row = FindGlobal(paramIdx);
  // An unknown index leaves both pointers null, and WriteMirror and ReadMirror then do nothing.
  if (!row) return {};
  if (row->asInt) return {&(m.*row->asInt), nullptr};
  return {nullptr, &(m.*row->asDouble)};
}

}  // namespace

// Ints are truncated toward zero (2.9 gives 2, -0.5 gives 0). Band doubles are snapped after
// KeptAsFixed6; for example, Gain 1.2345 becomes floor(123.45 + 0.5) / 100 = 1.23.
double MirrorOf(int paramIdx, double value) {
  if (IsBandParam(paramIdx)) {
    const int field = FieldOfParam(paramIdx);
    // Type is checked before the row lookup because its stored value is the mapped filter type,
    // not the parameter value.
    if (field == kFilter_Type) return MapPreFilterType(static_cast<int>(value));
    const BandMirror& row = kBandMirrors[field];
    return row.asInt ? static_cast<int>(value) : prefilter::SnapToDecimals(KeptAsFixed6(value), row.decimals);
  }
  const GlobalMirror* row = FindGlobal(paramIdx);
  if (!row) return 0.0;
  return row->asInt ? static_cast<int>(value) : KeptAsFixed6(value);
}

// The new value is converted before it is compared, so any input that rounds to the stored mirror
// returns false and stores nothing; callers can skip their follow-up work on false.
bool WriteMirror(ParamMirrors& m, int paramIdx, double value) {
  const MirrorSlot slot = SlotOf(m, paramIdx);
  const double v = MirrorOf(paramIdx, value);
  if (slot.asInt) {
    // The int conversion happens here, where it can only be the truncated value or the Type
    // mapping.
    const int32_t iv = static_cast<int32_t>(v);
    if (slot.asInt->Load() == iv) return false;
    slot.asInt->Store(iv);
    return true;
  }
  if (slot.asDouble) {
    // An exact comparison is enough, because stored values are the output of the same MirrorOf
    // conversion.
    if (slot.asDouble->Load() == v) return false;
    slot.asDouble->Store(v);
    return true;
  }
  return false;
}

double ReadMirror(const ParamMirrors& m, int paramIdx) {
  // Only read through the slot: the cast lends the writer's lookup to the reader.
  const MirrorSlot slot = SlotOf(const_cast<ParamMirrors&>(m), paramIdx);
  // Int mirrors come back widened to double.
  if (slot.asInt) return slot.asInt->Load();
  if (slot.asDouble) return slot.asDouble->Load();
  return 0.0;
}
