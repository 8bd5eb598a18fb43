#pragma once
// A fresh folder under /tmp for a test's files, removed with everything in it when the object goes.
// A test program that keeps one for its whole run holds it in a function-local static, so the
// folder goes at exit.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vorn_test") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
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
