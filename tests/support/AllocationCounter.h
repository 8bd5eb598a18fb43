#pragma once
// Test-only proof that code does not allocate: the test programs replace the global operator new,
// and while a ScopedAllocationCounter is alive on a thread, every allocation that thread makes is
// counted. Wrap processing, automation or preset recall in one and expect Count() == 0.
//
//   vorn::test::ScopedAllocationCounter guard;
//   plug.ProcessBlock(...);
//   EXPECT_EQ(guard.Count(), 0u);

#include <cstddef>

namespace vorn::test {

class ScopedAllocationCounter {
public:
  ScopedAllocationCounter();
  ~ScopedAllocationCounter();
  ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
  ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

  // Allocations made on this thread since construction.
  std::size_t Count() const;

private:
  std::size_t start_;
  bool outerWasActive_;
};

}  // namespace vorn::test
