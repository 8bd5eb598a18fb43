#pragma once
// The pre-filter board's Type parameter (PreFilterType, the order of its value texts) and the band
// filter's own type (EqFilterType) differ in order: "Gain" is the tenth text but the last filter
// type. Band Type mirrors hold the EqFilterType; anything that reads them back must not take them
// for the parameter's value.

#include <cstdint>

#include "dsp/filters/EqBandFilter.h"

enum PreFilterType : int32_t {
  kPreAPeak = 0,
  kPreALowCut = 1,
  kPreAHighCut = 2,
  kPreALowShelf = 3,
  kPreAHighShelf = 4,
  kPreATiltShelf = 5,
  kPreAFlatTilt = 6,
  kPreABandPass = 7,
  kPreANotch = 8,
  kPreGain = 9,
  kPreDPeak = 10,
  kPreDLowCut = 11,
  kPreDHighCut = 12,
  kPreDLowShelf = 13,
  kPreDHighShelf = 14,
  kPreDTiltShelf = 15,
  kPreDBandPass = 16,
};
constexpr int kPreFilterTypeCount = 17;

// EqFilterType of each PreFilterType 1 .. 16 (0 maps to A-Peak).
constexpr int32_t kPreFilterTypeTable[16] = {
    vorn::dsp::kEqALowCut,    vorn::dsp::kEqAHighCut,   vorn::dsp::kEqALowShelf,   vorn::dsp::kEqAHighShelf,
    vorn::dsp::kEqATiltShelf, vorn::dsp::kEqAFlatTilt,  vorn::dsp::kEqABandPass,   vorn::dsp::kEqANotch,
    vorn::dsp::kEqGain,       vorn::dsp::kEqDPeak,      vorn::dsp::kEqDLowCut,     vorn::dsp::kEqDHighCut,
    vorn::dsp::kEqDLowShelf,  vorn::dsp::kEqDHighShelf, vorn::dsp::kEqDTiltShelf,  vorn::dsp::kEqDBandPass,
};

// 0 and every value outside 1 .. 16 give A-Peak, so a value from a file can never index past the table.
constexpr vorn::dsp::EqFilterType MapPreFilterType(int preFilterType) {
  return (preFilterType >= 1 && preFilterType <= 16)
             ? static_cast<vorn::dsp::EqFilterType>(kPreFilterTypeTable[preFilterType - 1])
             : vorn::dsp::kEqAPeak;
}

// The inverse, for code that must show or store the parameter value of a band whose filter type it
// knows: the PreFilterType that maps onto t (A-Peak for a value outside the filter types).
constexpr int UnmapPreFilterType(int eqFilterType) {
  for (int v = 1; v <= 16; ++v)
    if (kPreFilterTypeTable[v - 1] == eqFilterType) return v;
  return kPreAPeak;
}
