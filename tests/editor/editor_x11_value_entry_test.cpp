// Typing a value in the plug-in's real X11 window: a right click on the current band's frequency
// opens the field with "1000.000" selected, longer than the field's seven characters; typed digits
// replace it and Return sets the band to them. Text that is not a number leaves the value alone,
// the kilo letter multiplies by 1000, and Escape closes the field without a change. CTest runs it
// under a virtual display (editor_x11_view). A typed comma is kept in the field and is the decimal
// point where the user's locale writes one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "tests/support/ScopedLocale.h"

namespace {

// The band board's frequency, gain and Q buttons: 60 x 22 at (450, 364), (522, 364), (594, 364).
constexpr int kFreqX = 480, kFreqY = 375, kGainX = 552, kQX = 624;

// Opens the frequency's value field with a real right click at x; false when it did not open with
// its whole text selected. Two clicks in quick succession at one place would make a double click.
bool OpenField(X11PlugWindow& w, std::string* shown, int x = kFreqX) {
  const unsigned long window = w.Window();
  return w.Act([&] { ClickInWindow(window, x, kFreqY, 3); },
               [&] {
                 const DesktopTextField* field = w.view->TextField();
                 if (!field) return false;
                 *shown = field->Text();
                 return field->SelectionLength() == field->Length();
               });
}

// The keysyms that type text on a plain keyboard map, with no modifier held.
std::vector<std::string> KeysFor(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) {
    switch (c) {
      case '.': keys.push_back("period"); break;
      case ',': keys.push_back("comma"); break;
      case '-': keys.push_back("minus"); break;
      case '+': keys.push_back("KP_Add"); break;
      default: keys.push_back(std::string(1, c)); break;
    }
  }
  return keys;
}

TEST(EditorX11, TypingOverAValueLongerThanTheFieldSetsIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  X11PlugWindow w("vorn_x11_value_entry");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();
  const int band = static_cast<int>(plug->GetParam(kCurrentFilterNr)->Value());
  const int freq = BandParam(band, kFilter_Freq);
  ASSERT_EQ(plug->GetParam(freq)->Value(), 1000.0);
  ASSERT_TRUE(w.Open());

  std::string shown;
  ASSERT_TRUE(OpenField(w, &shown)) << "no value field opened";
  EXPECT_EQ(shown, "1000.000");

  // The value passes through the normalised range on its way: 440 comes back to within rounding.
  const bool typed = w.Act([] { PressKeys({"4", "4", "0", "Return"}); },
                           [&] { return std::fabs(plug->GetParam(freq)->Value() - 440.0) < 1e-9; });
  EXPECT_TRUE(typed) << "the frequency is " << plug->GetParam(freq)->Value();
  EXPECT_FALSE(w.view->TextFieldOpen());
}

// Each row starts from 1000 Hz (a row that expects 1000 expects no change at all): the field opens, Backspace empties it, the text is typed and the
// key ends it. The frequency's range is 50 Hz to 20 kHz.
TEST(EditorX11, WhatATypedTextLeavesInTheFrequency) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  X11PlugWindow w("vorn_x11_value_table");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();
  const int band = static_cast<int>(plug->GetParam(kCurrentFilterNr)->Value());
  const int freq = BandParam(band, kFilter_Freq);
  ASSERT_TRUE(w.Open());

  const struct {
    const char* typed;
    const char* endKey;
    double expected;
  } rows[] = {
      {"440", "Return", 440.0},   {"440", "KP_Enter", 440.0},
      {"440", "Tab", 440.0},      // Tab leaves the field with what was typed
      {"440", "Escape", 1000.0},  // Escape closes it without a change
      {"", "Return", 1000.0},     {"-", "Return", 1000.0},     {"+", "Return", 1000.0},
      {".", "Return", 1000.0},    {"1.2.3", "Return", 1000.0}, {"--5", "Return", 1000.0},
      {"k", "Return", 1000.0},    {"2.5k", "Return", 2500.0},  {"1k5", "Return", 1500.0},
      {"k5", "Return", 500.0},    {"0.6", "Return", 50.0},     // clamped to the range
      {"99k", "Return", 20000.0}, {"-440", "Return", 50.0},    {"+440", "Return", 440.0},
  };
  int clicks = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.typed + "\" then " + row.endKey);
    w.mac->ApplyUserValueToControls(freq, 1000.0, false);
    const double start = plug->GetParam(freq)->Value();  // 1000 through the normalised range
    ASSERT_NEAR(start, 1000.0, 1e-6);
    std::string shown;
    ASSERT_TRUE(OpenField(w, &shown, ++clicks % 2 ? kFreqX - 15 : kFreqX + 15)) << "no value field opened";
    std::vector<std::string> keys = KeysFor(row.typed);
    keys.insert(keys.begin(), "BackSpace");
    keys.push_back(row.endKey);
    const bool closed = w.Act([&] { PressKeys(keys); }, [&] { return !w.view->TextFieldOpen(); });
    EXPECT_TRUE(closed) << "the field is still open with \"" << w.view->TextField()->Text() << "\"";
    if (!closed) w.mac->EndUserInput();
    const double value = plug->GetParam(freq)->Value();
    if (row.expected == 1000.0) {
      EXPECT_EQ(value, start) << "a value nobody typed";
    } else {
      EXPECT_NEAR(value, row.expected, row.expected * 1e-9);
    }
  }
}

// A comma typed into a band's value field stays in the field as typed; on Return it is the point
// where the user's numeric locale (the environment's, as a desktop program takes it) writes a
// comma, and elsewhere the text is not a number and the value stays. The full stop is a point under
// both. Each locale gets a window of its own: the environment is set before the plug-in's threads
// start and put back once they have ended.
TEST(EditorX11, ACommaTypedIntoABandsFieldFollowsTheUsersLocale) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  if (!vorn::test::ScopedLocaleEnvironment::Installed("de_DE.UTF-8"))
    GTEST_SKIP() << vorn::test::ScopedDecimalCommaLocale::SkipReason();
  const struct {
    const char* name;
    const char *all, *numeric;  // LC_ALL, LC_NUMERIC; LANG is C
    bool comma;
  } locales[] = {{"LC_NUMERIC=de_DE.UTF-8", nullptr, "de_DE.UTF-8", true},
                 {"LC_ALL=C over LC_NUMERIC=de_DE.UTF-8", "C", "de_DE.UTF-8", false}};
  constexpr double kKept = -1.0;  // the value stays as it was
  const struct {
    int x, field;
    double start;
    const char* typed;
    double withComma, withStop;  // the value under a decimal-comma locale, under the C locale
  } rows[] = {
      {kGainX, kFilter_Gain, 3.0, "12,5", 12.5, kKept},    {kQX, kFilter_Q, 2.0, "0,7", 0.7, kKept},
      {kFreqX, kFilter_Freq, 1000.0, "2,5k", 2500.0, kKept}, {kGainX, kFilter_Gain, 3.0, "-6,25", -6.25, kKept},
      {kGainX, kFilter_Gain, 3.0, "12.5", 12.5, 12.5},     {kGainX, kFilter_Gain, 3.0, "1,2,5", kKept, kKept},
      {kGainX, kFilter_Gain, 3.0, "1.2,5", kKept, kKept},
  };
  for (const auto& locale : locales) {
    SCOPED_TRACE(locale.name);
    vorn::test::ScopedLocaleEnvironment environment(locale.all, locale.numeric, "C");
    X11PlugWindow w("vorn_x11_value_comma");
    ASSERT_NE(w.mac, nullptr);
    VORNMono* plug = w.plug.get();
    const int band = static_cast<int>(plug->GetParam(kCurrentFilterNr)->Value());
    ASSERT_TRUE(w.Open());
    int clicks = 0;
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string("\"") + row.typed + "\" at x " + std::to_string(row.x));
      const int param = BandParam(band, row.field);
      w.mac->ApplyUserValueToControls(param, row.start, false);
      const double start = plug->GetParam(param)->Value();
      ASSERT_NEAR(start, row.start, 1e-6);
      std::string shown;
      // Alternate places, so that two rows' clicks never make a double click.
      ASSERT_TRUE(OpenField(w, &shown, row.x + (++clicks % 2 ? -15 : 15))) << "no value field opened";
      std::vector<std::string> keys = KeysFor(row.typed);
      keys.insert(keys.begin(), "BackSpace");
      const bool typed = w.Act([&] { PressKeys(keys); },
                               [&] { return w.view->TextField() && w.view->TextField()->Text() == row.typed; });
      EXPECT_TRUE(typed) << "the field shows \"" << (w.view->TextField() ? w.view->TextField()->Text() : "") << "\"";
      const bool closed = w.Act([] { PressKeys({"Return"}); }, [&] { return !w.view->TextFieldOpen(); });
      EXPECT_TRUE(closed);
      if (!closed) w.mac->EndUserInput();
      const double expected = locale.comma ? row.withComma : row.withStop;
      const double value = plug->GetParam(param)->Value();
      if (expected == kKept) {
        EXPECT_EQ(value, start) << "a value nobody typed";
      } else {
        EXPECT_NEAR(value, expected, 1e-6);
      }
    }
  }
}

}  // namespace
