/*
 * mkdtemp makes a unique directory from the pattern. The constructor saves both variables before
 * overriding them, and the destructor restores or unsets each one, then removes the directory
 * tree.
 */
#pragma once
// A temporary HOME and XDG_DATA_HOME for the life of a test, so nothing touches the real home.

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "platform/desktop/UserFolders.h"
#include "support/TempDir.h"

class TempHome {
 public:
  TempHome() {
    std::string pattern = vorn::test::TempPattern("vorn-home-XXXXXX");
    const char* made = ::mkdtemp(pattern.data());
    root_ = made ? made : "";
    Save("HOME", &oldHome_, &hadHome_);
    Save("XDG_DATA_HOME", &oldData_, &hadData_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  }
  ~TempHome() {
    Restore("HOME", oldHome_, hadHome_);
    Restore("XDG_DATA_HOME", oldData_, hadData_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }

 private:
  // Records whether the variable existed separately from its text, so an unset variable is not
  // confused with an empty one.
  static void Save(const char* name, std::string* value, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v) *value = v;
  }
  // A variable that was absent is removed again rather than left behind as an empty string.
  static void Restore(const char* name, const std::string& value, bool had) {
    if (had) {
      ::setenv(name, value.c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::string root_, oldHome_, oldData_;
  bool hadHome_ = false, hadData_ = false;
};
