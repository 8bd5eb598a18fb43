#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/Trace.h"

namespace {

// Sets TZ for the scope of one check and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

bool ZoneDatabaseHas(const char* zone) {
  FILE* f = std::fopen((std::string("/usr/share/zoneinfo/") + zone).c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The C library's own rendering of the same instant: "%Y%m%d %H:%M %z".
std::string Reference(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y%m%d %H:%M %z", &local);
  return text;
}

const std::time_t kInstants[] = {
    1718000000,  // mid-June 2024
    1704067199,  // 2023-12-31 23:59:59 UTC: east of UTC it is already the new year
    1704067200,  // 2024-01-01 00:00:00 UTC: west of UTC it is still the old year
    1704020400,  // 2023-12-31 11:00 UTC: +14 crosses into the next year
    1709208000,  // 2024-02-29 12:00 UTC
};

void ExpectMatchesTheCLibrary(const char* zone) {
  ScopedTimeZone tz(zone);
  for (std::time_t t : kInstants) {
    EXPECT_EQ(std::string(FormatLocalTimestamp(t)), Reference(t)) << zone << " at " << t;
  }
}

TEST(FormatLocalTimestamp, MatchesTheCLibraryAcrossZoneRulesAndYearEnds) {
  // POSIX zone rules need no time-zone database.
  for (const char* zone : {"UTC0", "<+0530>-5:30", "<-0330>3:30", "<+14>-14", "<-12>12"}) ExpectMatchesTheCLibrary(zone);
}

TEST(FormatLocalTimestamp, MatchesTheCLibraryInNamedZones) {
  std::string missing;
  for (const char* zone : {"Asia/Kolkata", "America/St_Johns", "Pacific/Kiritimati", "Europe/Berlin"}) {
    if (ZoneDatabaseHas(zone)) {
      ExpectMatchesTheCLibrary(zone);
    } else {
      missing += std::string(missing.empty() ? "" : ", ") + zone;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "not in the time-zone database (package tzdata), not checked: " << missing;
}

TEST(FormatLocalTimestamp, SignAndDigitsOfTheOffset) {
  struct Case {
    const char* zone;
    const char* suffix;
  };
  const Case cases[] = {{"UTC0", " +0000"},
                        {"<+0530>-5:30", " +0530"},
                        {"<-0330>3:30", " -0330"},
                        {"<+14>-14", " +1400"},
                        {"<-12>12", " -1200"}};
  for (const Case& c : cases) {
    ScopedTimeZone tz(c.zone);
    const std::string text = FormatLocalTimestamp(1704067199);
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(text.size() - 6), c.suffix) << c.zone;
  }
  ScopedTimeZone tz("<+14>-14");
  EXPECT_EQ(std::string(FormatLocalTimestamp(1704020400)), "20240101 01:00 +1400");
  ScopedTimeZone west("<-12>12");
  EXPECT_EQ(std::string(FormatLocalTimestamp(1704067200)), "20231231 12:00 -1200");
}

}  // namespace
