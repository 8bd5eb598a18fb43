#pragma once
// The permission cases run something as another user when the tests run as root (who passes every
// mode check), and that user must reach the test's folder and the program it runs. A folder in
// $TMPDIR is out of their reach when $TMPDIR lies inside a folder only its owner may enter (a folder
// in root's home, the per-user folder Debian's pam_tmpdir sets), and so is the build tree when the
// clone lies in one. Decided here, for every test that switches user: its folder lies where those
// users can enter (MakeFolderOthersCanEnter) and holds copies of the programs they run; where no
// such folder can be had, the test skips, saying why. A check that could not be made (a user who
// could not be switched to) is no answer: the test fails, saying so, rather than skip.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorn::test {

// The users the permission cases run as when the tests run as root: nobody, and a user with no
// account whom an ACL names.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr uid_t kThirdUser = 1001;

// Whether `test` returns true when run as `user`, in `group` and no other: it runs in a child just
// forked, so it may make async-signal-safe calls only. Where the check itself fails (no child, a
// child that cannot become that user, or one that ends without an answer) it is false, and the
// failure goes into *failure where one is given, else fails the running test.
template <typename Test>
inline bool TrueAsUser(uid_t user, gid_t group, Test test, std::string* failure = nullptr) {
  const std::string as = "a check as uid " + std::to_string(user) + ", gid " + std::to_string(group) + ": ";
  auto failed = [&](const std::string& why) {
    if (failure)
      *failure = as + why;
    else
      ADD_FAILURE() << as << why;
    return false;
  };
  // The call that could not switch the user, and its errno, come back through a pipe.
  struct Switch {
    int step, error;
  };
  static constexpr const char* kSteps[] = {"setgroups", "setresgid", "setresuid"};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failed(std::strerror(errno));
  const pid_t child = ::fork();
  if (child == 0) {
    Switch refused{-1, 0};
    if (::setgroups(0, nullptr) != 0)
      refused = {0, errno};
    else if (::setresgid(group, group, group) != 0)
      refused = {1, errno};
    else if (::setresuid(user, user, user) != 0)
      refused = {2, errno};
    if (refused.step >= 0) _exit(::write(report[1], &refused, sizeof refused) == sizeof refused ? 2 : 3);
    _exit(test() ? 0 : 1);
  }
  const int forkError = errno;
  ::close(report[1]);
  Switch refused{-1, 0};
  ssize_t got = 0;
  while (child > 0 && (got = ::read(report[0], &refused, sizeof refused)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (child < 0) return failed(std::strerror(forkError));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == sizeof refused && refused.step >= 0 && refused.step < 3)
    return failed(std::string(kSteps[refused.step]) + ": " + std::strerror(refused.error));
  if (WIFSIGNALED(status)) return failed("it ended by signal " + std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return failed("it ended with status " + std::to_string(WEXITSTATUS(status)));
  return WEXITSTATUS(status) == 0;
}

// Whether `user`, in `group` and no other, may enter `folder`: search permission on it and on every
// folder above, which is what reaching a file inside takes. (Opening the folder itself with O_PATH
// asks only for the folders above.) A check that fails does as in TrueAsUser.
inline bool CanEnter(const std::string& folder, uid_t user, gid_t group, std::string* failure = nullptr) {
  const char* path = folder.c_str();
  return TrueAsUser(
      user, group, [path] { return ::chdir(path) == 0; }, failure);
}

// Removes `folder` once this program has ended, however it ends (a time-out's SIGKILL included): a
// process in a session of its own (so that a signal to this program's process group spares it)
// waits for the end of a pipe only this program holds, then removes the folder and ends. Only a
// SIGKILL to it as well (the machine or container stopping) leaves the folder.
inline void RemoveWhenThisProgramEnds(const std::string& folder) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  // Made before the fork: after it, in a program with threads, only async-signal-safe calls are sound.
  std::string rm = "/bin/rm", flags = "-rf", endOfOptions = "--", path = folder;
  char* argv[] = {rm.data(), flags.data(), endOfOptions.data(), path.data(), nullptr};
  const pid_t cleaner = ::fork();
  if (cleaner == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(ends[0], 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    CloseDescriptorsFrom(3);  // the pipe's other end among them: only the program holds it
    char byte;
    for (ssize_t n; (n = ::read(0, &byte, 1)) != 0 && (n > 0 || errno == EINTR);) {
    }
    ::execv(argv[0], argv);
    _exit(127);
  }
  ::close(ends[0]);
  if (cleaner < 0) ::close(ends[1]);
  // The other end stays open for as long as this program lives (and is closed in programs it runs).
}

// Why the tests that run something as the other users cannot, where they cannot: those users can
// enter no folder of the tests' (`why`: such a test skips, saying so), or finding that out failed
// (`failure`: such a test fails, saying so). Both empty where they can.
struct OthersCannotEnter {
  std::string why, failure;
};

// At the start of a test that runs something as the other users (or of its fixture's SetUp): fails
// it where the check whether they can enter the tests' folders failed, skips it where they can enter
// none.
#define VORN_NEEDS_OTHER_USERS(cannot) \
  do {                                 \
    if (!(cannot).failure.empty()) {   \
      FAIL() << (cannot).failure;      \
    }                                  \
    if (!(cannot).why.empty()) {       \
      GTEST_SKIP() << (cannot).why;    \
    }                                  \
  } while (false)

// Makes a folder NAME_XXXXXX for a test's files (PATH_MAX and mkdtemp's rules), without a trailing
// "/"; empty when none could be made. When the tests run as root it lies where the other users can
// pass through: in TempRoot() where they can, else in the first of /tmp, /var/tmp and /dev/shm where
// they can (removed then when this program ends, however it ends, as well as by the test); *cannot
// says why they cannot, where they can pass into none or the check failed (it lies in TempRoot()
// then), for the tests that switch user to skip or fail with (VORN_NEEDS_OTHER_USERS): a check made
// in SetUpTestSuite cannot fail a test itself, since GoogleTest reports every test of a suite whose
// set-up failed as skipped. As any other user it lies in TempRoot(), and nobody switches.
inline std::string MakeFolderOthersCanEnter(const std::string& name, OthersCannotEnter* cannot) {
  *cannot = {};
  auto reachable = [&](const std::string& folder) {
    return CanEnter(folder, kOtherUser, kOtherGroup, &cannot->failure) &&
           CanEnter(folder, kThirdUser, kThirdUser, &cannot->failure);
  };
  auto make = [&](const std::string& in) {
    std::string pattern = in + "/" + name + "_XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  };
  if (::geteuid() != 0 || reachable(TempRoot()) || !cannot->failure.empty()) return make(TempRoot());
  for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"}) {
    const bool reached = reachable(shared);
    if (!cannot->failure.empty()) return make(TempRoot());
    if (!reached || ::access(shared, W_OK | X_OK) != 0) continue;
    const std::string folder = make(shared);
    if (folder.empty()) continue;
    RemoveWhenThisProgramEnds(folder);
    return folder;
  }
  cannot->why = "other users (uid " + std::to_string(kOtherUser) + ", " + std::to_string(kThirdUser) +
                ") can pass into neither $TMPDIR (" + TempRoot() + ") nor /tmp, /var/tmp or /dev/shm";
  return make(TempRoot());
}

}  // namespace vorn::test
