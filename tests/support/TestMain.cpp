// Compiled into every test program (an interface source of vorn_test_support), in place of
// GoogleTest's own main: the same run, and exit status 77 when every test that ran was skipped and
// none failed. CTest reads that status as "skipped" (SKIP_RETURN_CODE 77, as for a run without an X
// server), any other non-zero status as "failed".
//
// So CTest's verdict comes from what the tests did, never from what they print (the pattern that
// CMake's listing of the cases gives each, "[  SKIPPED ]" anywhere in its output, is taken out: see
// tests/CMakeLists.txt). A test that shows what a test program of its own printed can fail.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  const bool onlySkipped = run.skipped_test_count() > 0 && run.successful_test_count() == 0;
  return status == 0 && onlySkipped ? 77 : status;
}
