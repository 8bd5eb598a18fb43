// What the host learns from the menus, on a plug-in that records its host reports: a toggle of the
// analyser menu is reported like any edit, and a factory recall reports the program change and
// then every parameter.
#include <gtest/gtest.h>

#include "editor/menus/IAnalyzerMenu.h"
#include "editor/menus/IExtPresetMenuNewExt.h"
#include "fakes/ScriptedGraphics.h"
#include "fakes/TestPlug.h"

namespace {

struct HostReports : ::testing::Test {
  TestPlug plug{3, "2-1", 4};
  ScriptedGraphics* g = nullptr;

  void SetUp() override {
    plug.GetParam(0)->ConfigureEnum("Show", 1, 2);
    plug.GetParam(1)->ConfigureDouble("Gain", 0.0, -20.0, 20.0, 0.1);
    plug.GetParam(2)->ConfigureDouble("Other", 0.0, 0.0, 1.0, 0.1);
    for (const char* name : {"working", "first", "second", "third"}) plug.MakePresetFromDefaults(name);
    g = new ScriptedGraphics(&plug, 200, 100, 60);
    plug.AttachEditor(g);
    plug.records.clear();
  }
};

TEST_F(HostReports, AnalyserToggleIsReportedAndHandledUnderTheMutex) {
  IBitmap none;
  IAnalyzerMenu menu(&plug, 0, 0, &none);
  menu.AddEntry("Show", 0, kAnalyzerToggle);
  g->popupChoice = 0;  // checked (value 1): off
  menu.ShowMenu();
  EXPECT_EQ(plug.GetParam(0)->Value(), 0.0);
  bool reported = false, handled = false;
  for (const TestPlug::Record& r : plug.records) {
    if (r.call == TestPlug::Call::kReport && r.paramIdx == 0) reported = r.value == 0.0;
    if (r.call == TestPlug::Call::kParamChange && r.paramIdx == 0) handled = r.mutexHeld;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(handled);
}

TEST_F(HostReports, FactoryRecallReportsProgramChangeThenEveryParameter) {
  plug.GetParam(1)->SetValue(7.0);
  IExtPresetMenuNewExt::Settings s;
  IExtPresetMenuNewExt bar(&plug, s);
  ASSERT_TRUE(bar.RecallFactoryPreset(2));
  ASSERT_FALSE(plug.records.empty());
  size_t i = 0;
  while (i < plug.records.size() && plug.records[i].call != TestPlug::Call::kProgramChange) ++i;
  ASSERT_LT(i, plug.records.size());
  std::vector<int> after;
  for (size_t k = i + 1; k < plug.records.size(); ++k)
    if (plug.records[k].call == TestPlug::Call::kReport) after.push_back(plug.records[k].paramIdx);
  EXPECT_EQ(after, (std::vector<int>{0, 1, 2}));
  EXPECT_STREQ(plug.GetPresetSlotName(0), "second");
  EXPECT_EQ(bar.GetFactoryIndex(), 2);
}

}  // namespace
