// The factory preset bank: its rows against the parameter declarations, the slot list a new
// instance carries, the stored XML read back by an independent parser, and what a recall changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "plugin/FactoryPresets.h"
#include "plugin/Ids.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"
#include "support/TestData.h"

namespace {

using vorn::test::ScopedDataHome;
using vorn::test::SourcePath;

constexpr int kSlots = 53;
const std::set<size_t> kGroupPairCounts = {95, 96, 97, 100, 101, 103, 104};

class FactoryBank : public ::testing::Test {
 protected:
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug{CreateVORNMonoInstance()};

  double Value(int idx) const { return plug->GetParam(idx)->Value(); }
  // The preset bar's recall: the slot's values, only the parameters a partial restore carries.
  void Recall(int slot) { ASSERT_TRUE(plug->LoadPresetSlot(slot, true)) << "slot " << slot; }
};

// The XML document inside a slot's chunk: from its first '<' to the '>' that closes its root.
std::string SlotXml(const IPresetSlot& slot) {
  const unsigned char* bytes = slot.chunk.GetBytes();
  const std::string all(reinterpret_cast<const char*>(bytes), static_cast<size_t>(slot.chunk.Size()));
  const size_t first = all.find('<');
  const size_t closing = all.rfind("</");
  if (first == std::string::npos || closing == std::string::npos) return "";
  const size_t end = all.find('>', closing);
  return end == std::string::npos ? "" : all.substr(first, end + 1 - first);
}

TEST_F(FactoryBank, EveryRowFitsTheParameterDeclarations) {
  const std::vector<FactoryPreset>& bank = FactoryPresetBank();
  ASSERT_EQ(bank.size(), 52u);
  for (size_t row = 0; row < bank.size(); ++row) {
    const FactoryPreset& preset = bank[row];
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(kGroupPairCounts.count(preset.params.size()), 1u) << preset.params.size() << " pairs";
    std::set<int> named;
    for (const NamedParam& pair : preset.params) {
      ASSERT_GE(pair.paramIdx, 0);
      ASSERT_LT(pair.paramIdx, kNumParams);
      EXPECT_TRUE(named.insert(pair.paramIdx).second) << "parameter " << pair.paramIdx << " named twice";
      const IParam* param = plug->GetParam(pair.paramIdx);
      ASSERT_TRUE(std::isfinite(pair.value));
      if (param->GetKind() != kTypeDouble) {
        EXPECT_EQ(pair.value, std::floor(pair.value)) << param->GetName();
      }
      // The one value stored outside its range on purpose: Q 100 of bands 10 and 11 in
      // "General - remove signal"; a recall clamps it to 30.
      const bool documentedOutlier = std::string(preset.name) == "General - remove signal" &&
                                     (pair.paramIdx == BandParam(9, kFilter_Q) ||
                                      pair.paramIdx == BandParam(10, kFilter_Q));
      if (documentedOutlier) {
        EXPECT_EQ(pair.value, 100.0);
      } else {
        EXPECT_GE(pair.value, param->GetMin()) << param->GetName();
        EXPECT_LE(pair.value, param->GetMax()) << param->GetName();
      }
    }
    // Every preset names the band board's seven fields of all twelve bands, never a Solo.
    for (int b = 0; b < kNumBands; ++b) {
      for (int field = kFilter_Active; field <= kFilter_Q; ++field) {
        EXPECT_EQ(named.count(BandParam(b, field)), 1u) << "band " << b + 1 << " field " << field;
      }
      EXPECT_EQ(named.count(BandParam(b, kFilter_Solo)), 0u);
    }
  }
}

TEST_F(FactoryBank, NewInstanceCarriesTheStartUpSlotAndTheBankInOrder) {
  ASSERT_EQ(plug->NPresets(), kSlots);
  const IPresetSlot* start = plug->GetPresetSlot(0);
  EXPECT_TRUE(start->initialised);
  EXPECT_STREQ(start->name, "Init");
  EXPECT_FALSE(start->addedAtRunTime);
  const std::vector<FactoryPreset>& bank = FactoryPresetBank();
  for (int i = 1; i < kSlots; ++i) {
    const IPresetSlot* slot = plug->GetPresetSlot(i);
    EXPECT_TRUE(slot->initialised);
    EXPECT_TRUE(slot->addedAtRunTime) << i;
    EXPECT_STREQ(slot->name, bank[i - 1].name);
  }
  EXPECT_STREQ(plug->GetPresetSlot(1)->name, "AI - Instr Normal");
  EXPECT_STREQ(plug->GetPresetSlot(52)->name, "General - custom threshold");
  plug->DropFreePresetSlots();
  EXPECT_EQ(plug->NPresets(), kSlots);

  // Slot 0 holds every parameter at its default: loading it wholly changes nothing.
  std::vector<double> before(kNumParams);
  for (int i = 0; i < kNumParams; ++i) before[i] = Value(i);
  ASSERT_TRUE(plug->LoadPresetSlot(0, false));
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(Value(i), before[i]) << plug->GetParam(i)->GetName();
}

TEST_F(FactoryBank, StoredXmlReadsBackThroughAnIndependentParser) {
  const std::string folder = home.Root() + "/slots";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < plug->NPresets(); ++i) {
    const std::string xml = SlotXml(*plug->GetPresetSlot(i));
    ASSERT_FALSE(xml.empty()) << "slot " << i;
    std::ofstream(folder + "/slot_" + std::to_string(i) + ".xml", std::ios::binary) << xml;
  }
  const std::string command = "python3 " + SourcePath("tests/presets/check_factory_xml.py") + " " + folder +
                              " " + SourcePath("tests/presets/data/factory_presets_expected.json") + " " +
                              SourcePath("tests/plugin/data/params_golden.txt");
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// What a recall with the partial flag sets, case by case.
TEST_F(FactoryBank, RecallSetsWhatThePresetNames) {
  struct Case {
    int slot;
    int param;
    double expected;
  };
  const Case cases[] = {
      // "General - remove signal": Q 100 is stored, 30 is applied.
      {20, BandParam(9, kFilter_Q), 30.0},
      {20, BandParam(10, kFilter_Q), 30.0},
      {20, BandParam(10, kFilter_Active), 1},
      {20, BandParam(10, kFilter_Type), 7},    // "A-Band Pass"
      {20, BandParam(10, kFilter_Slope), 15},  // "96 dB"
      {20, BandParam(10, kFilter_Freq), 10000.0},
      // Group A: GUI Mode Smart, Processing Mode the last word of the name.
      {1, kAIMode, 1},
      {1, kAIProcMode, 1},  // Normal
      {2, kAIProcMode, 2},  // Strong
      {7, kAIProcMode, 0},  // Soft
      {10, kAIMode, 1},
      // Group B ("Piano - soften highs"): Expert, Soft.
      {17, kAIMode, 0},
      {17, kAIProcMode, 0},
      // "Master - balance pink noise (custom threshold)" turns the custom threshold on.
      {43, kdeq_customthresholdoffon, 1},
      // Oversampling 2x only in 19 and 25; mid/side and analyser sources.
      {19, kos_mode, 1},
      {25, kos_mode, 1},
      {28, kFilterMode, 1},
      {28, kAnalyzerSource, 3},  // Mid
      {31, kAnalyzerSource, 4},  // Side
      // "Vocals - smooth mids": its own limit and strength.
      {51, kdeq_maxgr, -12.0},
      {51, kdeq_grstrength, 0.5},
      {9, kdeq_threshold, 1.854},
      {9, kdeq_slope, 4.959},
      {9, BandParam(6, kFilter_Gain), -48.0},
      {9, BandParam(6, kFilter_Source), 2},  // "Right/Side"
  };
  for (const Case& c : cases) {
    Recall(c.slot);
    EXPECT_NEAR(Value(c.param), c.expected, 1e-9)
        << "slot " << c.slot << " (" << plug->GetPresetSlot(c.slot)->name << "), " << plug->GetParam(c.param)->GetName();
  }
}

TEST_F(FactoryBank, RecallKeepsTheValuesThePresetDoesNotCarry) {
  // AI info text is named by group A but not carried by a partial restore.
  Recall(3);
  EXPECT_EQ(Value(kAIInfoText), 0.0);

  // "General - custom threshold" does not name the toggle: it returns to its value at construction.
  plug->SetParameterFromGUI1(kdeq_customthresholdoffon, 1, false);
  Recall(52);
  EXPECT_EQ(Value(kdeq_customthresholdoffon), 0.0);
}

TEST_F(FactoryBank, FlatPresetsHaveNeutralBandsOnTheirLayout) {
  const double layout1[kNumBands] = {50, 80, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000};
  const double layout2[kNumBands] = {50, 50, 80, 100, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000};
  const struct {
    int slot;
    const double* layout;
  } flat[] = {{33, layout2}, {46, layout1}, {47, layout1}};
  for (const auto& preset : flat) {
    Recall(preset.slot);
    SCOPED_TRACE(plug->GetPresetSlot(preset.slot)->name);
    for (int b = 0; b < kNumBands; ++b) {
      EXPECT_EQ(Value(BandParam(b, kFilter_Active)), 0.0);
      EXPECT_EQ(Value(BandParam(b, kFilter_Type)), 0.0);
      EXPECT_EQ(Value(BandParam(b, kFilter_Source)), 0.0);
      EXPECT_EQ(Value(BandParam(b, kFilter_Slope)), 0.0);
      EXPECT_EQ(Value(BandParam(b, kFilter_Gain)), 0.0);
      EXPECT_NEAR(Value(BandParam(b, kFilter_Freq)), preset.layout[b], 1e-9);
      EXPECT_NEAR(Value(BandParam(b, kFilter_Q)), 0.7, 1e-9);
    }
  }
  Recall(33);
  EXPECT_EQ(Value(kdeq_slope), 0.0);
}

TEST_F(FactoryBank, PartialRecallNeverTouchesTheUnflaggedParameters) {
  // Move every parameter a partial restore does not carry off its default, then recall each preset.
  std::vector<int> unflagged;
  for (int i = 0; i < kNumParams; ++i) {
    if (!plug->GetParam(i)->IsPartialRestore()) unflagged.push_back(i);
  }
  ASSERT_EQ(unflagged.size(), 34u);
  for (int idx : unflagged) {
    // Solo is exclusive (one band at a time): one band's switch stands for all twelve.
    if (IsBandParam(idx) && FieldOfParam(idx) == kFilter_Solo && BandOfParam(idx) != 4) continue;
    const IParam* p = plug->GetParam(idx);
    const double moved = p->Value() == p->GetMax() ? p->GetMin() : p->GetMax();
    plug->SetParameterFromGUI1(idx, moved, false);
  }
  // The handlers settle what moving them all at once left inconsistent (one band soloed at a time),
  // as any edit in the plug-in would, before the state to compare with is taken.
  for (int idx : unflagged) plug->HandleParamChange(idx);
  std::vector<double> before(kNumParams);
  for (int i = 0; i < kNumParams; ++i) before[i] = Value(i);
  for (int slot = 1; slot < kSlots; ++slot) {
    Recall(slot);
    for (int idx : unflagged) {
      EXPECT_EQ(Value(idx), before[idx]) << "slot " << slot << ", " << plug->GetParam(idx)->GetName();
    }
  }
}

TEST(FactoryBankWithDefaultFile, UnnamedParametersTakeTheDefaultFilesValues) {
  ScopedDataHome home;
  {
    std::unique_ptr<VORNMono> first(CreateVORNMonoInstance());
    first->SetParameterFromGUI1(kOutputGain, -6.0, false);
    first->SetParameterFromGUI1(kEQScale, 50.0, false);
    first->SetPresetSlotName(first->GetCurrentPresetIdx(), "My Start");
    ASSERT_TRUE(first->SaveDefaultPresetFile(&first->IPlugPathes::formatFolder));
  }
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  ASSERT_EQ(plug->NPresets(), kSlots);
  EXPECT_STREQ(plug->GetPresetSlot(0)->name, "My Start");
  for (int slot = 0; slot < kSlots; ++slot) {
    // A whole load shows what the slot stores for the parameters no preset names.
    plug->SetParameterFromGUI1(kOutputGain, 0.0, false);
    plug->SetParameterFromGUI1(kEQScale, 36.0, false);
    ASSERT_TRUE(plug->LoadPresetSlot(slot, false));
    EXPECT_EQ(plug->GetParam(kOutputGain)->Value(), -6.0) << slot;
    EXPECT_EQ(plug->GetParam(kEQScale)->Value(), 50.0) << slot;
  }
}

}  // namespace
