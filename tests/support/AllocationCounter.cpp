/*
 * Counts heap allocations per thread by routing every replaced global operator new through
 * CountedAlloc. A ScopedAllocationCounter turns the thread-local flag on, remembers the running
 * total and restores the earlier flag when destroyed, so an inner guard leaves an outer one still
 * counting.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;

void* CountedAlloc(std::size_t size, std::size_t align) {
  // Counted before the allocation, so a request that fails is counted too.
  if (tCounting) ++tAllocations;
  // Zero is raised to one, so malloc is never asked for zero bytes.
  if (size == 0) size = 1;
  void* p = nullptr;
  // Plain new passes align 0, which takes the malloc path.
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    // aligned_alloc needs a size that is a multiple of the alignment; size 10 with align 64
    // becomes 64.
    const std::size_t rounded = (size + align - 1) / align * align;
    p = std::aligned_alloc(align, rounded);
  }
  return p;
}
}  // namespace

namespace vorn::test {

ScopedAllocationCounter::ScopedAllocationCounter()
    : start_(tAllocations), outerWasActive_(tCounting) {
  tCounting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { tCounting = outerWasActive_; }

// The total is never reset, so this difference covers only the guard's lifetime.
std::size_t ScopedAllocationCounter::Count() const { return tAllocations - start_; }

}  // namespace vorn::test

// Replacements of the global allocation functions for every test program that links this library.
void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedAlloc(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  if (void* p = CountedAlloc(size, static_cast<std::size_t>(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) {
  if (void* p = CountedAlloc(size, static_cast<std::size_t>(a))) return p;
  throw std::bad_alloc();
}
// free releases memory from both malloc and aligned_alloc, so one body serves every form.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
