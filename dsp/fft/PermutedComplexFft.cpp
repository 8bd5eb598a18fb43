#include "dsp/fft/PermutedComplexFft.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/fft/FftCore.h"

namespace vorn::dsp {

void InitPermutedFftTables(int largestSize) {
  if (largestSize < 2) return;
  fftcore::GetTables(fftcore::Log2(std::min(largestSize, kPermutedFftMaxSize)));
}

void PermutedComplexFft(std::complex<double>* data, int n, FftDirection direction) {
  if (!data || n < 2 || n > kPermutedFftMaxSize || !fftcore::IsPowerOfTwo(n)) return;
  const int lg = fftcore::Log2(n);
  const fftcore::Tables& t = fftcore::GetTables(lg);
  double* a = reinterpret_cast<double*>(data);
  if (direction == FftDirection::kInverse) {
    fftcore::KernelInverse(t, a, n);
  } else {
    fftcore::KernelForward(t, a, n);
  }
}

int FftPermutedIndex(int n, int k) {
  if (n < 1 || n > kPermutedFftMaxSize || !fftcore::IsPowerOfTwo(n) || k < 0 || k >= n) return -1;
  if (n < 16) {
    for (int p = 0; p < n; ++p) {
      if (static_cast<int>((n - FftPermutationOrder(p, n)) % n) == k) return p;
    }
    return -1;
  }
  return fftcore::GetTables(fftcore::Log2(n)).permutation[n - 16 + k];
}

unsigned FftPermutationOrder(unsigned i, unsigned n) {
  if (n < 3) return i;
  if (i < n / 2) return 2 * FftPermutationOrder(i, n / 2);
  const unsigned j = i - n / 2, c = n / 4;
  if (j < c) return 4 * FftPermutationOrder(j, c) + 1;
  return (4 * FftPermutationOrder(j - c, c) - 1) & (n - 1);
}

void MakeFftTwiddles(int count, std::complex<double>* out, bool full) {
  double step = (M_PI / 4) / (count + 1);
  if (full) step *= 2;
  for (int m = 0; m < count; ++m) out[m] = {std::cos((m + 1) * step), std::sin((m + 1) * step)};
}

void MakeFftPermutation(std::int32_t* table, int offset, int n) {
  // The orders of size n, built up from the sizes n/2 and n/4 instead of one recursion per entry:
  // the same rule as FftPermutationOrder, at a fraction of the cost for the large sizes.
  // The orders of sizes s/2 and s/4 while building size s. Three buffers of the final size, swapped
  // round: one allocation each rather than a fresh one per size, whose pages the system would map,
  // clear and unmap again for every size of a large table.
  const std::size_t room = static_cast<std::size_t>(std::max(n, 1));
  std::vector<std::uint32_t> order(room, 0), below(room, 0), next(room, 0);
  for (unsigned size = 2; size <= static_cast<unsigned>(n); size *= 2) {
    for (unsigned i = 0; i < size; ++i) {
      if (size < 3) {
        next[i] = i;
      } else if (i < size / 2) {
        next[i] = 2 * order[i];
      } else {
        const unsigned j = i - size / 2, c = size / 4;
        next[i] = j < c ? 4 * below[j] + 1 : (4 * below[j - c] - 1) & (size - 1);
      }
    }
    below.swap(order);
    order.swap(next);
  }
  table[offset] = 0;
  for (int i = 1; i < n; ++i) table[offset + n - static_cast<int>(order[i])] = i;
}

}  // namespace vorn::dsp
