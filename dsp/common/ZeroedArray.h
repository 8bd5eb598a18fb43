#pragma once
// A fixed array of doubles that starts as zeros without writing them. The memory comes from calloc,
// which hands out pages fresh from the system already cleared: entries an owner never touches cost
// neither the time to clear them nor resident memory. For buffers sized for the largest case (a
// delay line's capacity, spectra of the highest resolution) of which the usual set-up uses a part.
// Only the entries an owner clears or writes itself may be touched from a real-time thread: the
// first touch of a page faults it in.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace vorn::dsp {

struct FreeDeleter {
  void operator()(double* p) const noexcept { std::free(p); }
};

using ZeroedArray = std::unique_ptr<double[], FreeDeleter>;

// count zeros (at least one entry, so that data is never null). Throws std::bad_alloc as new would.
inline ZeroedArray MakeZeroedArray(std::size_t count) {
  void* p = std::calloc(count > 0 ? count : 1, sizeof(double));
  if (!p) throw std::bad_alloc();
  return ZeroedArray(static_cast<double*>(p));
}

// The array resized to count entries (at least one), keeping the first values up to the smaller of
// the two sizes; entries past the old size are unspecified. A large block grows or shrinks where it
// is when the system allows (its pages are remapped, not copied), so the pages already in use are
// neither copied nor faulted in again. On failure the array is unchanged and std::bad_alloc thrown.
inline void ResizeArray(ZeroedArray& a, std::size_t count) {
  void* p = std::realloc(a.get(), (count > 0 ? count : 1) * sizeof(double));
  if (!p) throw std::bad_alloc();
  a.release();
  a.reset(static_cast<double*>(p));
}

}  // namespace vorn::dsp
