// Compiled into every test program (an interface source of vorn_test_support).
//
// GoogleTest skips every test of a suite whose SetUpTestSuite failed, and reports each as
// "[  SKIPPED ]": only the program's status would say that something failed, and a broken set-up (a
// folder that could not be made, a server that did not start) would look like a test that does not
// apply here. Each such test fails instead, pointing at the set-up's own message.
#include <gtest/gtest.h>

namespace {

class SuiteSetUpFailureFailsItsTests : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (suite && suite->ad_hoc_test_result().Failed())
      ADD_FAILURE() << "the test suite's set-up failed (its message is above)";
  }
};

// GoogleTest makes its singleton on first use, so a listener can join before main runs.
const bool gListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailureFailsItsTests);
  return true;
}();

}  // namespace
