#pragma once
// Engine-internal: the one complex FFT kernel behind the engine's three transforms, its process-wide
// tables, and the real-input split shared by the two real FFTs. Not for use outside dsp/.
//
// Data are interleaved complex doubles in a double array (2 doubles per complex value).

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp/common/Numbers.h"

namespace vorn::dsp::fftcore {

constexpr int kMaxKernelLog2 = 19;   // kernel sizes 1 .. 2^19
constexpr int kMaxNaturalLog2 = 16;  // natural-order reordering tables up to 2^16 values
constexpr int kPermutationTableLength = 1048560;

// An allocator that leaves new elements uninitialised: the tables reserve room for every size at
// once, and only the pages of the sizes built are ever touched (and so resident).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using TableVector = std::vector<T, UninitialisedAllocator<T>>;

// Every array holds room for the largest size; the entries of a size are filled the first time a
// caller asks for that size (GetTables), and never change afterwards.
struct Tables {
  // Twiddles of kernel size s = 2^b (b = 3 .. kMaxKernelLog2): e^(+2 pi i k / s) for k = 0 .. s/4 - 1,
  // interleaved, starting at twiddles[2 * twiddleOffset[b]].
  TableVector<double> twiddles;
  int twiddleOffset[kMaxKernelLog2 + 1] = {};
  // Segment n (16 .. 2^19) starts at n - 16; entry k is the position of bin k.
  TableVector<std::int32_t> permutation;
  // Cycles that take the kernel's order to natural order for sizes 2^b, b = 1 .. kMaxNaturalLog2:
  // each cycle is its length L followed by c0 .. c(L-1), with c(j+1) = position of bin c(j); the list
  // of size 2^b starts at cycleOffset[b] and ends at cycleOffset[b + 1].
  TableVector<std::int32_t> cycles;
  // The same cycles, each reversed: natural order to kernel order.
  TableVector<std::int32_t> reversedCycles;
  int cycleOffset[kMaxNaturalLog2 + 2] = {};

  // The processor runs the AVX2/FMA kernel.
  bool avx2 = false;

  const double* TwiddlesOf(int log2Size) const { return twiddles.data() + 2 * twiddleOffset[log2Size]; }
};

// The tables with every size up to 2^log2Size built (sizes past the largest count as the largest).
// Each size is built once, on the first request that needs it, thread-safely (a second caller waits
// for it); built sizes are read-only, so transforms may read them on any thread while a larger size
// is being built. Building allocates: owners ask for their sizes at set-up, so that a transform never
// builds anything. Never freed before the process ends.
const Tables& GetTables(int log2Size);
// Every size.
const Tables& GetTables();
// The largest size built so far, as log2 (0: none yet).
int BuiltTableLog2();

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
