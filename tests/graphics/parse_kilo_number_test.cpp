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

// A value field's text: read only when it holds one number (a unit after it aside); then the same
// value as the kilo reader gives. Each row as read where the locale's point is a full stop, and
// where it is a comma: there a comma is the point too (the kilo reader, which knows only the full
// stop, then reads the text with that comma as one), and the full stop still is one.
TEST(ParseKiloNumber, FieldTextIsReadOnlyWhenItHoldsOneNumber) {
  constexpr double x = -1.0;  // refused (no row reads as -1)
  const struct {
    const char* text;
    double stop, comma;  // read with the full stop as the locale's point, with the comma
  } rows[] = {
      {"42", 42.0, 42.0},       {" 42\t", 42.0, 42.0},   {"-3", -3.0, -3.0},       {"+7.25", 7.25, 7.25},
      {".5", 0.5, 0.5},         {"5.", 5.0, 5.0},         {"2E-2", 0.02, 0.02},     {"007", 7.0, 7.0},
      {"2.5k", 2500.0, 2500.0}, {"2.5K", 2500.0, 2500.0}, {"k5", 500.0, 500.0},     {"1k5", 1500.0, 1500.0},
      {"1K2", 1200.0, 1200.0},  {"2k", 2000.0, 2000.0},   {"-k5", -500.0, -500.0},  {"1.k", 1000.0, 1000.0},
      {"0k05", 50.0, 50.0},     {"1k2K", 1200.0, 1200.0}, {"1e3k", 1e6, 1e6},       {"10 kHz", 1e4, 1e4},
      {"42 Hz", 42.0, 42.0},    {"", x, x},               {"   ", x, x},            {"-", x, x},
      {"+", x, x},              {".", x, x},              {"-.", x, x},             {"k", x, x},
      {"-k", x, x},             {"1.2.3", x, x},          {"--5", x, x},            {"+-5", x, x},
      {"- 3", x, x},            {"1 2", x, x},            {"1K2k", x, x},           {"2.5k3", x, x},
      {"1k2.5", x, x},          {"12.512.", x, x},        {"abc", x, x},            {"1e", x, x},
      {"1e+", x, x},            {"nan", x, x},            {"inf", x, x},            {"0x10", x, x},
      {"1e999", x, x},          {"-1e999", x, x},
      // The comma: a point only where the locale writes one, and then one point at most.
      {"12,5", x, 12.5},        {"0,7", x, 0.7},          {"2,5k", x, 2500.0},      {"2,5K", x, 2500.0},
      {",5", x, 0.5},           {"5,", x, 5.0},           {"-1,5e2", x, -150.0},    {"12,5 dB", x, 12.5},
      {"1,k", x, 1000.0},       {"1,000", x, 1.0},        {",", x, x},              {"-,", x, x},
      {"1,5", x, 1.5},          {"1,2,5", x, x},          {"1.2,5", x, x},          {"1,2.5", x, x},
      {"1,5.", x, x},           {"1.5,", x, x},           {"1k,5", x, x},           {"2,5k3", x, x},
      {"1 ,5", x, x},           {"1e,5", x, x},           {"1,5e", x, x},           {",k", x, x},
  };
  for (const bool comma : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string("text \"") + row.text + (comma ? "\" with a decimal comma" : "\""));
      const double expected = comma ? row.comma : row.stop;
      double value = -12345.0;
      const bool read = ParseWholeKiloNumber(row.text, &value, comma);
      EXPECT_EQ(read, expected != x);
      if (read) {
        EXPECT_DOUBLE_EQ(value, expected);
        std::string asStop = row.text;
        if (comma && asStop.find(',') != std::string::npos) asStop[asStop.find(',')] = '.';
        EXPECT_DOUBLE_EQ(value, ParseKiloNumber(asStop.c_str()));
      } else {
        EXPECT_EQ(value, -12345.0);  // untouched
      }
    }
    double value = 0.0;
    EXPECT_FALSE(ParseWholeKiloNumber(nullptr, &value, comma));
    EXPECT_FALSE(ParseWholeKiloNumber((std::string(400, '9') + "k").c_str(), &value, comma));
  }
}

// The user's decimal point comes from the locale the environment names, LC_ALL first, then
// LC_NUMERIC, then LANG, as a desktop program's setlocale(LC_ALL, "") would take it; the process's
// own locale is not changed by looking.
TEST(ParseKiloNumber, TheUsersDecimalPointIsTheEnvironmentsNumericLocale) {
  const char* de = "de_DE.UTF-8";
  if (!vorn::test::ScopedLocaleEnvironment::Installed(de))
    GTEST_SKIP() << vorn::test::ScopedDecimalCommaLocale::SkipReason();
  const struct {
    const char *all, *numeric, *lang;
    bool comma;
  } rows[] = {
      {de, nullptr, nullptr, true},        {nullptr, de, nullptr, true},     {nullptr, nullptr, de, true},
      {nullptr, de, "C", true},            {"C", de, de, false},             {nullptr, "C", de, false},
      {nullptr, nullptr, nullptr, false},  {"", "", de, true},               {"POSIX", nullptr, nullptr, false},
      {"xx_NONE.UTF-8", nullptr, nullptr, false},  // not installed: the C locale, as setlocale falls back
  };
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (const auto& row : rows) {
    auto name = [](const char* v) { return v ? std::string("\"") + v + "\"" : std::string("unset"); };
    SCOPED_TRACE("LC_ALL " + name(row.all) + ", LC_NUMERIC " + name(row.numeric) + ", LANG " + name(row.lang));
    vorn::test::ScopedLocaleEnvironment environment(row.all, row.numeric, row.lang);
    EXPECT_EQ(UserLocaleHasDecimalComma(), row.comma);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  }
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
