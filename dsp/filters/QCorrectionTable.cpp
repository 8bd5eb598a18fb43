/*
 * Computes correction rows on demand. Hermite slopes through the anchors are built once in a
 * function-local static. Interpolate finds the anchor interval holding a frequency and evaluates
 * the cubic there. QCorrectionTableRow clamps a row, turns it into row + 10 Hz and rounds the
 * result to three decimals, while QCorrectionTableIndex goes from a frequency at any rate back to
 * a row.
 */
#include "dsp/filters/QCorrectionTable.h"

#include <cmath>

namespace vorn::dsp {

const QCorrectionAnchor kQCorrectionAnchors[15] = {
    {10.0, 0.951},    {500.0, 0.951},   {1000.0, 0.953},  {2000.0, 0.959},  {5000.0, 0.984},
    {8000.0, 1.023},  {10000.0, 1.056}, {12000.0, 1.099}, {14000.0, 1.156}, {16000.0, 1.234},
    {18000.0, 1.351}, {20000.0, 1.539}, {21000.0, 1.679}, {22000.0, 1.874}, {22050.0, 1.886}};

namespace {

constexpr int kAnchors = 15;

double Sign(double v) { return (v > 0.0) - (v < 0.0); }

// End slope from the three end points, limited so the end interval stays monotone.
double EdgeSlope(double h0, double h1, double d0, double d1) {
  const double m = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
  // A slope pointing against the first secant is zeroed. When the secants change sign, a slope
  // steeper than three secants is capped at 3*d0.
  if (Sign(m) != Sign(d0)) return 0.0;
  if (Sign(d0) != Sign(d1) && std::fabs(m) > 3.0 * std::fabs(d0)) return 3.0 * d0;
  return m;
}

struct Slopes {
  double m[kAnchors];
  Slopes() {
    double h[kAnchors - 1], d[kAnchors - 1];
    for (int k = 0; k < kAnchors - 1; ++k) {
      h[k] = kQCorrectionAnchors[k + 1].frequencyHz - kQCorrectionAnchors[k].frequencyHz;
      d[k] = (kQCorrectionAnchors[k + 1].factor - kQCorrectionAnchors[k].factor) / h[k];
    }
    for (int k = 1; k < kAnchors - 1; ++k) {
      // A flat secant or a sign change gives a zero slope. Anchors 10 and 500 Hz share 0.951, so
      // d[0] = 0 and m[1] = 0; m[0] also comes out 0, leaving the first interval flat.
      if (d[k - 1] == 0.0 || d[k] == 0.0 || Sign(d[k - 1]) != Sign(d[k])) {
        m[k] = 0.0;
      } else {  // weighted harmonic mean of the neighbouring secants
        const double w1 = 2.0 * h[k] + h[k - 1];
        const double w2 = h[k] + 2.0 * h[k - 1];
        m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
      }
    }
    m[0] = EdgeSlope(h[0], h[1], d[0], d[1]);
    // The arguments are reversed so the last interval plays the role of the first.
    m[kAnchors - 1] = EdgeSlope(h[kAnchors - 2], h[kAnchors - 3], d[kAnchors - 2], d[kAnchors - 3]);
  }
};

double Interpolate(double f) {
  static const Slopes slopes;  // built once, thread-safely, then read-only
  // The scan stops at kAnchors - 2 so that k + 1 stays inside the table.
  int k = 0;
  while (k < kAnchors - 2 && f > kQCorrectionAnchors[k + 1].frequencyHz) ++k;
  const double x0 = kQCorrectionAnchors[k].frequencyHz, x1 = kQCorrectionAnchors[k + 1].frequencyHz;
  const double y0 = kQCorrectionAnchors[k].factor, y1 = kQCorrectionAnchors[k + 1].factor;
  const double h = x1 - x0;
  const double t = (f - x0) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * slopes.m[k] + (-2 * t3 + 3 * t2) * y1 +
         (t3 - t2) * h * slopes.m[k + 1];
}

}  // namespace

double QCorrectionTableRow(int row) {
  if (row < 0) row = 0;
  if (row > kQCorrectionRows - 1) row = kQCorrectionRows - 1;
  // Row 0 is 10 Hz and gives 0.951; row 22040 is 22050 Hz and gives 1.886.
  return std::round(Interpolate(row + 10.0) * 1000.0) / 1000.0;
}

int QCorrectionTableIndex(double frequency, double sampleRate) {
  // For example, 1000 Hz at 48 kHz gives 918.75 - 10 = 908.75, which is row 908.
  const double v = frequency * 44100.0 / sampleRate - 10.0;
  // The negated test also sends NaN to row 0.
  if (!(v > 0.0)) return 0;
  if (v > kQCorrectionRows - 1) return kQCorrectionRows - 1;
  return static_cast<int>(v);
}

}  // namespace vorn::dsp
