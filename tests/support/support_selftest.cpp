#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// GoogleTest reports the tests of a suite whose set-up failed as skipped, and a run that only skipped
// passes for CTest: a test whose suite could not be set up must fail.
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

// Tests that pass, fail or skip, each printing the line GoogleTest prints for a skipped test (as a
// test that shows a test program's output does), run below in a program of their own, and only
// there (they exist only with VORN_STATUS_PROBES set).
constexpr const char* kChildsSkip = "[  SKIPPED ] a test of a program this test ran\n";
const bool gStatusProbesRegistered = [] {
  if (!std::getenv("VORN_STATUS_PROBES")) return false;
  struct Probe : ::testing::Test {
    Probe(bool fails, bool skips) : fails_(fails), skips_(skips) {}
    void TestBody() override {
      std::printf("%s", kChildsSkip);
      if (fails_) ADD_FAILURE() << kChildsSkip;
      if (skips_) GTEST_SKIP() << "skipped";
    }
    bool fails_, skips_;
  };
  const struct {
    const char* name;
    bool fails, skips;
  } probes[] = {{"Passes", false, false},
                {"Fails", true, false},
                {"Skips", false, true},
                {"FailsThenSkips", true, true}};
  for (const auto& p : probes)
    ::testing::RegisterTest("StatusProbe", p.name, nullptr, nullptr, __FILE__, __LINE__,
                            [p]() -> ::testing::Test* { return new Probe(p.fails, p.skips); });
  return true;
}();

// CTest reads a test's verdict from its program's exit status only: 77 (skipped) where every test
// that ran was skipped and none failed, 1 (failed) where one failed, 0 otherwise, whatever the tests
// printed.
TEST(TestProgramStatus, SaysSkippedOnlyWhereEveryTestThatRanSkipped) {
  const struct {
    const char* filter;
    int status;
  } rows[] = {
      {"StatusProbe.Passes", 0},
      {"StatusProbe.Fails", 1},
      {"StatusProbe.Skips", 77},
      {"StatusProbe.FailsThenSkips", 1},
      {"StatusProbe.Passes:StatusProbe.Skips", 0},
      {"StatusProbe.Fails:StatusProbe.Skips", 1},
      {"StatusProbe.None", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.filter);
    int status = -1;
    const std::string out = vorn::test::ShellOutput("VORN_STATUS_PROBES=1 /proc/" + std::to_string(getpid()) +
                                                        "/exe --gtest_filter='" + row.filter + "' 2>&1",
                                                    &status);
    EXPECT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), row.status) << out;
  }
}

}  // namespace
