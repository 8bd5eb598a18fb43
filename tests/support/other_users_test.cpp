// Run as root, the permission tests switch to other users, who must reach the folders those tests
// make: the rule that decides whether they can, the folder it picks for them where $TMPDIR is out of
// their reach, and a check that could not be made failing rather than answering.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/OtherUsers.h"
#include "support/ScopedEnvironment.h"

namespace {

using vorn::test::kOtherGroup;
using vorn::test::kOtherUser;
using vorn::test::kThirdUser;

// Both users the permission tests switch to.
struct User {
  uid_t uid;
  gid_t gid;
};
constexpr User kUsers[] = {{kOtherUser, kOtherGroup}, {kThirdUser, kThirdUser}};

// The folders of one layout: `outer` with mode outerMode, and `inner` in it with mode innerMode.
struct Layout {
  const char* what;
  mode_t outerMode, innerMode;
  bool othersEnterInner;
};
// pam_tmpdir's /tmp/user and /tmp/user/UID are exactly the first row.
constexpr Layout kLayouts[] = {
    {"pam_tmpdir's per-user folder (700 in 711)", 0711, 0700, false},
    {"a closed folder above (755 in 700)", 0700, 0755, false},
    {"an open folder, as /tmp (1777 in 755)", 0755, 01777, true},
    {"a folder others may search, not list (711 in 755)", 0755, 0711, true},
    {"a folder others may list, not search (744 in 755)", 0755, 0744, false},
};

class OtherUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "only root switches to other users (this runs as uid " << ::geteuid() << ")";
    vorn::test::OthersCannotEnter cannot;
    base_ = vorn::test::MakeFolderOthersCanEnter("vorn_enter", &cannot);
    ASSERT_FALSE(base_.empty());
    VORN_NEEDS_OTHER_USERS(cannot);
    ASSERT_EQ(::chmod(base_.c_str(), 0711), 0);  // as the permission tests open theirs
  }
  void TearDown() override {
    if (!base_.empty()) {
      EXPECT_EQ(vorn::test::RunShell("rm -rf '" + base_ + "'"), 0);
    }
  }

  // Makes the layout's folders in the base folder (fresh names per layout); returns `inner`.
  std::string Make(const Layout& layout, int row) {
    const std::string outer = base_ + "/outer" + std::to_string(row), inner = outer + "/inner";
    EXPECT_EQ(::mkdir(outer.c_str(), 0700), 0);
    EXPECT_EQ(::mkdir(inner.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(inner.c_str(), layout.innerMode), 0);  // chmod: the umask stays out of it
    EXPECT_EQ(::chmod(outer.c_str(), layout.outerMode), 0);
    return inner;
  }

  std::string base_;
};

// Entering a folder takes search permission on it and on every folder above; reading it (listing)
// is neither needed nor enough.
TEST_F(OtherUsers, EnteringTakesSearchPermissionOnTheFolderAndEveryFolderAbove) {
  int row = 0;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.what);
    const std::string inner = Make(layout, row++);
    for (const User& user : kUsers) {
      SCOPED_TRACE("uid " + std::to_string(user.uid));
      EXPECT_EQ(vorn::test::CanEnter(inner, user.uid, user.gid), layout.othersEnterInner);
    }
  }
}

// With $TMPDIR as each layout's inner folder, the folder made for the permission tests lies in
// $TMPDIR where the other users can enter it and elsewhere where they cannot, and either way they
// reach a file in it.
TEST_F(OtherUsers, TheirFolderLiesWhereTheyReachWhatItHolds) {
  int row = 0;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.what);
    const std::string inner = Make(layout, row++);
    std::string folder;
    vorn::test::OthersCannotEnter cannot;
    {
      vorn::test::ScopedEnvironment tmpdir("TMPDIR", inner);
      folder = vorn::test::MakeFolderOthersCanEnter("vorn_theirs", &cannot);
    }
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(cannot.why, "");
    EXPECT_EQ(cannot.failure, "");
    EXPECT_EQ(folder.rfind(inner + "/", 0) == 0, layout.othersEnterInner) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    const std::string file = folder + "/program";
    ASSERT_EQ(vorn::test::RunShell("touch '" + file + "'"), 0);
    const char* path = file.c_str();
    for (const User& user : kUsers) {
      SCOPED_TRACE("uid " + std::to_string(user.uid));
      struct stat st;
      EXPECT_TRUE(vorn::test::TrueAsUser(user.uid, user.gid, [path, &st] { return ::stat(path, &st) == 0; }));
    }
    EXPECT_EQ(vorn::test::RunShell("rm -rf '" + folder + "'"), 0);
  }
}

// A check that could not be made is no answer: a child that dies, or one that cannot become the user
// (asked here by a process that is no longer root), is a failure, said in *failure where one is given
// and else failing the running test, never a plain "no" that a test would take for a reason to skip.
// Not in the fixture above, whose set-up may skip: this test must run wherever root runs the tests.
TEST(OtherUsersCheck, ACheckThatCannotBeMadeFailsRatherThanAnswers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root switches to other users (this runs as uid " << ::geteuid() << ")";
  const auto dies = [] { return ::raise(SIGKILL) == 0; };
  std::string failure;
  EXPECT_FALSE(vorn::test::TrueAsUser(kOtherUser, kOtherGroup, dies, &failure));
  EXPECT_EQ(failure, "a check as uid 65534, gid 65534: it ended by signal 9");
  EXPECT_NONFATAL_FAILURE(vorn::test::TrueAsUser(kOtherUser, kOtherGroup, dies), "it ended by signal 9");

  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::string why;
    const bool answered = ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                          !vorn::test::CanEnter("/", kThirdUser, kThirdUser, &why);
    _exit(answered && ::write(said[1], why.data(), why.size()) == static_cast<ssize_t>(why.size()) ? 0 : 1);
  }
  ::close(said[1]);
  std::string why;
  char buf[256];
  for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<size_t>(n));
  ::close(said[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(why, "a check as uid 1001, gid 1001: setgroups: Operation not permitted");
}

// The guard at the start of each permission test: where the check whether the other users can enter
// a folder failed, the test fails; only where they can enter none does it skip; else it goes on. As
// any user: the guard only reads what the check found.
TEST(OtherUsersCheck, TheGuardFailsWhereTheCheckFailedAndSkipsOnlyWhereNoFolderCanBeHad) {
  using Type = ::testing::TestPartResult::Type;
  const std::string kRefused = "a check as uid 1001, gid 1001: setresgid: Operation not permitted";
  const struct {
    const char* what;
    vorn::test::OthersCannotEnter cannot;
    bool reported;  // one result, of this type and with this text
    Type type;
    const char* text;
  } rows[] = {
      {"the check failed", {"", kRefused}, true, Type::kFatalFailure, "setresgid"},
      {"no folder they can enter", {"they can enter none", ""}, true, Type::kSkip, "they can enter none"},
      {"both", {"they can enter none", kRefused}, true, Type::kFatalFailure, "setresgid"},
      {"they can enter one", {"", ""}, false, Type::kSuccess, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ::testing::TestPartResultArray results;
    bool wentOn = false;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      [&] {
        VORN_NEEDS_OTHER_USERS(row.cannot);
        wentOn = true;
      }();
    }
    EXPECT_EQ(wentOn, !row.reported);
    ASSERT_EQ(results.size(), row.reported ? 1 : 0);
    if (row.reported) {
      EXPECT_EQ(results.GetTestPartResult(0).type(), row.type);
      EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(row.text), std::string::npos)
          << results.GetTestPartResult(0).message();
    }
  }
}

}  // namespace
