#pragma once
// Locales for tests. ScopedDecimalCommaLocale switches the process's numeric formatting to a
// decimal-comma locale for the life of the object and restores the previous one afterwards,
// whatever the test did. Code that must ignore the host's locale (state chunks, preset files,
// typed and displayed numbers) is checked under it.
#include <locale.h>
#include <stdlib.h>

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

// Sets the locale variables of the environment (LC_ALL, LC_NUMERIC, LANG; null unsets one) for the
// life of the object and puts them back afterwards; the process's own locale stays as it is. Code
// that follows the user's locale as the environment names it is checked under it. Set before a
// test starts threads that might read the environment, and ended after they have ended.
class ScopedLocaleEnvironment {
public:
  ScopedLocaleEnvironment(const char* all, const char* numeric, const char* lang) {
    const char* values[3] = {all, numeric, lang};
    for (int i = 0; i < 3; ++i) {
      const char* old = getenv(kNames[i]);
      had_[i] = old != nullptr;
      if (old) old_[i] = old;
      Set(kNames[i], values[i]);
    }
  }
  ~ScopedLocaleEnvironment() {
    for (int i = 0; i < 3; ++i) Set(kNames[i], had_[i] ? old_[i].c_str() : nullptr);
  }
  ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
  ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

  // Whether the system has the locale of this name (a test that needs it skips otherwise).
  static bool Installed(const char* name) {
    const locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    freelocale(l);
    return true;
  }

private:
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  bool had_[3] = {};
  std::string old_[3];
};

}  // namespace vorn::test
