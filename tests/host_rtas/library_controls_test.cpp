// The host library's control value mappings, bypass, gestures and value returns, and its view
// registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/rtas_sdk/PluginControls.h"
#include "platform/rtas_sdk/Process.h"
#include "platform/rtas_sdk/Views.h"

namespace {

// Host values use the whole int32 range, with a control's minimum at kMin32 and its maximum at
// kMax32.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

TEST(ControlMapping, DiscreteIsAnInversePairOverTheWholeRange) {
  struct Case {
    int min, max;
  } cases[] = {{0, 1}, {0, 10}, {-2, 7}, {-100, 100}, {0, 12}, {-1000000, 1000000}};
  for (const Case& c : cases) {
    CPluginControl_Discrete control(1, "d", c.min, c.max, c.min, true);
    EXPECT_EQ(control.IntToHostValue(c.min), kMin32);
    EXPECT_EQ(control.IntToHostValue(c.max), kMax32);
    // This keeps about 997 samples per range: -1000000..1000000 gives a step of 2000000/997 =
    // 2006, while 0..10 gives a step of 1, so every value is checked.
    const int step = std::max(1, (c.max - c.min) / 997);
    for (int k = c.min; k <= c.max; k += step)
      EXPECT_EQ(control.HostValueToInt(control.IntToHostValue(k)), k);
    // Out of range clamps.
    EXPECT_EQ(control.IntToHostValue(c.max + 5), kMax32);
    EXPECT_EQ(control.IntToHostValue(c.min - 5), kMin32);
    // Extreme int inputs must clamp to the ends rather than wrap when the range is scaled.
    EXPECT_EQ(control.IntToHostValue(std::numeric_limits<int>::max()), kMax32);
    EXPECT_EQ(control.IntToHostValue(std::numeric_limits<int>::min()), kMin32);
  }
}

TEST(ControlMapping, ContinuousRoundTripsWithinTheGridAndClamps) {
  struct Case {
    double min, max;
  } cases[] = {{0.0, 1.0}, {-48.0, 30.0}, {50.0, 20000.0}, {0.01, 30.0}, {-1e6, 1e6}};
  for (const Case& c : cases) {
    CPluginControl_Continuous control(1, "c", c.min, c.max, c.min, true);
    // The tolerance is one step of a 2^32-point grid over the range, for example 78/2^32 for
    // -48..30, which is as fine as a 32-bit host value can resolve.
    const double tolerance = (c.max - c.min) / 4294967296.0;
    EXPECT_EQ(control.DoubleToHostValue(c.min), kMin32);
    EXPECT_EQ(control.DoubleToHostValue(c.max), kMax32);
    for (int i = 0; i <= 100; ++i) {
      const double v = c.min + (c.max - c.min) * i / 100.0;
      EXPECT_NEAR(control.HostValueToDouble(control.DoubleToHostValue(v)), v, tolerance)
          << c.min << ".." << c.max;
    }
    EXPECT_EQ(control.DoubleToHostValue(c.max * 10 + 1), kMax32);
    EXPECT_EQ(control.DoubleToHostValue(c.min - 1e9), kMin32);
    // NaN maps to the minimum, and each infinity maps to the end with its sign.
    EXPECT_EQ(control.DoubleToHostValue(std::numeric_limits<double>::quiet_NaN()), kMin32);
    EXPECT_EQ(control.DoubleToHostValue(std::numeric_limits<double>::infinity()), kMax32);
    EXPECT_EQ(control.DoubleToHostValue(-std::numeric_limits<double>::infinity()), kMin32);
  }
}

// These ranges have no span: every host value reads back as the only possible value (0 or 2.0),
// and any input maps to kMin32.
TEST(ControlMapping, EmptyAndSingleValueRangesAreSafe) {
  CPluginControl_List empty(1, "l", {}, 0, true);
  CPluginControl_List one(1, "l", {"only"}, 0, true);
  CPluginControl_Continuous flat(1, "c", 2.0, 2.0, 2.0, true);
  for (int32_t host : {kMin32, 0, kMax32}) {
    EXPECT_EQ(empty.HostValueToInt(host), 0);
    EXPECT_EQ(one.HostValueToInt(host), 0);
    EXPECT_EQ(flat.HostValueToDouble(host), 2.0);
  }
  EXPECT_EQ(one.IntToHostValue(3), kMin32);
  EXPECT_EQ(flat.DoubleToHostValue(5.0), kMin32);
  // A default of 2 on a three-entry list is its highest index, so it must read back as 2 through
  // the host value.
  CPluginControl_List three(1, "l", {"a", "b", "c"}, 2, true);
  EXPECT_EQ(three.GetMax(), 2);
  EXPECT_EQ(three.HostValueToInt(three.GetDefaultValue()), 2);
}

// Records, in order, each control index the process applies, so the test can tell immediate
// returns from deferred ones.
struct RecordingProcess : CEffectProcess {
  std::vector<int> applied;
  void ApplyHostControlChange(int index) override { applied.push_back(index); }
};

TEST(LibraryProcess, BypassIsOnExactlyWhileItsControlIsAboveZero) {
  RecordingProcess p;
  p.AppendHostControl(new CPluginControl_OnOff(FourCC("bypa"), "Bypass", false, true));
  // Index 1 is the first appended control, because controls are numbered from 1.
  p.SetBypassControlIndex(1);
  for (int32_t v : {kMin32, -1, 0, 1, 5, kMax32}) {
    p.ControlAt(1)->SetValue(v);
    // Bypass is on only for strictly positive values, so 0 and every negative value, kMin32
    // included, leave it off.
    EXPECT_EQ(p.IsMasterBypassed(), v > 0) << v;
  }
  p.SetBypassControlIndex(7);  // no such control
  EXPECT_FALSE(p.IsMasterBypassed());
}

TEST(LibraryProcess, GesturesNestAndValuesReturnAtOnceOrDeferred) {
  RecordingProcess p;
  p.AppendHostControl(new CPluginControl_Discrete(1, "a", 0, 10, 0, true));
  p.AppendHostControl(new CPluginControl_Discrete(2, "b", 0, 10, 0, true));
  // With two controls the valid indices are 1 and 2, so 0 and 3 are rejected and ControlAt(3)
  // gives null.
  EXPECT_FALSE(p.IsValidControlIndex(0));
  EXPECT_FALSE(p.IsValidControlIndex(3));
  EXPECT_EQ(p.ControlAt(3), nullptr);

  // Gestures nest per control: two opens give a depth of 2, and the write made between them
  // records that depth.
  p.OpenControlGesture(2);
  p.OpenControlGesture(2);
  EXPECT_EQ(p.GestureDepth(2), 2);
  p.WriteControlValue(2, 42);
  p.CloseControlGesture(2);
  p.CloseControlGesture(2);
  p.CloseControlGesture(2);  // an extra close does not go below zero
  EXPECT_EQ(p.GestureDepth(2), 0);
  EXPECT_EQ(p.applied, std::vector<int>{2});
  auto events = p.TakeControlEvents();
  ASSERT_EQ(events.size(), 6u);
  // Index 2 is the write, because the two opens come before it.
  EXPECT_EQ(events[2].kind, ControlEvent::kWrite);
  EXPECT_EQ(events[2].value, 42);
  EXPECT_EQ(events[2].gestureDepth, 2);  // written while the gesture was open

  // In deferred mode writes are held until ServiceIdle and then applied in write order, which adds
  // 1 and 2 after the immediate 2 from earlier.
  p.SetValueReturnMode(CProcess::ValueReturn::kDeferred);
  p.WriteControlValue(1, 7);
  p.WriteControlValue(2, 8);
  EXPECT_EQ(p.applied.size(), 1u);
  p.ServiceIdle();
  EXPECT_EQ(p.applied, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(p.ControlAt(1)->GetValue(), 7);
  // Index 9 is outside 1..2, so nothing is queued and the next ServiceIdle applies nothing.
  p.WriteControlValue(9, 1);  // invalid: nothing recorded, nothing returned
  p.ServiceIdle();
  EXPECT_EQ(p.applied.size(), 3u);
}

// Counts constructions, so the test can show that rejected class strings never call a creator.
struct CountingView : CCustomView {
  static int made;
  CountingView() { ++made; }
};
int CountingView::made = 0;
CCustomView* MakeCountingView() {
  return new CountingView();
}

TEST(LibraryViews, ChildViewsComeFromRegisteredClassNamesOnly) {
  ClearViewCreators();
  RegisterViewCreator("CountingView", MakeCountingView);
  CNoResourceView top;
  // The accepted form is "!" followed by a registered class name and a bracketed part; the new
  // child gets the given width of 40 and height of 30.
  CPlugInView* child = top.AddChildView("!CountingView[('NoID')]", 0, 0, 40, 30, 1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetWidth(), 40);
  EXPECT_EQ(child->GetHeight(), 30);
  EXPECT_EQ(top.CountChildren(), 1);
  // Each bad string returns null and adds no child: an unknown class, a missing "!", a missing
  // bracket, an empty name, an empty string and null.
  for (const char* bad : std::initializer_list<const char*>{"!Unknown[('NoID')]", "CountingView[x]",
                                                            "!CountingView", "![x]", "", nullptr})
    EXPECT_EQ(top.AddChildView(bad, 0, 0, 1, 1, 0), nullptr) << (bad ? bad : "null");
  EXPECT_EQ(top.CountChildren(), 1);
  EXPECT_EQ(CountingView::made, 1);
  // Clearing again leaves the global registry empty for the tests that follow.
  ClearViewCreators();
}

}  // namespace
