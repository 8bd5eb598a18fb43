#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/ChildProcess.h"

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

// A suite whose set-up fails, run below in a program of its own, and only there (it exists only with
// VORN_FAILING_SUITE_SET_UP set).
class FailingSetUp : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_TRUE(false) << "the set-up cannot be made"; }
  void TestBody() override {}
};
const bool gFailingSuiteRegistered = [] {
  if (!std::getenv("VORN_FAILING_SUITE_SET_UP")) return false;
  ::testing::RegisterTest("FailingSetUpSuite", "Test", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> FailingSetUp* { return new FailingSetUp; });
  return true;
}();

// CTest takes a test whose output says "[  SKIPPED ]" for skipped whatever its status: a test whose
// suite could not be set up must say that it failed.
TEST(SuiteSetUp, AFailedSetUpFailsItsTestsRatherThanSkippingThem) {
  int status = -1;
  const std::string out = vorn::test::ShellOutput(
      "VORN_FAILING_SUITE_SET_UP=1 /proc/" + std::to_string(getpid()) +
          "/exe --gtest_filter='FailingSetUpSuite.*' 2>&1",
      &status);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  FAILED  ] FailingSetUpSuite.Test"), std::string::npos) << out;
  EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

}  // namespace
