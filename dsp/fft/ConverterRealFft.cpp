#include "dsp/fft/ConverterRealFft.h"

#include <cmath>

#include "dsp/fft/FftCore.h"

namespace vorn::dsp {
namespace {

// The plan's table: (cos, sin)(2 pi k / N) for k = 0 .. N/4 - 1, where N = 4 * work[0] is the size the
// table was built for. A table built for N serves every n <= N with the stride N / n.
void BuildTable(int n, int* work, double* table) {
  const int quarter = n / 4;
  const double step = 2.0 * M_PI / n;
  for (int k = 0; k < quarter; ++k) {
    table[2 * k] = std::cos(step * k);
    table[2 * k + 1] = std::sin(step * k);
  }
  // Exact values where the library functions round: the octant point.
  if (n >= 8) table[2 * (n / 8)] = table[2 * (n / 8) + 1] = std::sqrt(0.5);
  work[0] = quarter;
  work[1] = quarter;
}

}  // namespace

int ConverterFftWorkLength(int n) {
  int r = 0;
  while (static_cast<long long>(r) * r < n / 2) ++r;
  return 2 + r;
}

void ConverterRealFft(int n, FftDirection direction, double* data, int* work, double* table) {
  if (n < 4 || !fftcore::IsPowerOfTwo(n) || !data || !work || !table) return;
  if (4 * work[0] < n || 4 * work[1] < n) BuildTable(n, work, table);
  const int stride = (4 * work[0]) / n;
  const fftcore::Tables& tables = fftcore::GetTables(fftcore::Log2(n));
  if (direction == FftDirection::kForward) {
    fftcore::RealForwardPacked(tables, data, n, table, stride);
  } else {
    fftcore::RealInversePacked(tables, data, n, table, stride, 1.0);
  }
}

}  // namespace vorn::dsp
