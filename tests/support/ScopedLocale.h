#pragma once
// Switches the process's numeric formatting to a decimal-comma locale for the life of the object and
// restores the previous one afterwards, whatever the test did. Code that must ignore the host's
// locale (state chunks, preset files, typed and displayed numbers) is checked under it.
#include <clocale>
#include <string>

namespace vorn::test {

class ScopedDecimalCommaLocale {
public:
  ScopedDecimalCommaLocale() {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    saved_ = saved ? saved : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
      if (std::setlocale(LC_ALL, name)) {
        name_ = name;
        break;
      }
    }
  }
  ~ScopedDecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  ScopedDecimalCommaLocale(const ScopedDecimalCommaLocale&) = delete;
  ScopedDecimalCommaLocale& operator=(const ScopedDecimalCommaLocale&) = delete;

  bool Active() const { return !name_.empty(); }
  const std::string& Name() const { return name_; }

  // The message for GTEST_SKIP when no such locale is installed.
  static const char* SkipReason() {
    return "no decimal-comma locale installed (tools/install-deps.sh generates de_DE.UTF-8)";
  }

private:
  std::string saved_;
  std::string name_;
};

}  // namespace vorn::test
