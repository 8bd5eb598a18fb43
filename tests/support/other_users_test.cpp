// Run as root, the permission tests switch to other users, who must reach the folders those tests
// make: the rule that decides whether they can, and the folder it picks for them where $TMPDIR is
// out of their reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (::geteuid() != 0) GTEST_SKIP() << "only root switches to other users (this runs as uid " << ::geteuid() << ")";
    std::string whyNot;
    base_ = vorn::test::MakeFolderOthersCanEnter("vorn_enter", &whyNot);
    ASSERT_FALSE(base_.empty());
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    ASSERT_EQ(::chmod(base_.c_str(), 0711), 0);  // as the permission tests open theirs
  }
  void TearDown() override {
    if (!base_.empty()) EXPECT_EQ(vorn::test::RunShell("rm -rf '" + base_ + "'"), 0);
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
    std::string folder, whyNot;
    {
      vorn::test::ScopedEnvironment tmpdir("TMPDIR", inner);
      folder = vorn::test::MakeFolderOthersCanEnter("vorn_theirs", &whyNot);
    }
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(whyNot, "");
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

}  // namespace
