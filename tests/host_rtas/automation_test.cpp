// Host controls built from the parameters, values both ways, gestures, program changes and the
// host's automation questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BindingTestSupport.h"

namespace {

TEST(HostControls, OneControlPerParameterByKind) {
  FixtureHost host;
  CEffectProcess* p = host.process;
  ASSERT_EQ(p->CountControls(), FixturePlug::kNumParams + 1);
  auto* bypass = dynamic_cast<CPluginControl_OnOff*>(p->ControlAt(1));
  ASSERT_NE(bypass, nullptr);
  EXPECT_EQ(bypass->GetID(), FourCC("bypa"));
  EXPECT_EQ(bypass->GetName(), "Master Bypass\nMastrByp\nMByp\nByp");
  EXPECT_EQ(p->GetMasterBypassIndex(), 1);

  struct Row {
    int param;
    const char* kind;  // "list", "discrete", "linear"
    const char* name;
    double min, max, defaultValue;
    bool automatable;
  } rows[] = {
      {FixturePlug::kSwitch, "list", "Switch", 0, 1, 0, true},
      {FixturePlug::kCount, "discrete", "Count", 0, 10, 3, true},
      {FixturePlug::kOffset, "discrete", "Offset", -2, 7, 1, true},  // bounds truncated toward zero
      {FixturePlug::kMode, "list", "Mode", 0, 2, 1, true},
      {FixturePlug::kGain, "linear", "Gain", -48, 30, 0, true},
      {FixturePlug::kMix, "linear", "Mix", 0, 100, 100, false},
  };
  for (const Row& r : rows) {
    CPluginControl* c = p->ControlAt(r.param + 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetID(), 0x206C6420u + static_cast<OSType>(r.param));
    EXPECT_EQ(c->GetName(), r.name);
    EXPECT_EQ(c->IsAutomatable(), r.automatable) << r.name;
    if (std::string(r.kind) == "linear") {
      auto* lin = dynamic_cast<CPluginControl_Linear*>(c);
      ASSERT_NE(lin, nullptr) << r.name;
      EXPECT_EQ(lin->GetMin(), r.min);
      EXPECT_EQ(lin->GetMax(), r.max);
      EXPECT_NEAR(lin->HostValueToDouble(lin->GetDefaultValue()), r.defaultValue, 1e-6);
    } else {
      auto* d = dynamic_cast<CPluginControl_Discrete*>(c);
      ASSERT_NE(d, nullptr) << r.name;
      EXPECT_EQ(dynamic_cast<CPluginControl_List*>(c) != nullptr, std::string(r.kind) == "list") << r.name;
      EXPECT_EQ(d->GetMin(), r.min) << r.name;
      EXPECT_EQ(d->GetMax(), r.max) << r.name;
      EXPECT_EQ(d->HostValueToInt(d->GetDefaultValue()), r.defaultValue) << r.name;
    }
  }
  auto* mode = dynamic_cast<CPluginControl_List*>(p->ControlAt(FixturePlug::kMode + 2));
  EXPECT_EQ(mode->GetTexts(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(host.plug->GetSampleRate(), 44100.0);
}

// A plug-in whose constructor moves parameters away from their declared defaults (the product's
// start-up preset file) before any control exists: every control holds the value the plug-in runs
// with; number controls take those values as their defaults too, so a host's reset returns there,
// while lists keep the declared defaults.
TEST(HostControls, ControlsStartAtTheConstructorsValuesWhichNumbersAlsoTakeAsDefaults) {
  FixturePlug::Settings settings;
  // An integer left between whole numbers is truncated towards zero, as every integer value the host
  // hears.
  settings.startValues = {{FixturePlug::kSwitch, 1.0},
                          {FixturePlug::kCount, 7.0},
                          {FixturePlug::kOffset, -1.7},
                          {FixturePlug::kMode, 2.0},
                          {FixturePlug::kGain, 5.0}};
  FixtureHost host(settings);
  struct Row {
    int param;
    double runsAt, value, defaultValue;
  } rows[] = {{FixturePlug::kSwitch, 1, 1, 0},      {FixturePlug::kCount, 7, 7, 7},
              {FixturePlug::kOffset, -1.7, -1, -1}, {FixturePlug::kMode, 2, 2, 1},
              {FixturePlug::kGain, 5, 5, 5},        {FixturePlug::kMix, 100, 100, 100}};
  for (const Row& r : rows) {
    int32_t value = 0, defaultValue = 0;
    ASSERT_EQ(host.process->ReadControlValue(r.param + 2, &value), 0);
    ASSERT_EQ(host.process->ReadControlDefault(r.param + 2, &defaultValue), 0);
    const CPluginControl* c = host.process->ControlAt(r.param + 2);
    if (auto* lin = dynamic_cast<const CPluginControl_Continuous*>(c)) {
      EXPECT_NEAR(lin->HostValueToDouble(value), r.value, 1e-6) << c->GetName();
      EXPECT_NEAR(lin->HostValueToDouble(defaultValue), r.defaultValue, 1e-6) << c->GetName();
    } else {
      auto* d = dynamic_cast<const CPluginControl_Discrete*>(c);
      ASSERT_NE(d, nullptr) << c->GetName();
      EXPECT_EQ(d->HostValueToInt(value), r.value) << c->GetName();
      EXPECT_EQ(d->HostValueToInt(defaultValue), r.defaultValue) << c->GetName();
    }
    EXPECT_EQ(host.plug->GetParam(r.param)->Value(), r.runsAt) << c->GetName();
  }
}

TEST(HostControls, ValuesTravelBothWaysAndTheBypassNeverReachesThePlugIn) {
  FixtureHost host;
  IPlugProcessRTAS* p = host.process;
  auto* mode = dynamic_cast<CPluginControl_Discrete*>(p->ControlAt(FixturePlug::kMode + 2));
  // Plug-in -> host: an enum at 2 is list position 2, and comes back as 2.0.
  host.plug->GetParam(FixturePlug::kMode)->SetValue(2.0);
  host.plug->ReportParamToHost(FixturePlug::kMode, 1.0);
  EXPECT_EQ(mode->HostValueToInt(mode->GetValue()), 2);
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kMode)->Value(), 2.0);
  // A double survives plug-in -> host -> plug-in within the grid.
  host.plug->GetParam(FixturePlug::kGain)->SetValue(-12.3456);
  host.plug->ReportParamToHost(FixturePlug::kGain, 0.0);
  EXPECT_NEAR(host.plug->GetParam(FixturePlug::kGain)->Value(), -12.3456, 78.0 / 4294967296.0);
  // Control 1 and invalid indices never reach HandleParamChange.
  host.plug->paramChangeLog.clear();
  for (int control : {1, 0, -3, FixturePlug::kNumParams + 2, 1000}) host.instance->SetControl(control, 12345);
  p->ApplyHostControlChange(1);
  host.plug->ApplyControlFromHost(1);
  host.plug->ApplyControlFromHost(FixturePlug::kNumParams + 2);
  EXPECT_TRUE(host.plug->paramChangeLog.empty());
  // Reports and gestures for "no parameter" leave the bypass alone.
  host.process->TakeControlEvents();
  host.plug->BeginHostParamEdit(-1);
  host.plug->ReportParamToHost(-1, 0.5);
  host.plug->EndHostParamEdit(-1);
  host.plug->ReportParamToHost(FixturePlug::kNumParams, 0.5);
  EXPECT_TRUE(host.process->TakeControlEvents().empty());
}

TEST(HostControls, ValuesBeyondTheRangeAreStoredAsTheBoundAfterTheEditorSawThem) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixtureHost host(settings);
  auto* g = dynamic_cast<FixtureGraphics*>(host.plug->GetGUI());
  ASSERT_NE(g, nullptr);
  g->pushes.clear();
  // Offset's control spans -2..7 while the parameter spans -2.5..7.5: control -2 is inside,
  // and a parameter narrower than its control is clamped. Use Count (0..10) with a control at 10.
  auto* offset = dynamic_cast<CPluginControl_Discrete*>(host.process->ControlAt(FixturePlug::kOffset + 2));
  host.instance->SetControl(FixturePlug::kOffset + 2, offset->IntToHostValue(7));
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kOffset)->Value(), 7.0);
  // Narrow the parameter below its control: the host's value is clamped on the way in.
  host.plug->GetParam(FixturePlug::kOffset)->ConfigureDouble("Offset", 1.0, -2.5, 5.0, 1.0);
  host.instance->SetControl(FixturePlug::kOffset + 2, offset->IntToHostValue(7));
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kOffset)->Value(), 5.0);
  ASSERT_FALSE(g->pushes.empty());
  EXPECT_EQ(g->pushes.back(), (std::pair<int, double>{FixturePlug::kOffset, 7.0}));
}

TEST(HostControls, ProgramChangeBracketsEveryParameterInBothReturnModes) {
  for (bool deferred : {false, true}) {
    HostInstance::Setup setup;
    setup.deferredValueReturn = deferred;
    FixtureHost host(FixturePlug::Settings{}, setup);
    host.process->TakeControlEvents();
    host.plug->paramChangeLog.clear();
    host.plug->ReportProgramChangeToHost();
    const auto events = host.process->TakeControlEvents();
    ASSERT_EQ(events.size(), 3u * FixturePlug::kNumParams);
    for (int i = 0; i < FixturePlug::kNumParams; ++i) {
      EXPECT_EQ(events[3 * i].kind, ControlEvent::kOpenGesture);
      EXPECT_EQ(events[3 * i + 1].kind, ControlEvent::kWrite);
      EXPECT_EQ(events[3 * i + 1].gestureDepth, 1);
      EXPECT_EQ(events[3 * i + 2].kind, ControlEvent::kCloseGesture);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(events[3 * i + k].index, i + 2);
    }
    // The returned values reach the plug-in at once, or at the host's next idle.
    EXPECT_EQ(host.plug->paramChangeLog.size(), deferred ? 0u : static_cast<size_t>(FixturePlug::kNumParams));
    host.instance->Idle();
    EXPECT_EQ(host.plug->paramChangeLog.size(), static_cast<size_t>(FixturePlug::kNumParams));
  }
}

TEST(HostControls, EditorEditReachesTheHostInsideItsGestureWithoutDeadlock) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixtureHost host(settings);
  host.process->TakeControlEvents();
  host.plug->paramChangeLog.clear();
  host.plug->BeginHostParamEdit(FixturePlug::kGain);
  host.plug->SetParameterFromGUI(FixturePlug::kGain, 0.75);
  host.plug->EndHostParamEdit(FixturePlug::kGain);
  const auto events = host.process->TakeControlEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, ControlEvent::kWrite);
  EXPECT_EQ(events[1].gestureDepth, 1);
  // HandleParamChange for the return and for the edit itself.
  EXPECT_EQ(host.plug->paramChangeLog, (std::vector<int>{FixturePlug::kGain, FixturePlug::kGain}));
}

TEST(HostControls, AutomationQuestions) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixtureHost host(settings);
  struct Row {
    int control;
    int32_t result;
    int16_t yes;
  } rows[] = {{1, 0, 1},   {FixturePlug::kGain + 2, 0, 1},      {FixturePlug::kMix + 2, 0, 0}, {0, -1, 0},
              {-4, -1, 0}, {FixturePlug::kNumParams + 2, -1, 0}};
  for (const Row& r : rows) {
    int16_t yes = 99;
    const int32_t result = host.process->CanAutomateControl(r.control, &yes);
    EXPECT_EQ(result == 0, r.result == 0) << r.control;
    EXPECT_EQ(yes, r.yes) << r.control;
  }
  auto* g = dynamic_cast<IGraphics*>(host.plug->GetGUI());
  int control = -1;
  EXPECT_EQ(host.process->ControlUnderMouse(Point16{}, &control), 0);
  EXPECT_EQ(control, 0);  // nothing clicked
  EXPECT_EQ(g->GetAutomationParamAt(20, 20), FixturePlug::kGain);
  EXPECT_EQ(host.process->ControlUnderMouse(Point16{}, &control), 0);
  EXPECT_EQ(control, FixturePlug::kGain + 2);
  EXPECT_EQ(host.process->ControlUnderMouse(Point16{}, &control), 0);
  EXPECT_EQ(control, 0);  // consumed by the first answer

  FixtureHost plain;  // no editor: always 0
  control = -1;
  EXPECT_EQ(plain.process->ControlUnderMouse(Point16{}, &control), 0);
  EXPECT_EQ(control, 0);
}

}  // namespace
