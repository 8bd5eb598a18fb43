#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/AllocationCounter.h"

namespace {

// Allocations the optimiser may not remove: the pointer escapes through a volatile.
void* volatile gSink = nullptr;
void AllocateOnce(int v) {
  auto p = std::make_unique<int>(v);
  gSink = p.get();
}

// The allocation guard is what every "nothing allocates while processing" test rests on, so it
// must see a hidden allocation and must not see one made outside its scope.
TEST(AllocationCounter, SeesAllocationsOnlyInsideItsScope) {
  std::vector<double> before(16);
  vorn::test::ScopedAllocationCounter guard;
  EXPECT_EQ(guard.Count(), 0u);
  before[0] = 1.0;
  AllocateOnce(3);
  std::vector<int> v;
  v.reserve(100);
  gSink = v.data();
  EXPECT_EQ(guard.Count(), 2u);
}

TEST(AllocationCounter, NestedGuardsCountIndependently) {
  vorn::test::ScopedAllocationCounter outer;
  AllocateOnce(1);
  {
    vorn::test::ScopedAllocationCounter inner;
    AllocateOnce(2);
    EXPECT_EQ(inner.Count(), 1u);
  }
  EXPECT_EQ(outer.Count(), 2u);
}

}  // namespace
