/*
 * Tests the plug-in base class through TestPlug, a fake subclass that records each host report and
 * change notification along with whether the plug-in mutex was held at that moment. The tests
 * cover several areas: parsing of the channel-configuration text, the state right after
 * construction, how names are cut, and the editor path of a parameter change with its lock and
 * call order. They also check editor ownership, host identification and the default hooks. Each
 * test builds its own plug-in, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "fakes/FakeGraphics.h"
#include "fakes/TestPlug.h"
#include "framework/IPlugBase.h"

namespace {

using Call = TestPlug::Call;

// The text is a list of "in-out" pairs separated by spaces, and the input and output counts are
// the largest of any pair. For example, "0-2 3-1" gives 3 inputs and 2 outputs. A double space
// adds one more config (3 for "1-1  2-2"), a field that cannot be read counts as 0, and null text
// gives no configs.
TEST(IPlugBase, ChannelTextTable) {
  struct Case {
    const char* text;
    int configs, inputs, outputs;
  };
  const Case cases[] = {{"2-1", 1, 2, 1},     {"1-1 2-2", 2, 2, 2}, {nullptr, 0, 0, 0},
                        {"0-2 3-1", 2, 3, 2}, {"x-1", 1, 0, 0},     {"1-1  2-2", 3, 2, 2}};
  for (const Case& c : cases) {
    TestPlug plug(1, c.text);
    EXPECT_EQ(plug.NChannelConfigs(), c.configs) << (c.text ? c.text : "null");
    EXPECT_EQ(plug.NInChannels(), c.inputs) << (c.text ? c.text : "null");
    EXPECT_EQ(plug.NOutChannels(), c.outputs) << (c.text ? c.text : "null");
  }
  TestPlug plug(1, "1-1 2-2");
  EXPECT_EQ(plug.GetChannelConfig(1)->nIn, 2);
  EXPECT_EQ(plug.GetChannelConfig(1)->nOut, 2);
  // An index past the last config returns null rather than reading beyond the table.
  EXPECT_EQ(plug.GetChannelConfig(2), nullptr);
  TestPlug unreadable(1, "x-1");  // a value that cannot be read stays 0
  EXPECT_EQ(unreadable.GetChannelConfig(0)->nIn, 0);
  EXPECT_EQ(unreadable.GetChannelConfig(0)->nOut, 0);
}

TEST(IPlugBase, ConstructionState) {
  // The arguments are 5 parameters, "2-1" channels, 3 preset slots and a latency of 64. That
  // latency, together with inputs, gives a delay line of length 64. The "0-1" plug-in below has no
  // inputs and so gets no delay line.
  TestPlug plug(5, "2-1", 3, 64);
  EXPECT_EQ(plug.NParams(), 5);
  EXPECT_NE(plug.GetParam(4), nullptr);
  EXPECT_EQ(plug.GetParam(5), nullptr);
  EXPECT_EQ(plug.GetParam(-1), nullptr);
  EXPECT_EQ(plug.NPresets(), 3);
  // Each slot starts uninitialised and is named "empty " followed by its index.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(plug.GetPresetSlot(i)->name), "empty " + std::to_string(i));
    EXPECT_FALSE(plug.GetPresetSlot(i)->initialised);
  }
  EXPECT_STREQ(plug.GetEffectName(), "TestPlug");
  EXPECT_STREQ(plug.GetMakerName(), "Tests");
  EXPECT_EQ(plug.GetVersion(), 0x010203);
  EXPECT_EQ(plug.GetHostCode(), -1);
  EXPECT_EQ(plug.GetHostVersion(), 0);
  EXPECT_EQ(plug.GetFormatCode(), 3);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.GetBlockSize(), 1024);
  EXPECT_EQ(plug.GetLatency(), 64);
  ASSERT_NE(plug.GetDelayLine(), nullptr);
  EXPECT_EQ(plug.GetDelayLine()->GetLength(), 64);
  EXPECT_EQ(plug.GetEditorWidth(), -1);
  EXPECT_FALSE(plug.IsXMLStateMode());
  EXPECT_FALSE(plug.IsHostBypassed());
  EXPECT_FALSE(plug.GetProcessWhileBypassed());
  EXPECT_TRUE(plug.GetOptionB());
  EXPECT_EQ(plug.GetGUI(), nullptr);
  // Input connection follows the input count of "2-1": index 1 is connected, index 2 and any
  // negative index are not.
  EXPECT_TRUE(plug.IsInputConnected(1));
  EXPECT_FALSE(plug.IsInputConnected(2));
  EXPECT_FALSE(plug.IsOutputConnected(-1));
  TestPlug noInputs(1, "0-1");
  EXPECT_EQ(noInputs.GetDelayLine(), nullptr);
}

// NamedPlug derives from IPlugBase directly and stubs every host callback. Each name is copied
// into a field that holds 127 characters plus the terminator, so a 300-character name comes back
// as 127 characters. A null name gives an empty string.
TEST(IPlugBase, NamesLongerThanTheirFieldsAreCut) {
  const std::string longName(300, 'n');
  class NamedPlug : public IPlugBase {
   public:
    explicit NamedPlug(const char* name)
        : IPlugBase(0, "1-1", 0, name, name, name, 0, 0, 0, 0, false, false, false, 0) {}
    void BeginHostParamEdit(int) override {}
    void ReportParamToHost(int, double) override {}
    void EndHostParamEdit(int) override {}
    void ReportProgramChangeToHost() override {}
    double GetTransportSamplePos() override { return 0; }
    double GetTransportTempo() override { return 0; }
    void GetTransportTimeSig(int*, int*) override {}
    void GetTransportInfo(ITransportInfo*) override {}
    bool RequestEditorResize(int, int, int) override { return false; }
    bool SendEvent(IPlugEvent*) override { return false; }
  };
  NamedPlug plug(longName.c_str());
  EXPECT_EQ(std::strlen(plug.GetEffectName()), 127u);
  EXPECT_EQ(std::strlen(plug.GetProductName()), 127u);
  EXPECT_EQ(std::strlen(plug.GetMakerName()), 127u);
  NamedPlug unnamed(nullptr);
  EXPECT_STREQ(unnamed.GetEffectName(), "");
}

// The editor path: the parameter takes the value, the host hears of it, then the handler runs,
// all while the plug-in mutex is held (probed from another thread inside each callback).
TEST(IPlugBase, SetParameterFromGUIOrderUnderTheMutex) {
  TestPlug plug(3);
  plug.GetParam(1)->ConfigureDouble("Gain", 0, -48, 48, 0.1, "dB");
  // The GUI value is normalized. On the -48..48 range, 0.75 maps to -48 + 0.75 * 96 = 24 dB, which
  // is what the handler's record sees. The host report still carries the normalized 0.75.
  plug.SetParameterFromGUI(1, 0.75);
  ASSERT_EQ(plug.records.size(), 2u);
  EXPECT_EQ(plug.records[0].call, Call::kReport);
  EXPECT_EQ(plug.records[0].paramIdx, 1);
  EXPECT_EQ(plug.records[0].value, 0.75);
  EXPECT_TRUE(plug.records[0].mutexHeld);
  EXPECT_EQ(plug.records[1].call, Call::kParamChange);
  EXPECT_EQ(plug.records[1].value, 24.0);  // the value was stored before the handler ran
  EXPECT_TRUE(plug.records[1].mutexHeld);
  EXPECT_FALSE(plug.MutexHeld());  // released afterwards
}

// Command ids share the index space above the parameters: no parameter to set, nothing to report,
// but the handler hears of them. Negative indexes do nothing.
TEST(IPlugBase, SetParameterFromGUIWithIndexesOutsideTheParameters) {
  TestPlug plug(3);
  // Indexes at or above NParams (3 here) skip the set and the report, but still reach the change
  // handler with their index unchanged.
  for (int idx : {3, 137, 140, 1000000}) {
    plug.records.clear();
    plug.SetParameterFromGUI(idx, 0.5);
    ASSERT_EQ(plug.records.size(), 1u) << idx;
    EXPECT_EQ(plug.records[0].call, Call::kParamChange);
    EXPECT_EQ(plug.records[0].paramIdx, idx);
  }
  plug.records.clear();
  plug.SetParameterFromGUI(-1, 0.5);
  // SetParameterFromGUI1 records nothing for a negative index or for an index past the parameters,
  // unlike SetParameterFromGUI.
  plug.SetParameterFromGUI1(-1, 0.5, true);
  plug.SetParameterFromGUI1(3, 0.5, false);
  EXPECT_TRUE(plug.records.empty());
}

// SetParameterFromGUI1 takes a plain value (1000 Hz), stores it and reports its normalized form to
// the host under the lock. No change notification follows, so exactly one record is expected.
TEST(IPlugBase, SetParameterFromGUI1ConvertsAndSkipsTheHandler) {
  TestPlug plug(2);
  plug.GetParam(0)->ConfigureDouble("Freq", 1000, 50, 20000, 1, "Hz");
  plug.GetParam(0)->SetShapeFromDecades();
  plug.SetParameterFromGUI1(0, 1000, false);
  ASSERT_EQ(plug.records.size(), 1u);
  EXPECT_EQ(plug.records[0].call, Call::kReport);
  EXPECT_NEAR(plug.records[0].value, plug.GetParam(0)->ValueToNormalized(1000), 1e-15);
  EXPECT_TRUE(plug.records[0].mutexHeld);
  EXPECT_NEAR(plug.GetParam(0)->Value(), 1000, 1e-9);
}

// On attach, the editor's bitmaps are created once and every normalized value is pushed in index
// order. The enum defaults to 2 of 5 values, which gives 2/4 = 0.5. Gain 12 on -48..48 gives 60/96
// = 0.625. The plug-in owns the attached editor.
TEST(IPlugBase, AttachEditorPushesEveryValueAndOwnsTheEditor) {
  int destroyed = 0;
  {
    TestPlug plug(3);
    plug.GetParam(0)->ConfigureEnum("Mode", 2, 5);
    plug.GetParam(2)->ConfigureDouble("Gain", 12, -48, 48, 0.1);
    auto* gui = new FakeGraphics(&plug, &destroyed);
    plug.AttachEditor(gui);
    EXPECT_EQ(plug.GetGUI(), gui);
    EXPECT_EQ(gui->CreateDrawBitmapsCalls(), 1);
    ASSERT_EQ(gui->ParamPushes().size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(gui->ParamPushes()[i].paramIdx, i);
      EXPECT_TRUE(gui->ParamPushes()[i].normalized);
      EXPECT_EQ(gui->ParamPushes()[i].value, plug.GetParam(i)->GetNormalizedValue());
    }
    EXPECT_EQ(gui->ParamPushes()[0].value, 0.5);
    EXPECT_EQ(gui->ParamPushes()[2].value, 0.625);

    plug.AttachEditor(gui);  // the same editor again is not deleted
    EXPECT_EQ(destroyed, 0);
    plug.AttachEditor(new FakeGraphics(&plug, &destroyed));  // a new one replaces (and frees) the old
    EXPECT_EQ(destroyed, 1);
  }
  EXPECT_EQ(destroyed, 2);  // the plug-in deletes its editor
}

// A null editor changes nothing and does not wait for the mutex.
TEST(IPlugBase, AttachNullEditorKeepsTheEditorAndTakesNoLock) {
  TestPlug plug(1);
  auto* gui = new FakeGraphics(&plug);
  plug.AttachEditor(gui);
  std::promise<void> locked, release;
  // The holder thread keeps the plug-in mutex until it is released. If AttachEditor(nullptr)
  // waited for that lock, the async call would miss the 5-second window.
  std::thread holder([&] {
    IMutexLock lock(plug.GetMutex());
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto attach = std::async(std::launch::async, [&] { plug.AttachEditor(nullptr); });
  const bool finished = attach.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // The lock is released before join and before the checks, so a stalled attach can still finish
  // and the async future's destructor does not block forever.
  release.set_value();
  holder.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(plug.GetGUI(), gui);
}

TEST(IPlugBase, DeleteEditorBeforeTheDerivedPartGoesAway) {
  int destroyed = 0;
  TestPlug plug(1);
  plug.AttachEditor(new FakeGraphics(&plug, &destroyed));
  // DeleteEditor frees the editor at once and leaves GetGUI null, so the plug-in has no editor
  // left to delete later.
  plug.DeleteEditor();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(plug.GetGUI(), nullptr);
}

TEST(IPlugBase, HostIdentity) {
  TestPlug plug(1);
  EXPECT_EQ(plug.GetHostName(), "Unknown");
  // The host text is mapped to a host code, and the version is stored as given. A null host gives
  // code 0 and the name "Unknown".
  plug.SetHost("ProTools", 0x0A0000);
  EXPECT_EQ(plug.GetHostCode(), 2);
  EXPECT_EQ(plug.GetHostVersion(), 0x0A0000);
  EXPECT_EQ(plug.GetHostName(), "ProTools");
  EXPECT_STREQ(plug.GetFormatName(), "RTAS");
  EXPECT_STREQ(plug.GetArchName(), "x32");
  plug.SetHost(nullptr, 10);
  EXPECT_EQ(plug.GetHostCode(), 0);
  EXPECT_EQ(plug.GetHostName(), "Unknown");
  const std::string huge(100000, 'q');
  // A recognised name at the end of a 100000-character string is still found, so the match does
  // not depend on a fixed-size copy of the host text.
  plug.SetHost((huge + "reaper").c_str(), 1);  // a host name of any length
  EXPECT_EQ(plug.GetHostCode(), 1);

  plug.SetPresetIdentity("Quendrasyn", "VORNMono", "2.2.5");
  EXPECT_EQ(plug.GetPresetVendor(), "Quendrasyn");
  EXPECT_EQ(plug.GetPresetName(), "VORNMono");
  EXPECT_EQ(plug.GetPresetVersion(), "2.2.5");
}

// The default hooks: GetSpareText returns false and empties the caller's buffer, state access is
// allowed for both kinds checked, and ReceiveEvent rejects a null event. Reset and
// HandleActivation must not leave the mutex held.
TEST(IPlugBase, DefaultHooks) {
  TestPlug plug(1);
  char text[4] = "abc";
  EXPECT_FALSE(plug.GetSpareText(0, text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(plug.PermitsStateAccess(kStateApplyXml));
  EXPECT_TRUE(plug.PermitsStateAccess(kStateWritePlain));
  EXPECT_FALSE(plug.ReceiveEvent(nullptr));
  EXPECT_FALSE(plug.IsOfflineRendering());
  EXPECT_EQ(plug.GetGainReductionDb(), 0.0);
  plug.Reset();
  plug.HandleActivation(true);
  EXPECT_FALSE(plug.MutexHeld());
}

}  // namespace
