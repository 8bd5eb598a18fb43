#pragma once
// Engine-internal: the one complex FFT kernel behind the engine's three transforms, its process-wide
// tables, and the real-input split shared by the two real FFTs. Not for use outside dsp/.
//
// Data are interleaved complex doubles in a double array (2 doubles per complex value).

#include <cstdint>
#include <vector>

#include "dsp/common/Numbers.h"

namespace vorn::dsp::fftcore {

constexpr int kMaxKernelLog2 = 19;   // kernel sizes 1 .. 2^19
constexpr int kMaxNaturalLog2 = 16;  // natural-order reordering tables up to 2^16 values
constexpr int kPermutationTableLength = 1048560;

struct Tables {
  // Twiddles of kernel size s = 2^b (b = 3 .. kMaxKernelLog2): e^(+2 pi i k / s) for k = 0 .. s/4 - 1,
  // interleaved, starting at twiddles[2 * twiddleOffset[b]].
  std::vector<double> twiddles;
  int twiddleOffset[kMaxKernelLog2 + 1] = {};
  // Segment n (16 .. 2^19) starts at n - 16; entry k is the position of bin k.
  std::vector<std::int32_t> permutation;
  // Cycles that take the kernel's order to natural order for sizes 2^b, b = 1 .. kMaxNaturalLog2:
  // each cycle is its length L followed by c0 .. c(L-1), with c(j+1) = position of bin c(j); the list
  // of size 2^b starts at cycleOffset[b] and ends at cycleOffset[b + 1].
  std::vector<std::int32_t> cycles;
  // The same cycles, each reversed: natural order to kernel order.
  std::vector<std::int32_t> reversedCycles;
  int cycleOffset[kMaxNaturalLog2 + 2] = {};

  // The processor runs the AVX2/FMA kernel.
  bool avx2 = false;

  const double* TwiddlesOf(int log2Size) const { return twiddles.data() + 2 * twiddleOffset[log2Size]; }
};

// Built on first use, thread-safely; never freed.
const Tables& GetTables();

using vorn::dsp::IsPowerOfTwo;  // dsp/common/Numbers.h
int Log2(int n);  // n a power of two

// The kernel (sizes 1 .. 2^19): forward e^-, output in the permuted order; inverse e^+, permuted
// input, natural output. Both unscaled.
void KernelForward(const Tables& t, double* a, int n);
void KernelInverse(const Tables& t, double* a, int n);

// The two builds of the kernel, on a[0 .. 2^lg - 1]; the dispatching functions above pick one.
namespace generic {
void Forward(const Tables& t, double* a, int lg);
void Inverse(const Tables& t, double* a, int lg);
}  // namespace generic
namespace avx2 {
bool Available();
void KernelForward(const Tables& t, double* a, int lg);
void KernelInverse(const Tables& t, double* a, int lg);
// The real split for k = 2 .. m/2 - 1 (m = n/2 complex values, m >= 8), twiddles split[2k]. The inverse
// forms its half sums with the factor given: 1/2 leaves the inverse unscaled.
void SplitForward(double* a, int m, const double* split);
void SplitInverse(double* a, int m, const double* split, double factor);
}  // namespace avx2

// sum_t a[t] e^(sign 2 pi i k t / n) in natural order for every power-of-two n, unscaled.
void NaturalFft(const Tables& t, double* a, int n, int sign);

// Real-input transforms of n reals (n >= 4) in the packed layout: a[0] = DC, a[1] = Nyquist,
// a[2k], a[2k+1] = Re, Im of sum_j x_j e^(+2 pi i j k / n). The inverse returns scale (n/2) x.
// split holds (cos, sin)(2 pi k / (n * stride)) at split[2 k stride] for k < n/4.
void RealForwardPacked(const Tables& t, double* a, int n, const double* split, int stride);
void RealInversePacked(const Tables& t, double* a, int n, const double* split, int stride, double scale);

}  // namespace vorn::dsp::fftcore
