#pragma once
// std::vector storage on 64-byte boundaries (a cache line, and a whole AVX register twice over).
// The vector kernels run measurably faster on buffers whose 32-byte loads never split a line.

#include <cstddef>
#include <new>
#include <vector>

namespace vorn::dsp {

template <typename T, std::size_t kAlignment = 64>
struct AlignedAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = AlignedAllocator<U, kAlignment>;
  };

  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U, kAlignment>&) noexcept {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kAlignment)));
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(kAlignment)); }

  template <typename U>
  bool operator==(const AlignedAllocator<U, kAlignment>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const AlignedAllocator<U, kAlignment>&) const noexcept {
    return false;
  }
};

using AlignedDoubles = std::vector<double, AlignedAllocator<double>>;

}  // namespace vorn::dsp
