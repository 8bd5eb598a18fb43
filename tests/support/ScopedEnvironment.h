#pragma once
// One environment variable set for a scope (for this program and those it starts), put back as it
// was afterwards, unset again where it was unset.
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace vorn::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : mName(name) {
    const char* old = std::getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string mName, mOld;
  bool mHad = false;
};

}  // namespace vorn::test
