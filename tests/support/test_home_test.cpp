// The home every test program runs in: the user's folders (HOME and the XDG ones) are never read
// or written, each test starts with them empty, and the folder goes with the program.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestHome.h"

namespace {

const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool IsEmptyFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) && std::filesystem::is_empty(path, ec);
}

TEST(TestHome, EveryUserFolderLiesInAFreshHomeOfTheProgramsOwn) {
  const std::string home = vorn::test::TestHome();
  ASSERT_EQ(home.rfind(vorn::test::TempRoot() + "/vorn_home_" + std::to_string(getpid()) + "_", 0), 0u) << home;
  EXPECT_EQ(Env("HOME"), home);
  EXPECT_EQ(Env("XDG_DATA_HOME"), home + "/.local/share");
  EXPECT_EQ(Env("XDG_CONFIG_HOME"), home + "/.config");
  EXPECT_EQ(Env("XDG_CACHE_HOME"), home + "/.cache");
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) EXPECT_TRUE(IsEmptyFolder(Env(name))) << name;
  struct stat st;
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // nobody else's to read
  if (const passwd* user = getpwuid(getuid())) {
    EXPECT_NE(home, user->pw_dir);
  }
}

// Two steps, run in this order by the case below in a program of their own, and only there (they
// exist only with VORN_TEST_HOME_STEPS set). The first leaves files everywhere and points the
// variables elsewhere, as a careless test may; the second must find none of it.
class LeavesFilesBehind : public ::testing::Test {
  void TestBody() override {
    for (const char* name : kVariables) std::ofstream(Env(name) + "/left.txt") << "left";
    std::printf("home %s\n", vorn::test::TestHome().c_str());
    for (const char* name : kVariables) setenv(name, "/tmp", 1);
  }
};
class FindsTheHomeEmpty : public ::testing::Test {
  void TestBody() override {
    const std::string home = vorn::test::TestHome();
    EXPECT_EQ(Env("HOME"), home);
    EXPECT_EQ(Env("XDG_DATA_HOME"), home + "/.local/share");
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), home + "/.config");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
      EXPECT_FALSE(std::filesystem::exists(Env(name) + "/left.txt")) << name;
  }
};
const bool gStepsRegistered = [] {
  if (!std::getenv("VORN_TEST_HOME_STEPS")) return false;
  ::testing::RegisterTest("TestHomeSteps", "LeavesFilesBehind", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new LeavesFilesBehind; });
  ::testing::RegisterTest("TestHomeSteps", "FindsTheHomeEmpty", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new FindsTheHomeEmpty; });
  return true;
}();

// The child runs with TMPDIR naming a folder of its own (the test command's folder of the run, say):
// its home is made there, not in /tmp.
TEST(TestHome, EachTestStartsWithAnEmptyHomeAndTheProgramTakesItAway) {
  vorn::test::TempDir tmp("vorn_tmpdir");
  ASSERT_FALSE(tmp.Path().empty());
  int status = -1;
  const std::string out = vorn::test::ShellOutput(
      "TMPDIR='" + tmp.Path() + "' VORN_TEST_HOME_STEPS=1 /proc/" + std::to_string(getpid()) +
          "/exe --gtest_filter='TestHomeSteps.*' 2>&1",
      &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
  const size_t at = out.find("home ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string childHome = out.substr(at + 5, out.find('\n', at) - at - 5);
  EXPECT_NE(childHome, vorn::test::TestHome());
  EXPECT_EQ(childHome.rfind(tmp.Path() + "vorn_home_", 0), 0u) << childHome;
  EXPECT_FALSE(std::filesystem::exists(childHome)) << childHome;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path())) << "left in TMPDIR";
}

TEST(TestHome, AForkedChildThatEndsNormallyLeavesItsParentsHome) {
  const pid_t child = fork();
  if (child == 0) std::exit(0);  // runs the program's exit handlers, as a child that returns does
  ASSERT_GT(child, 0);
  ASSERT_TRUE(vorn::test::WaitForChild(child, 20000));
  EXPECT_TRUE(std::filesystem::is_directory(vorn::test::TestHome()));
}

}  // namespace
