// Value prompting: the popup of value texts and the value field whose text is read back into
// the parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CoreFixture.h"
#include "support/ScopedLocale.h"

namespace {

// Prompting adds a recording control on the given parameter, turns its prompt on and sets it to
// the parameter's current normalized value. The control then starts in step with the plug-in
// before any menu or field is shown.
struct PromptFixture : EditorFixture {
  RecordingControl* Prompting(int paramIdx, const IRECT& r = IRECT(10, 10, 50, 30)) {
    RecordingControl* c = Add(r, paramIdx);
    c->DisablePrompt(false);
    c->ApplyParamValue(plug.GetParam(paramIdx)->GetNormalizedValue());
    return c;
  }
  // Presses one pixel inside the control's top-left corner with the right-button modifier set,
  // which is how these tests open the prompt.
  void RightClick(IControl* c) {
    IMouseMod right(false, true);
    c->OnMouseDown(c->GetRECT().L + 1, c->GetRECT().T + 1, &right);
  }
};

// Parameter 1 is at 2, so the menu lists its four texts with only the third checked. The scripted
// choice of 3 moves the control to normalized 1.0, the top of 0..3, and stores 3 through exactly
// one GUI set call.
TEST(ValuePrompt, EnumMenuChecksTheCurrentTextAndAppliesTheChoice) {
  PromptFixture f;
  f.plug.GetParam(1)->SetValue(2.0);  // "Notch", the third text
  RecordingControl* c = f.Prompting(1);
  f.g->popupChoice = 3;
  f.RightClick(c);
  ASSERT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(f.g->menus[0].items, (std::vector<std::string>{"Peak", "Shelf", "Notch", "Cut"}));
  EXPECT_EQ(f.g->menus[0].checked, (std::vector<bool>{false, false, true, false}));
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  EXPECT_EQ(f.plug.setFromGUICalls, 1);
  EXPECT_DOUBLE_EQ(f.plug.GetParam(1)->Value(), 3.0);
}

// A popupChoice of -1 cancels the menu. The menu is still shown once, but the control value, the
// GUI set count and the plug-in's records stay as they were.
TEST(ValuePrompt, CancelledMenuChangesNothing) {
  PromptFixture f;
  RecordingControl* c = f.Prompting(1);
  const double before = c->GetValue();
  f.g->popupChoice = -1;
  f.RightClick(c);
  EXPECT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(c->GetValue(), before);
  EXPECT_EQ(f.plug.setFromGUICalls, 0);
  EXPECT_TRUE(f.plug.records.empty());
}

// Parameter 3 is a bool with texts, so it gets a two-item menu rather than a field, and choosing
// index 1 stores 1.
TEST(ValuePrompt, BoolWithTextsGetsAMenu) {
  PromptFixture f;
  RecordingControl* c = f.Prompting(3);
  f.g->popupChoice = 1;
  f.RightClick(c);
  ASSERT_EQ(f.g->menus.size(), 1u);
  EXPECT_EQ(f.g->menus[0].items, (std::vector<std::string>{"off", "on"}));
  EXPECT_DOUBLE_EQ(f.plug.GetParam(3)->Value(), 1.0);
}

// Parameter 2 displays its value negated, so -12 shows as "12.00". The field takes the control
// rect 10,10,50,30 with top and bottom moved in by 2, giving 12..28, and a numeric parameter gets
// no menu.
TEST(ValuePrompt, NumberFieldStartsWithTheDisplayedNumber) {
  PromptFixture f;
  f.plug.GetParam(2)->SetValue(-12.0);  // negated display shows 12
  RecordingControl* c = f.Prompting(2);
  f.RightClick(c);
  ASSERT_EQ(f.g->textEntries.size(), 1u);
  EXPECT_EQ(f.g->textEntries[0].initialText, "12.00");
  EXPECT_EQ(f.g->textEntries[0].param, f.plug.GetParam(2));
  EXPECT_EQ(f.g->textEntries[0].area, IRECT(10, 12, 50, 28));
  EXPECT_TRUE(f.g->menus.empty());
}

// One value text on a double does not turn it into a menu. The field still opens, and it spans the
// whole control rect 5,6,95,26 with no vertical inset.
TEST(ValuePrompt, DoubleWithTextsGetsAFieldOverTheWholeControl) {
  PromptFixture f;
  f.plug.GetParam(0)->AddValueText(100, "Max");
  RecordingControl* c = f.Prompting(0, IRECT(5, 6, 95, 26));
  f.RightClick(c);
  ASSERT_EQ(f.g->textEntries.size(), 1u);
  EXPECT_EQ(f.g->textEntries[0].area, IRECT(5, 6, 95, 26));
  EXPECT_TRUE(f.g->menus.empty());
}

// What the user types, and what the parameter then holds (plain value). Parameters 0 and 2 hold
// 7 before, so a row that stores 7 left the value alone.
TEST(ValuePrompt, TypedTextTable) {
  // A user whose locale writes a full stop, whatever the machine's environment says.
  vorn::test::ScopedLocaleEnvironment locale("C", nullptr, nullptr);
  // One row: the parameter to edit, the text committed to it, and the plain value the parameter
  // must hold afterwards.
  struct Case {
    const char* name;
    int paramIdx;
    const char* typed;
    double stored;
  };
  const Case cases[] = {
      {"plain number", 0, "42", 42.0},
      {"blanks around a number", 0, " 42 ", 42.0},
      {"kilo suffix is clamped", 0, "2k", 100.0},
      {"kilo letter as the decimal point", 0, "0k05", 50.0},
      {"kilo suffix after a decimal point", 0, "0.05k", 50.0},
      {"below the range", 0, "-5", 0.0},
      {"empty text keeps the value", 0, "", 7.0},
      {"a sign alone keeps the value", 0, "-", 7.0},
      {"a point alone keeps the value", 0, ".", 7.0},
      {"two points keep the value", 0, "1.2.3", 7.0},
      {"two signs keep the value", 0, "--5", 7.0},
      {"a unit after the number", 0, "42 Hz", 42.0},
      {"letters keep the value", 0, "abc", 7.0},
      {"a comma keeps the value", 0, "12,5", 7.0},
      {"nan never reaches the parameter", 0, "nan", 7.0},
      {"inf never reaches the parameter", 2, "inf", 7.0},
      {"overflow never reaches the parameter", 2, "1e999", 7.0},
      {"negated display: typing 6 stores -6", 2, "6", -6.0},
      {"negated display, out of range", 2, "-100", 24.0},
      {"enum text", 1, "Notch", 2.0},
      {"enum text, case differs", 1, "notch", 0.0},
      {"enum unknown text", 1, "Bell", 0.0},
      {"bool text", 3, "on", 1.0},
  };
  // Each row gets a fresh fixture, so no earlier row's value carries over; parameter 1 starts at 1
  // and parameter 3 at 0. The text goes straight to ApplyTextEntryResult without a click. Both the
  // parameter and the control value must stay finite, whatever was typed.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PromptFixture f;
    f.plug.GetParam(k.paramIdx)->SetValue(k.paramIdx == 1 ? 1.0 : k.paramIdx == 3 ? 0.0 : 7.0);
    RecordingControl* c = f.Prompting(k.paramIdx);
    f.g->ApplyTextEntryResult(c, f.plug.GetParam(k.paramIdx), k.typed);
    const double v = f.plug.GetParam(k.paramIdx)->Value();
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, k.stored, 1e-9);
    EXPECT_TRUE(std::isfinite(c->GetValue()));
  }
}

// A user whose numeric locale writes a decimal comma types one: the field reads it as the point,
// the full stop as well, and still refuses text that holds more than one number.
TEST(ValuePrompt, ACommaIsThePointWhereTheUsersLocaleWritesOne) {
  if (!vorn::test::ScopedLocaleEnvironment::Installed("de_DE.UTF-8"))
    GTEST_SKIP() << vorn::test::ScopedDecimalCommaLocale::SkipReason();
  vorn::test::ScopedLocaleEnvironment locale(nullptr, "de_DE.UTF-8", "C");
  const struct {
    int paramIdx;
    const char* typed;
    double stored;
  } cases[] = {
      {0, "12,5", 12.5}, {0, "0,05k", 50.0}, {0, "12.5", 12.5}, {2, "6,5", -6.5},  // negated display
      {0, "1,2,3", 7.0}, {0, "1.2,5", 7.0},  {0, ",", 7.0},
  };
  // Every row starts at 7, so an expected 7 means the text was refused. On parameter 2, "6,5"
  // stores -6.5 through the negated display.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    PromptFixture f;
    f.plug.GetParam(k.paramIdx)->SetValue(7.0);
    RecordingControl* c = f.Prompting(k.paramIdx);
    f.g->ApplyTextEntryResult(c, f.plug.GetParam(k.paramIdx), k.typed);
    EXPECT_NEAR(f.plug.GetParam(k.paramIdx)->Value(), k.stored, 1e-9);
  }
}

// A bool or enum without value texts gets a value field; its number is read, so typing 1 can
// switch it on (matching texts alone would always give 0).
TEST(ValuePrompt, BoolWithoutTextsReadsTheTypedNumber) {
  // The editor is built by hand for a one-parameter plug-in whose bool has no value texts, so the
  // right click opens a field and no menu. Each CommitTextEntry feeds that open field: "1"
  // switches it on, "+" is refused, and "0.2" stores 0.
  LoggingPlug plug(1);
  plug.GetParam(0)->SetKind(kTypeBool);
  plug.GetParam(0)->ConfigureEnum("Bare", 0, 2);
  auto* g = new ScriptedGraphics(&plug, 50, 50, 60);
  plug.AttachEditor(g);
  auto* bare = new RecordingControl(&plug, IRECT(0, 0, 10, 10), 0);
  bare->DisablePrompt(false);
  g->AddControl(std::unique_ptr<IControl>(bare));
  IMouseMod right(false, true);
  bare->OnMouseDown(1, 1, &right);
  ASSERT_EQ(g->textEntries.size(), 1u);
  EXPECT_TRUE(g->menus.empty());
  g->CommitTextEntry("1");
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 1.0);
  g->CommitTextEntry("+");  // not a number: unchanged
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 1.0);
  g->CommitTextEntry("0.2");
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 0.0);
}

// A control added without a parameter index receives the committed text through its own
// OnTextEntered. ApplyTextEntryResult with a null parameter then sets nothing on the plug-in.
TEST(ValuePrompt, FieldOfAControlWithoutParameterGoesToTheControl) {
  struct TextControl : RecordingControl {
    using RecordingControl::RecordingControl;
    std::string text;
    void OnTextEntered(const char* t) override { text = t; }
  };
  PromptFixture f;
  auto* c = new TextControl(&f.plug, IRECT(0, 0, 10, 10));
  f.g->AddControl(std::unique_ptr<IControl>(c));
  f.g->ShowTextEntry(c, c->GetText(), nullptr, "", nullptr);
  f.g->CommitTextEntry("hello");
  EXPECT_EQ(c->text, "hello");
  f.g->ApplyTextEntryResult(c, nullptr, "5");  // no parameter: nothing
  EXPECT_EQ(f.plug.setFromGUICalls, 0);
}

// Each of the four calls passes one null argument; none of them opens a field or sets the plug-in.
TEST(ValuePrompt, NullArgumentsDoNothing) {
  PromptFixture f;
  RecordingControl* c = f.Prompting(0);
  IRECT r(0, 0, 5, 5);
  f.g->PromptForParamValue(nullptr, f.plug.GetParam(0), &r);
  f.g->PromptForParamValue(c, nullptr, &r);
  f.g->PromptForParamValue(c, f.plug.GetParam(0), nullptr);
  f.g->ApplyTextEntryResult(nullptr, f.plug.GetParam(0), "3");
  EXPECT_TRUE(f.g->textEntries.empty());
  EXPECT_EQ(f.plug.setFromGUICalls, 0);
}

}  // namespace
