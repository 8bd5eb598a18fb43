#pragma once
// What the plug-in tests share: a private per-user data folder for the duration of a test, so no
// test reads or writes the real user's presets.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "support/TempDir.h"

namespace vorn::test {

class ScopedDataHome {
 public:
  ScopedDataHome() {
    std::string pattern = vorn::test::TempPattern("vorn-plugin-XXXXXX");
    const char* made = mkdtemp(pattern.data());
    root_ = made ? made : "";
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~ScopedDataHome() {
    if (hadOld_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

  const std::string& Root() const { return root_; }
  std::string ProductFolder() const { return root_ + "/VORNMono/"; }
  std::string FormatFolder() const { return root_ + "/VORNMono/RTAS/"; }

 private:
  std::string root_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace vorn::test
