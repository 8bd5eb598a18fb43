// Typed-in numbers: the kilo notation, the locale-free decimal reader, and text that must never
// produce a non-finite value. Rows without the kilo letter are checked against strtod in the "C"
// locale as well as against the written value.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/ParseKiloNumber.h"
#include "support/ScopedLocale.h"

namespace {

struct Row {
  const char* text;
  double expected;
  bool strtodAgrees;  // strtod in the "C" locale reads the same value
};

const Row kRows[] = {
    {"2.5k", 2500.0, false},   {"k5", 500.0, false},     {"1K2", 1200.0, false},
    {"1k2K", 1200.0, false},   {"-3", -3.0, true},       {"10 kHz", 10000.0, false},
    {"1k5", 1500.0, false},    {"2k", 2000.0, false},    {"", 0.0, true},
    {"abc", 0.0, true},        {"  -1.5e2", -150.0, true}, {"1,5", 1.0, true},
    {"nan", 0.0, false},       {"-nan", 0.0, false},     {"inf", 0.0, false},
    {"INFINITY", 0.0, false},  {"0x10", 0.0, false},     {"1e3k", 1000000.0, false},
    {"+7.25", 7.25, true},     {".5", 0.5, true},        {"5.", 5.0, true},
    {".", 0.0, true},          {"-", 0.0, true},         {"1e", 1.0, true},
    {"1e+", 1.0, true},        {"2E-2", 0.02, true},     {"1.2.3", 1.2, true},
    {"\t 42xyz", 42.0, true},  {"1e999", 0.0, false},    {"-1e999", 0.0, false},
    {"9e305k", 0.0, false},    {"1e-999", 0.0, true},    {"007", 7.0, true},
    {"- 3", 0.0, true},        {"k", 0.0, false},        {"K", 0.0, false},
};

void CheckTable(const char* localeNote) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string("text \"") + row.text + "\" " + localeNote);
    const double got = ParseKiloNumber(row.text);
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_DOUBLE_EQ(got, row.expected);
    if (row.strtodAgrees) {
      const char* saved = std::setlocale(LC_NUMERIC, nullptr);
      const std::string keep = saved ? saved : "C";
      std::setlocale(LC_NUMERIC, "C");
      const double oracle = std::strtod(row.text, nullptr);
      std::setlocale(LC_NUMERIC, keep.c_str());
      EXPECT_DOUBLE_EQ(got, oracle);
    }
  }
}

TEST(ParseKiloNumber, TableInTheCLocale) { CheckTable("(C locale)"); }

TEST(ParseKiloNumber, TableUnderACommaDecimalLocale) {
  vorn::test::ScopedDecimalCommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << locale.SkipReason();
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  CheckTable(locale.Name().c_str());
}

TEST(ParseKiloNumber, NullAndLongTextAreSafe) {
  EXPECT_EQ(ParseKiloNumber(nullptr), 0.0);
  EXPECT_EQ(ReadDecimalNumber(nullptr), 0.0);
  const std::string digits(400, '9');  // overflows a double
  EXPECT_EQ(ParseKiloNumber(digits.c_str()), 0.0);
  const std::string small = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(ParseKiloNumber(small.c_str()), 0.0);
}

}  // namespace
