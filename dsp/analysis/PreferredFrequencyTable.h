#pragma once
// The 400 rounded preferred numbers of the R80 series from 1 Hz to 97.5 kHz (80 per decade), from
// which the analysers take their band lists, and the band lists themselves.

namespace vorn::dsp {

constexpr int kPreferredFrequencyCount = 400;
constexpr int kPreferredFrequenciesBelow10Hz = 80;
// Band lists cover 10 Hz to 22050 Hz; the longest (every entry) has this many bands.
constexpr int kMaxPreferredBands = 268;

extern const double PreferredFrequencyTable[kPreferredFrequencyCount];

// BandResolution: 3 every entry (R80), 2 every second (R40), 1 every fourth (R20), 0 every eighth
// (R10); any other value every entry.
int PreferredBandStep(int bandResolution);

// Number of table entries at indices 0, step, 2 step ... that lie within 10 Hz to 22050 Hz:
// 268, 134, 67 or 34.
int CountPreferredBands(int bandResolution);

// Writes those entries in ascending order, the last one replaced by 22050 Hz; returns the count.
// out must hold CountPreferredBands(bandResolution) values.
int GetPreferredBands(int bandResolution, double* out);

}  // namespace vorn::dsp
