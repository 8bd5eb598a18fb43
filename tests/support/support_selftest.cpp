#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/AllocationCounter.h"

namespace {

// The allocation guard is what every "nothing allocates while processing" test rests on, so it
// must see a hidden allocation and must not see one made outside its scope.
TEST(AllocationCounter, SeesAllocationsOnlyInsideItsScope) {
  std::vector<double> before(16);
  vorn::test::ScopedAllocationCounter guard;
  EXPECT_EQ(guard.Count(), 0u);
  before[0] = 1.0;
  auto p = std::make_unique<int>(3);
  std::vector<int> v;
  v.reserve(100);
  EXPECT_EQ(guard.Count(), 2u);
}

TEST(AllocationCounter, NestedGuardsCountIndependently) {
  vorn::test::ScopedAllocationCounter outer;
  { auto a = std::make_unique<int>(1); }
  {
    vorn::test::ScopedAllocationCounter inner;
    auto b = std::make_unique<int>(2);
    EXPECT_EQ(inner.Count(), 1u);
  }
  EXPECT_EQ(outer.Count(), 2u);
}

}  // namespace
