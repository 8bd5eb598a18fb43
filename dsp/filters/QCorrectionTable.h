#pragma once
// The notch's Q correction: a factor (three decimals, non-decreasing from 0.951 to 1.886) by which the
// notch design widens its Q as the notch frequency approaches Nyquist. The table has 22041 rows, row i
// for the frequency i + 10 Hz at 44.1 kHz, and is indexed at other rates by the frequency scaled to
// 44.1 kHz.
//
// Only fifteen rows are known (kQCorrectionAnchors). The rows between them are a monotone cubic
// (PCHIP, Fritsch-Carlson slopes with the usual three-point end conditions) through the anchors in
// linear frequency, rounded to three decimals. PCHIP neither overshoots nor reverses between monotone
// anchors, so the table stays non-decreasing and meets every anchor exactly; the rows are computed on
// demand instead of being stored, since the notch is designed on parameter changes only.
//
// The table takes 936 distinct values, every three-decimal step from 0.951 to 1.886, because no
// two neighbouring rows differ by more than 0.001 (even the steepest stretch, near Nyquist, rises by
// well under a step per row). The original table is said to hold 655 distinct values: it must jump
// by more than one step between neighbouring rows somewhere, and nothing in the anchors tells where.
// Rounding or any other smooth monotone rule through the anchors gives 936 too, so the count is
// not matched.

namespace vorn::dsp {

constexpr int kQCorrectionRows = 22041;

struct QCorrectionAnchor {
  double frequencyHz;  // at 44.1 kHz
  double factor;
};
extern const QCorrectionAnchor kQCorrectionAnchors[15];

// The factor of row i (clamped to 0 .. kQCorrectionRows - 1).
double QCorrectionTableRow(int row);

// The row for frequency f at sample rate fs: trunc(f * 44100 / fs - 10), 0 when not positive, the last
// row above it.
int QCorrectionTableIndex(double frequency, double sampleRate);

}  // namespace vorn::dsp
