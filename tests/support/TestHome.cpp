// Compiled into every test program (an interface source of vorn_test_support): see TestHome.h.
#include "support/TestHome.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

constexpr const char* kPrefix = "vorn_home_";

struct Folders {
  const char* variable;
  const char* below;  // inside the home
};
constexpr Folders kFolders[] = {
    {"HOME", ""},
    {"XDG_DATA_HOME", "/.local/share"},
    {"XDG_CONFIG_HOME", "/.config"},
    {"XDG_CACHE_HOME", "/.cache"},
};

// A home left by a program that could not remove it (killed, or ended by a sanitizer's report):
// named with its program's id, it goes once that program is gone.
void RemoveHomesOfEndedPrograms(const std::string& root) {
  DIR* tmp = ::opendir(root.c_str());
  if (!tmp) return;
  const std::string prefix = kPrefix;
  while (const dirent* e = ::readdir(tmp)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    struct stat st;
    if (pid <= 0 || ::lstat((root + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(root + "/" + name, ignored);
  }
  ::closedir(tmp);
}

class PrivateHome {
 public:
  PrivateHome() : owner_(::getpid()) {
    const std::string tmp = vorn::test::TempRoot();
    RemoveHomesOfEndedPrograms(tmp);
    std::string pattern = tmp + "/" + kPrefix + std::to_string(owner_) + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror(("test home: mkdtemp in " + tmp).c_str());
      std::abort();  // never fall back to the user's own folders
    }
    root_ = pattern;
    Refresh();
  }
  ~PrivateHome() {
    // A forked child that ends through exit() must not take its parent's home away.
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Empties the home but its cache and points the variables at it again, whatever a test left.
  void Refresh() {
    std::error_code ignored;
    if (DIR* dir = ::opendir(root_.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != ".cache") std::filesystem::remove_all(root_ + "/" + name, ignored);
      }
      ::closedir(dir);
    }
    for (const Folders& f : kFolders) {
      const std::string path = root_ + f.below;
      std::filesystem::create_directories(path, ignored);
      const char* now = std::getenv(f.variable);
      if (!now || path != now) ::setenv(f.variable, path.c_str(), 1);
    }
  }

  const std::string& Root() const { return root_; }

 private:
  pid_t owner_;
  std::string root_;
};

// Made before any other object of the program, so nothing reads the user's folders first.
__attribute__((init_priority(101))) PrivateHome gHome;

class RefreshBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { gHome.Refresh(); }
};

// GoogleTest makes its singleton on first use, so a listener can join before main runs.
const bool gListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RefreshBeforeEachTest);
  return true;
}();

}  // namespace

namespace vorn::test {

const std::string& TestHome() { return gHome.Root(); }

}  // namespace vorn::test
