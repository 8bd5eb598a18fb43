// Typing a value in the plug-in's real X11 window: a right click on the current band's frequency
// opens the field with "1000.000" selected, longer than the field's seven characters; typed digits
// replace it and Return sets the band to them. CTest runs it under a virtual display
// (editor_x11_view).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "X11Input.h"
#include "X11PlugWindow.h"

namespace {

TEST(EditorX11, TypingOverAValueLongerThanTheFieldSetsIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  X11PlugWindow w("vorn_x11_value_entry");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();
  const int band = static_cast<int>(plug->GetParam(kCurrentFilterNr)->Value());
  const int freq = BandParam(band, kFilter_Freq);
  ASSERT_EQ(plug->GetParam(freq)->Value(), 1000.0);
  ASSERT_TRUE(w.Open());
  const unsigned long window = w.Window();

  // The band board's frequency button: 60 x 22 at (450, 364).
  std::string shown;
  const bool opened = w.Act([&] { ClickInWindow(window, 480, 375, 3); },
                            [&] {
                              const DesktopTextField* field = w.view->TextField();
                              if (!field) return false;
                              shown = field->Text();
                              return field->SelectionLength() == field->Length();
                            });
  ASSERT_TRUE(opened) << "no value field opened";
  EXPECT_EQ(shown, "1000.000");

  // The value passes through the normalised range on its way: 440 comes back to within rounding.
  const bool typed = w.Act([] { PressKeys({"4", "4", "0", "Return"}); },
                           [&] { return std::fabs(plug->GetParam(freq)->Value() - 440.0) < 1e-9; });
  EXPECT_TRUE(typed) << "the frequency is " << plug->GetParam(freq)->Value();
  EXPECT_FALSE(w.view->TextFieldOpen());
}

}  // namespace
