// Preset slots: the makers with their typed (index, value) lists, loading a slot, naming, dropping
// free slots, re-storing the current preset and reporting every parameter to the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "StateTestSupport.h"
#include "fakes/FakeGraphics.h"
#include "fakes/TestPlug.h"

namespace {

using namespace statetest;
using Call = TestPlug::Call;

// The test plug-in with its makers' helpers in reach.
class PresetPlug : public TestPlug {
 public:
  // Test plug-in with nPresets slots; xml is handed to ConfigureParams to choose the storage mode,
  // and the using declaration makes NamedParamValues callable from the tests.
  explicit PresetPlug(int nPresets = 1, bool xml = false) : TestPlug(kNParams, "2-1", nPresets) {
    ConfigureParams(*this, xml);
  }
  using IPlugBase::NamedParamValues;
};

// The values a slot holds, read back through the plug-in's own reader (state restored after).
std::vector<double> SlotValues(PresetPlug& plug, int idx) {
  const std::vector<double> saved = Values(plug);
  plug.LoadPresetSlot(idx, false);
  const std::vector<double> values = Values(plug);
  for (int i = 0; i < plug.NParams(); ++i) plug.GetParam(i)->SetValue(saved[static_cast<size_t>(i)]);
  return values;
}

// NamedParamValues starts from the current values and applies the pairs in order. The marker keeps
// a value, and the later of two pairs for one index wins. Mode 1.6 becomes 2.0 because enum values
// are whole numbers. Indexes -1, kNParams and 1000000 are skipped, as are NaN and HUGE_VAL. Level
// 1000 stays above Level's range.
TEST(PresetMakers, NamedValuesTakeThePairsAndKeepTheRestCurrent) {
  PresetPlug plug;
  SetValues(plug, 0.25, 440.0, 1.0, 75.0);
  struct Case {
    const char* what;
    NamedParamList pairs;
    std::vector<double> expected;
  } cases[] = {
      {"no pairs: the current values", {}, {0.25, 440.0, 1.0, 75.0}},
      {"the marker keeps the current value",
       {{kFreq, kNoValueMarker}, {kLevel, 10.0}},
       {0.25, 440.0, 1.0, 10.0}},
      {"the later of two pairs wins", {{kGain, 0.1}, {kGain, 0.9}}, {0.9, 440.0, 1.0, 75.0}},
      {"whole numbers for an enum", {{kMode, 1.6}}, {0.25, 440.0, 2.0, 75.0}},
      {"the marker on an enum is the number 0", {{kMode, kNoValueMarker}}, {0.25, 440.0, 0.0, 75.0}},
      {"pairs that name no parameter are skipped",
       {{-1, 5.0}, {kNParams, 5.0}, {1000000, 5.0}, {kGain, 0.5}},
       {0.5, 440.0, 1.0, 75.0}},
      {"values that are not numbers are skipped",
       {{kGain, std::nan("")}, {kLevel, HUGE_VAL}},
       {0.25, 440.0, 1.0, 75.0}},
      {"values are stored unclamped", {{kLevel, 1000.0}}, {0.25, 440.0, 1.0, 1000.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(plug.NamedParamValues(c.pairs), c.expected) << c.what;
}

// In both modes the three first-free makers fill slots 0, 1 and 2 in call order. Named starts from
// the current values, defaults gives 0.5, 1000, 0, 50, and positional sets only as many parameters
// as its list holds.
TEST(PresetMakers, EachMakerFillsItsTargetInBothModes) {
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "xml" : "plain");
    PresetPlug plug(3, xml);
    SetValues(plug, 0.25, 440.0, 1.0, 75.0);
    plug.MakePresetFromNamedParams("named", {{kFreq, 880.0}});
    plug.MakePresetFromDefaults("defaults");
    plug.MakePreset("positional", {0.75, 100.0, 2.0});  // the list ends early: Level stays current
    EXPECT_STREQ(plug.GetPresetSlotName(0), "named");
    EXPECT_STREQ(plug.GetPresetSlotName(1), "defaults");
    EXPECT_STREQ(plug.GetPresetSlotName(2), "positional");
    EXPECT_EQ(SlotValues(plug, 0), (std::vector<double>{0.25, 880.0, 1.0, 75.0}));
    EXPECT_EQ(SlotValues(plug, 1), (std::vector<double>{0.5, 1000.0, 0.0, 50.0}));
    EXPECT_EQ(SlotValues(plug, 2), (std::vector<double>{0.75, 100.0, 2.0, 75.0}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(plug.GetPresetSlot(i)->initialised);

    // No free slot left: the first-free makers change nothing and add nothing. (Loading an XML
    // preset names slot 0 after the document, so its name is taken here.)
    const std::string nameBefore = plug.GetPresetSlotName(0);
    const int sizeBefore = plug.GetPresetSlot(0)->chunk.Size();
    plug.MakePreset("x", {0.0, 20.0, 0.0, 0.0});
    plug.MakePresetFromNamedParams("x", {{kGain, 0.0}});
    plug.MakePresetFromDefaults("x");
    EXPECT_EQ(plug.NPresets(), 3);
    EXPECT_EQ(plug.GetPresetSlotName(0), nameBefore);
    EXPECT_EQ(plug.GetPresetSlot(0)->chunk.Size(), sizeBefore);
  }
}

// "first", "twice", "third" and "dflts" all have five characters. The chunk size therefore stays
// the same only if each write replaces the slot's preset instead of adding to it.
TEST(PresetMakers, WritingIntoAnInitialisedSlotReplacesItsPreset) {
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "xml" : "plain");
    PresetPlug plug(2, xml);
    plug.SetPresetFromNamedParams(0, "first", {{kGain, 0.1}});
    const int oneSize = plug.GetPresetSlot(0)->chunk.Size();
    plug.SetPresetFromNamedParams(0, "twice", {{kGain, 0.2}});  // names of one length: same size
    EXPECT_EQ(plug.GetPresetSlot(0)->chunk.Size(), oneSize);
    EXPECT_EQ(SlotValues(plug, 0)[kGain], 0.2);
    plug.FillPresetFromNamedParams(plug.GetPresetSlot(0), "third", {{kGain, 0.3}});
    EXPECT_EQ(SlotValues(plug, 0)[kGain], 0.3);
    plug.FillPresetWithDefaults(plug.GetPresetSlot(0), "dflts");
    EXPECT_EQ(SlotValues(plug, 0)[kGain], 0.5);
    EXPECT_EQ(plug.GetPresetSlot(0)->chunk.Size(), oneSize);
    EXPECT_STREQ(plug.GetPresetSlotName(0), "dflts");

    // Out of range, an empty list or a null slot: nothing happens.
    plug.SetPresetFromNamedParams(-1, "x", {{kGain, 0.9}});
    plug.SetPresetFromNamedParams(2, "x", {{kGain, 0.9}});
    plug.SetPresetFromNamedParams(1, "x", {});
    plug.FillPresetFromNamedParams(nullptr, "x", {{kGain, 0.9}});
    plug.FillPresetWithDefaults(nullptr, "x");
    EXPECT_FALSE(plug.GetPresetSlot(1)->initialised);
    // Slot 1 keeps its default name, so none of the calls above reached it.
    EXPECT_STREQ(plug.GetPresetSlotName(1), "empty 1");
  }
}

// Starts with three slots; the added preset becomes slot 3 and is the only one flagged as added at
// run time.
TEST(PresetMakers, AddAppendsANamedSlotFlaggedAsAddedAtRunTime) {
  PresetPlug plug(3);
  plug.AddPresetFromNamedParams("Factory 1", {{kLevel, 12.5}});
  ASSERT_EQ(plug.NPresets(), 4);
  const IPresetSlot* added = plug.GetPresetSlot(3);
  EXPECT_TRUE(added->initialised);
  EXPECT_TRUE(added->addedAtRunTime);
  EXPECT_STREQ(added->name, "Factory 1");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(plug.GetPresetSlot(i)->addedAtRunTime);
  EXPECT_EQ(SlotValues(plug, 3)[kLevel], 12.5);
}

// Slot 0 is filled and renamed, and slot 1 is marked filled directly with a different name
// pattern, so slot 2 is the first free slot. Loading it stores the current values, names it "user
// preset 3" and makes it current.
TEST(PresetSlots, LoadingAFreeSlotStoresTheCurrentStateAsTheNextUserPreset) {
  PresetPlug plug(3);
  plug.SetPresetSlotName(0, "user preset 1");
  plug.SetPresetSlotName(1, "my user preset x");
  plug.MakePresetFromDefaults("unused");  // initialises slot 0, named "unused"
  plug.SetPresetSlotName(0, "user preset 1");
  plug.GetPresetSlot(1)->initialised = true;
  SetValues(plug, 0.3, 300.0, 2.0, 30.0);
  EXPECT_TRUE(plug.LoadPresetSlot(2, false));
  EXPECT_STREQ(plug.GetPresetSlotName(2), "user preset 3");
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 2);
  EXPECT_TRUE(plug.GetPresetSlot(2)->initialised);
  EXPECT_EQ(SlotValues(plug, 2), (std::vector<double>{0.3, 300.0, 2.0, 30.0}));
  // Index 3 is past the three slots and -1 is below zero; both are refused.
  EXPECT_FALSE(plug.LoadPresetSlot(3, false));
  EXPECT_FALSE(plug.LoadPresetSlot(-1, false));
}

// In both modes, loading slot 1 applies it with Level 1000 clamped to 100. It pushes every
// parameter to the attached editor in index order with its applied value and records one
// kParamChange per parameter.
TEST(PresetSlots, LoadingAnInitialisedSlotAppliesItAndShowsEveryValue) {
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml ? "xml" : "plain");
    PresetPlug plug(2, xml);
    auto* editor = new FakeGraphics(&plug);
    plug.AttachEditor(editor);
    plug.SetPresetFromNamedParams(1, "B", {{kGain, 0.9}, {kLevel, 1000.0}});
    // The records are cleared after filling the slot, so only the calls made by the load are
    // counted.
    editor->ClearRecords();
    plug.records.clear();
    EXPECT_TRUE(plug.LoadPresetSlot(1, false));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 1);
    EXPECT_EQ(Values(plug), (std::vector<double>{0.9, 1000.0, 0.0, 100.0}));  // clamped when applied
    ASSERT_EQ(editor->ParamPushes().size(), static_cast<size_t>(kNParams));
    for (int i = 0; i < kNParams; ++i) {
      EXPECT_EQ(editor->ParamPushes()[static_cast<size_t>(i)].paramIdx, i);
      EXPECT_EQ(editor->ParamPushes()[static_cast<size_t>(i)].value, Values(plug)[static_cast<size_t>(i)]);
    }
    int changes = 0;
    for (const auto& r : plug.records) changes += r.call == Call::kParamChange;
    EXPECT_EQ(changes, kNParams);

    // Flagged only: parameters without the partial-restore flag keep their values.
    plug.GetParam(kGain)->SetPartialRestore(false);
    SetValues(plug, 0.1, 20.0, 2.0, 0.0);
    EXPECT_TRUE(plug.LoadPresetSlot(1, true));
    EXPECT_EQ(Values(plug), (std::vector<double>{0.1, 1000.0, 0.0, 100.0}));
  }
}

// In XML mode, slot 1 is marked filled but its chunk holds the seven bytes "not xml". The load
// fails, the current index stays 0 and every value stays as set.
TEST(PresetSlots, ASlotThatDoesNotReadKeepsTheCurrentPreset) {
  PresetPlug plug(2, true);
  plug.MakePresetFromDefaults("A");
  IPresetSlot* slot = plug.GetPresetSlot(1);
  slot->initialised = true;
  slot->chunk.PutText("not xml", 7);
  SetValues(plug, 0.1, 200.0, 1.0, 5.0);
  EXPECT_FALSE(plug.LoadPresetSlot(1, false));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
  EXPECT_EQ(Values(plug), (std::vector<double>{0.1, 200.0, 1.0, 5.0}));
}

// Reading a name out of range gives "", and setting one is ignored. Names are cut to 255
// characters both by SetPresetSlotName and by a maker.
TEST(PresetSlots, NamesAreBoundedAndOutOfRangeIndexesAreHarmless) {
  PresetPlug plug(2);
  EXPECT_STREQ(plug.GetPresetSlotName(-1), "");
  EXPECT_STREQ(plug.GetPresetSlotName(2), "");
  plug.SetPresetSlotName(2, "nobody");
  plug.SetPresetSlotName(-1, "nobody");
  plug.SetPresetSlotName(1, std::string(10000, 'x').c_str());
  EXPECT_EQ(std::strlen(plug.GetPresetSlotName(1)), 255u);
  plug.MakePresetFromDefaults(std::string(300, 'y').c_str());
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(255, 'y'));
  // The source is the slot's own name buffer, so source and target are the same memory, and the
  // name must come through unchanged.
  plug.SetPresetSlotName(0, plug.GetPresetSlotName(0));  // a slot's own name
  EXPECT_EQ(std::string(plug.GetPresetSlotName(0)), std::string(255, 'y'));
}

// Slots 1 and 3 are free and get dropped. A and B keep their order, and the current index follows
// B from 2 to 1.
TEST(PresetSlots, DroppingFreeSlotsKeepsOrderAndTheCurrentPreset) {
  PresetPlug plug(4);
  plug.SetPresetFromNamedParams(0, "A", {{kGain, 0.1}});
  plug.SetPresetFromNamedParams(2, "B", {{kGain, 0.2}});
  ASSERT_TRUE(plug.LoadPresetSlot(2, false));  // B is current
  plug.DropFreePresetSlots();
  ASSERT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPresetSlotName(0), "A");
  EXPECT_STREQ(plug.GetPresetSlotName(1), "B");
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 1);
  // Re-storing the current preset therefore writes into B, not A.
  plug.GetParam(kGain)->SetValue(0.7);
  plug.ModifyCurrentPreset("B2");
  EXPECT_STREQ(plug.GetPresetSlotName(1), "B2");
  EXPECT_EQ(SlotValues(plug, 1)[kGain], 0.7);
  EXPECT_EQ(SlotValues(plug, 0)[kGain], 0.1);

  // With every slot free, all are dropped; the current index reads 0 with no slot, and both calls
  // below find nothing to act on.
  PresetPlug none(2);
  none.DropFreePresetSlots();
  EXPECT_EQ(none.NPresets(), 0);
  EXPECT_EQ(none.GetCurrentPresetIdx(), 0);
  none.ModifyCurrentPreset("x");  // no slot: nothing
  EXPECT_FALSE(none.LoadPresetSlot(0, false));
}

// One plain-mode slot. ModifyCurrentPreset re-stores the current values into it at 8 bytes per
// parameter, and an empty or null name keeps the slot's old name.
TEST(PresetSlots, ModifyCurrentPresetReStoresTheStateAndRenamesOnlyWithAName) {
  PresetPlug plug(1);
  plug.MakePresetFromDefaults("Start");
  plug.GetParam(kLevel)->SetValue(12.0);
  plug.ModifyCurrentPreset("");
  EXPECT_STREQ(plug.GetPresetSlotName(0), "Start");
  EXPECT_EQ(plug.GetPresetSlot(0)->chunk.Size(), 8 * kNParams);
  EXPECT_EQ(SlotValues(plug, 0)[kLevel], 12.0);
  plug.ModifyCurrentPreset(nullptr);
  EXPECT_STREQ(plug.GetPresetSlotName(0), "Start");
  plug.ModifyCurrentPreset("Renamed");
  EXPECT_STREQ(plug.GetPresetSlotName(0), "Renamed");
}

// One kReport record per parameter in index order, each carrying the normalised value and recorded
// while the fake's mutex was held.
TEST(PresetSlots, ReportAllParamsToHostUnderTheMutex) {
  PresetPlug plug;
  SetValues(plug, 0.25, 1000.0, 2.0, 50.0);
  plug.records.clear();
  plug.ReportAllParamsToHost();
  ASSERT_EQ(plug.records.size(), static_cast<size_t>(kNParams));
  for (int i = 0; i < kNParams; ++i) {
    const auto& r = plug.records[static_cast<size_t>(i)];
    EXPECT_EQ(r.call, Call::kReport);
    EXPECT_EQ(r.paramIdx, i);
    EXPECT_DOUBLE_EQ(r.value, plug.GetParam(i)->GetNormalizedValue());
    EXPECT_TRUE(r.mutexHeld);
  }
}

}  // namespace
