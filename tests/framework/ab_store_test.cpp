// The A/B store: swapping through the editor, the side effects of parameter handlers, parameters
// that cannot change, the store's XML block and the reader's reject table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "StateTestSupport.h"
#include "fakes/FakeGraphics.h"
#include "fakes/TestPlug.h"
#include "framework/state/CMABStore.h"

namespace {

using namespace statetest;
using Call = TestPlug::Call;

enum { kScale = 0, kOsMode, kSolo1, kSolo2, kBandGain, kBandFreq, kSideAB, kCount };

class ABStore : public ::testing::Test {
 protected:
  ABStore() : plug_(kCount, "2-1", 1) {
    plug_.GetParam(kScale)->ConfigureEnum("GUI Scale", 3, 13);
    plug_.GetParam(kOsMode)->ConfigureEnum("OS Mode", 0, 3);
    plug_.GetParam(kSolo1)->ConfigureEnum("Solo 1", 0, 2);
    plug_.GetParam(kSolo2)->ConfigureEnum("Solo 2", 0, 2);
    plug_.GetParam(kBandGain)->ConfigureDouble("Band Gain", 0.0, -48.0, 30.0, 0.01);
    plug_.GetParam(kBandFreq)->ConfigureDouble("Band Freq", 1000.0, 50.0, 20000.0, 1.0);
    plug_.GetParam(kBandFreq)->SetShapeFromDecades();
    plug_.GetParam(kSideAB)->ConfigureEnum("Parameter AB", 0, 2);
    plug_.SetPresetIdentity("V", "N", "1.0");
    plug_.SetXMLStateMode(true);
  }

  // An editor with one control per parameter, and the store over parameters 1..5.
  void AttachEditorAndFill(bool bindGain = true) {
    editor_ = new FakeGraphics(&plug_);
    plug_.AttachEditor(editor_);
    for (int i = 0; i < kCount; ++i) {
      if (bindGain || i != kBandGain) editor_->BindControl(i, Param(i).GetNormalizedValue());
    }
    Fill();
  }
  void Fill() {
    store_.SetOwner(&plug_);
    for (int i = kOsMode; i <= kBandFreq; ++i) store_.AddParam(i);
  }
  // A user edit: through the editor when there is one.
  void Edit(int idx, double value) {
    if (editor_) {
      editor_->ApplyUserValueToControls(idx, value, false);
    } else {
      plug_.SetParameterFromGUI(idx, plug_.GetParam(idx)->ValueToNormalized(value));
    }
  }
  // Only for indices the fixture configured: a null parameter is a fault of the test itself.
  const IParam& Param(int idx) const {
    const IParam* p = plug_.GetParam(idx);
    if (!p) std::abort();
    return *p;
  }
  double Value(int idx) const { return Param(idx).Value(); }
  double Stored(int idx) const { return store_.GetStoredValue(idx - kOsMode); }

  TestPlug plug_;
  FakeGraphics* editor_ = nullptr;  // owned by the plug-in
  CMABStore store_;
};

TEST_F(ABStore, FreshStoreWritesEveryEntryAsAnABBlock) {
  plug_.GetParam(kBandGain)->SetValue(-6.5);
  Fill();
  ASSERT_EQ(store_.NEntries(), 5);
  IChunkBuffer chunk;
  chunk.Put(static_cast<std::int32_t>(3));  // behind other data, as in a state chunk
  ASSERT_TRUE(store_.CMABStore_Serialize(&chunk));
  TempDir dir;
  WriteFile(dir.Path() + "ab.xml", TextOfBlock(chunk, 4));
  EXPECT_EQ(EtreeOutline(dir.Path() + "ab.xml"),
            "0 PresetXMLTree [version=1] \n"
            "1 PluginVendor [] V\n"
            "1 PluginName [] N\n"
            "1 PluginVersion [] 1.0\n"
            "1 Preset [name=AB] \n"
            "2 Parameter [] \n"
            "3 Param [name=OS Mode val=0.000000] \n"
            "3 Param [name=Solo 1 val=0.000000] \n"
            "3 Param [name=Solo 2 val=0.000000] \n"
            "3 Param [name=Band Gain val=-6.500000] \n"
            "3 Param [name=Band Freq val=1000.000000] \n");

  CMABStore other;
  other.SetOwner(&plug_);
  for (int i = kOsMode; i <= kBandFreq; ++i) other.AddParam(i);
  other.CaptureCurrent();
  plug_.GetParam(kBandGain)->SetValue(0.0);
  EXPECT_EQ(other.CMABStore_UnSerialize(&chunk, 4), chunk.Size());
  EXPECT_EQ(other.GetStoredValue(kBandGain - kOsMode), -6.5);
  EXPECT_EQ(Value(kBandGain), 0.0);  // the reader changes no parameter
}

TEST_F(ABStore, SwapExchangesTheSidesThroughTheEditor) {
  AttachEditorAndFill();
  Edit(kOsMode, 1.0);  // 2x on side A
  plug_.records.clear();
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kOsMode), 0.0);
  EXPECT_EQ(Stored(kOsMode), 1.0);
  // The change reached the plug-in as a user edit: reported to the host and handled.
  bool reported = false, handled = false;
  for (const auto& r : plug_.records) {
    reported |= r.call == Call::kReport && r.paramIdx == kOsMode;
    handled |= r.call == Call::kParamChange && r.paramIdx == kOsMode;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(handled);
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kOsMode), 1.0);
  EXPECT_EQ(Stored(kOsMode), 0.0);

  // A shaped double survives many switches within rounding.
  Edit(kBandFreq, 1234.0);
  for (int i = 0; i < 20; ++i) store_.SwapWithCurrent();
  EXPECT_NEAR(Value(kBandFreq), 1234.0, 1e-6);
  EXPECT_NEAR(Stored(kBandFreq), 1000.0, 1e-6);
}

TEST_F(ABStore, CaptureThenSwapChangesNothing) {
  AttachEditorAndFill();
  Edit(kOsMode, 2.0);
  Edit(kBandGain, -12.0);
  store_.CaptureCurrent();
  plug_.records.clear();
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kOsMode), 2.0);
  EXPECT_EQ(Value(kBandGain), -12.0);
  EXPECT_EQ(Stored(kOsMode), 2.0);
  EXPECT_EQ(Stored(kBandGain), -12.0);
  EXPECT_TRUE(plug_.records.empty());  // no control took a new value
}

TEST_F(ABStore, ASwapFromInsideAHandlerDoesNothing) {
  AttachEditorAndFill();
  Edit(kOsMode, 1.0);
  Edit(kBandGain, 6.0);
  int nested = 0;
  plug_.onParamChange = [&](int) {
    ++nested;
    store_.SwapWithCurrent();
  };
  store_.SwapWithCurrent();
  plug_.onParamChange = nullptr;
  EXPECT_GT(nested, 0);
  EXPECT_EQ(Value(kOsMode), 0.0);
  EXPECT_EQ(Value(kBandGain), 0.0);
  EXPECT_EQ(Stored(kOsMode), 1.0);
  EXPECT_EQ(Stored(kBandGain), 6.0);
}

TEST_F(ABStore, HandlerSideEffectsDoNotLeakIntoTheOtherSide) {
  AttachEditorAndFill();
  // Exclusive solo: soloing one band un-solos the other, through the editor as the plug-in does.
  plug_.onParamChange = [&](int idx) {
    if (idx == kSolo1 && Value(kSolo1) == 1.0) editor_->ApplyUserValueToControls(kSolo2, 0.0, false);
    if (idx == kSolo2 && Value(kSolo2) == 1.0) editor_->ApplyUserValueToControls(kSolo1, 0.0, false);
  };
  Edit(kSolo1, 1.0);         // side A: band 1 soloed
  store_.SwapWithCurrent();  // side B starts as the fresh values
  Edit(kSolo2, 1.0);         // side B: band 2 soloed
  ASSERT_EQ(Stored(kSolo1), 1.0);
  ASSERT_EQ(Stored(kSolo2), 0.0);

  store_.SwapWithCurrent();  // back to A: soloing band 1 un-solos band 2 on the way
  EXPECT_EQ(Value(kSolo1), 1.0);
  EXPECT_EQ(Value(kSolo2), 0.0);
  EXPECT_EQ(Stored(kSolo1), 0.0);
  EXPECT_EQ(Stored(kSolo2), 1.0);  // side B is intact

  store_.SwapWithCurrent();  // and to B again
  EXPECT_EQ(Value(kSolo1), 0.0);
  EXPECT_EQ(Value(kSolo2), 1.0);
  EXPECT_EQ(Stored(kSolo1), 1.0);
  EXPECT_EQ(Stored(kSolo2), 0.0);
  plug_.onParamChange = nullptr;
}

TEST_F(ABStore, AParameterThatCannotChangeKeepsItsStoredValue) {
  AttachEditorAndFill(/*bindGain=*/false);
  Edit(kOsMode, 1.0);
  plug_.GetParam(kBandGain)->SetValue(-3.0);  // side A differs from the stored 0 dB
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kOsMode), 0.0);
  EXPECT_EQ(Value(kBandGain), -3.0);  // no control: the parameter stays
  EXPECT_EQ(Stored(kBandGain), 0.0);  // and side B's value is not lost
  EXPECT_EQ(Stored(kOsMode), 1.0);
}

TEST_F(ABStore, WithoutAnEditorTheSwapGoesStraightToTheParameters) {
  Fill();
  Edit(kOsMode, 2.0);
  plug_.records.clear();
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kOsMode), 0.0);
  EXPECT_EQ(Stored(kOsMode), 2.0);
  bool handled = false;
  for (const auto& r : plug_.records) handled |= r.call == Call::kParamChange && r.paramIdx == kOsMode;
  EXPECT_TRUE(handled);
}

TEST_F(ABStore, StoredValuesAreUnclampedUntilSwappedIn) {
  AttachEditorAndFill();
  IChunkBuffer chunk =
      Block(Doc("<Param name=\"Band Gain\" val=\"1000\" /><Param name=\"GUI Scale\" val=\"5\" />", "not AB"));
  EXPECT_EQ(store_.CMABStore_UnSerialize(&chunk, 0), chunk.Size());
  EXPECT_EQ(Stored(kBandGain), 1000.0);
  EXPECT_EQ(Value(kScale), 3.0);  // names outside the store are skipped
  store_.SwapWithCurrent();
  EXPECT_EQ(Value(kBandGain), 30.0);
  EXPECT_EQ(Stored(kBandGain), 0.0);
}

TEST_F(ABStore, ReaderRejectsDamagedOrForeignBlocksWithoutStoringAnything) {
  Fill();
  const std::string ok = "<Param name=\"OS Mode\" val=\"2\" />";
  struct Case {
    const char* what;
    IChunkBuffer chunk;
    int pos;
    int expected;  // -1: the block's end
  } cases[] = {
      {"other plug-in", Block(Doc(ok, "AB", "V", "Other")), 0, 0},
      {"negative position", Block(Doc(ok)), -1, 0},
      {"length beyond the bytes", Block(Doc(ok), 100000), 0, 0},
      {"negative length", Block(Doc(ok), -1), 0, 0},
      {"zero length", Block(Doc(ok), 0), 0, 0},
      {"not xml", Block("AB"), 0, 0},
      {"element among the params", Block(Doc(ok + "<x/>" + ok)), 0, 0},
      {"comment first", Block(Doc("<!--c-->" + ok)), 0, 0},
      {"nan and missing values",
       Block(Doc("<Param name=\"OS Mode\" val=\"nan\" /><Param name=\"Band Gain\" />"
                 "<Param name=\"Solo 1\" val=\"-inf\" />")),
       0, -1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(store_.CMABStore_UnSerialize(&c.chunk, c.pos), c.expected < 0 ? c.chunk.Size() : 0) << c.what;
    for (int i = kOsMode; i <= kBandFreq; ++i) {
      EXPECT_EQ(Stored(i), plug_.GetParam(i)->GetDefault()) << c.what << " " << i;
    }
  }
}

// A Param whose value cannot be read changes nothing: the other side keeps what it held. The
// parameter here has a default (and a stored value) other than 0, so taking the entry as 0 shows.
TEST_F(ABStore, AParamWithoutAReadableValueKeepsTheStoredValue) {
  IChunkBuffer before = Block(Doc("<Param name=\"Band Freq\" val=\"2500\" />"));
  struct Case {
    const char* what;
    const char* attribute;  // the Param's val attribute as written, or null for none
    double stored;          // Band Freq's stored value afterwards
  } const cases[] = {
      {"no val", nullptr, 2500.0},
      {"empty val", "", 2500.0},
      {"not a number", "abc", 2500.0},
      {"nan", "nan", 2500.0},
      {"infinite", "inf", 2500.0},
      {"minus infinite", "-inf", 2500.0},
      {"a number with a unit behind it", "250Hz", 250.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMABStore store;
    store.SetOwner(&plug_);
    for (int i = kOsMode; i <= kBandFreq; ++i) store.AddParam(i);
    ASSERT_EQ(store.CMABStore_UnSerialize(&before, 0), before.Size());
    ASSERT_EQ(store.GetStoredValue(kBandFreq - kOsMode), 2500.0);
    const std::string val = c.attribute ? std::string(" val=\"") + c.attribute + "\"" : "";
    // A readable Param after it is still read: the entry is skipped, the block is not refused.
    IChunkBuffer chunk =
        Block(Doc("<Param name=\"Band Freq\"" + val + " /><Param name=\"OS Mode\" val=\"2\" />"));
    EXPECT_EQ(store.CMABStore_UnSerialize(&chunk, 0), chunk.Size());
    EXPECT_EQ(store.GetStoredValue(kBandFreq - kOsMode), c.stored);
    EXPECT_EQ(store.GetStoredValue(kOsMode - kOsMode), 2.0);
    EXPECT_EQ(Value(kBandFreq), 1000.0);  // the reader changes no parameter
  }
}

}  // namespace
