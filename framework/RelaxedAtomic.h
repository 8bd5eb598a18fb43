#pragma once
// Values that one thread writes and others read without a lock, such as parameter mirrors that a
// display reads while it draws, and the records that point readers at them.

#include <atomic>
#include <cstdint>

// A value that one thread writes and others read without a lock. Reads and writes look like those of
// a plain T; no ordering with other memory is implied.
template <class T>
class RelaxedAtomic {
 public:
  constexpr RelaxedAtomic(T v = T()) noexcept : v_(v) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : v_(other.Load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
    Store(other.Load());
    return *this;
  }
  RelaxedAtomic& operator=(T v) noexcept {
    Store(v);
    return *this;
  }
  operator T() const noexcept { return Load(); }
  T Load() const noexcept { return v_.load(std::memory_order_relaxed); }
  void Store(T v) noexcept { v_.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> v_;
};

using MirrorInt = RelaxedAtomic<int32_t>;
using MirrorDouble = RelaxedAtomic<double>;
