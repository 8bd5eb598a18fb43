#include "dsp/fft/AnalysisFft.h"

#include "dsp/fft/FftCore.h"

namespace vorn::dsp {

void AnalysisComplexFft(double* data, int n, FftDirection direction) {
  if (!data || !fftcore::IsPowerOfTwo(n)) return;
  const bool inverse = direction == FftDirection::kInverse;
  fftcore::NaturalFft(fftcore::GetTables(fftcore::Log2(n)), data, n, inverse ? -1 : 1);
  if (inverse) {
    const double scale = 1.0 / n;
    for (int i = 0; i < 2 * n; ++i) data[i] *= scale;
  }
}

void AnalysisRealFft(double* data, int n, FftDirection direction) {
  if (!data || n < 4 || !fftcore::IsPowerOfTwo(n)) return;
  const int lg = fftcore::Log2(n);
  const fftcore::Tables& t = fftcore::GetTables(lg);
  // The level-n twiddles of the kernel are exactly the split's (cos, sin)(2 pi k / n), k < n/4.
  const double* split = lg >= 3 && lg <= fftcore::kMaxKernelLog2 ? t.TwiddlesOf(lg) : nullptr;
  if (direction == FftDirection::kForward) {
    fftcore::RealForwardPacked(t, data, n, split, 1);
    data[n] = data[1];
    data[1] = 0.0;
    data[n + 1] = 0.0;
  } else {
    data[1] = data[n];
    fftcore::RealInversePacked(t, data, n, split, 1, 2.0 / n);  // 2/n: a power of two, exact
    data[n] = 0.0;
    data[n + 1] = 0.0;
  }
}

}  // namespace vorn::dsp
