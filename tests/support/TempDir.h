#pragma once
// A fresh folder for a test's files, removed with everything in it when the object goes. A test
// program that keeps one for its whole run holds it in a function-local static, so the folder goes
// at exit.
//
// Every temporary folder of the tests is made in TempRoot(): $TMPDIR, or /tmp when it is unset.
// The test command points TMPDIR at a folder of its run that it empties when it starts, so that a
// program ended by its time-out (which removes nothing) leaves nothing for the next run.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::test {

// The folder temporary files go in, without a trailing "/".
inline std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string root = tmp && *tmp ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// A mkdtemp/mkstemp pattern for NAME (which ends in "XXXXXX") in TempRoot().
inline std::string TempPattern(const std::string& name) {
  return TempRoot() + "/" + name;
}

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vorn_test") {
    std::string pattern = TempPattern(prefix + "_XXXXXX");
    if (const char* made = mkdtemp(pattern.data())) path_ = std::string(made) + "/";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }  // ends with "/"; empty when none could be made

 private:
  std::string path_;
};

}  // namespace vorn::test
