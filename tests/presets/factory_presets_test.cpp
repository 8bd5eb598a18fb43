// The factory preset bank: its rows against the parameter declarations, the slot list a new
// instance carries, the stored XML read back by an independent parser, and what a recall changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "plugin/FactoryPresets.h"
#include "plugin/Ids.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"
#include "support/ChildProcess.h"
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

  // Only for indices below kNumParams: a null parameter is a fault of the test itself.
  const IParam& Param(int idx) const {
    const IParam* p = plug->GetParam(idx);
    if (!p) std::abort();
    return *p;
  }
  double Value(int idx) const { return Param(idx).Value(); }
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
  EXPECT_EQ(vorn::test::RunShell(command.c_str()), 0) << command;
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
    if (!Param(i).IsPartialRestore()) unflagged.push_back(i);
  }
  ASSERT_EQ(unflagged.size(), 34u);
  for (int idx : unflagged) {
    // Solo is exclusive (one band at a time): one band's switch stands for all twelve.
    if (IsBandParam(idx) && FieldOfParam(idx) == kFilter_Solo && BandOfParam(idx) != 4) continue;
    const IParam& p = Param(idx);
    const double moved = p.Value() == p.GetMax() ? p.GetMin() : p.GetMax();
    plug->SetParameterFromGUI1(idx, moved, false);
  }
  std::vector<double> before(kNumParams);
  for (int i = 0; i < kNumParams; ++i) before[i] = Value(i);
  for (int slot = 1; slot < kSlots; ++slot) {
    Recall(slot);
    for (int idx : unflagged) {
      EXPECT_EQ(Value(idx), before[idx]) << "slot " << slot << ", " << plug->GetParam(idx)->GetName();
    }
  }
}

// The bank against a second transcription of its description, typed by hand in another form: every
// value as a number (enumerations by their index), every preset's group, layout and switches spelt
// out per row, and each band that differs from the neutral one with all seven fields. A slip in the
// generator's tables or in its rules (groups, layouts, slope indices, value texts) shows here.
struct HandRow {
  int slot;
  char group;  // 'A'..'G'; decides the further parameters named
  int layout, os, filterMode, analyzer;
  double threshold, attack, release, selectivity, slope;
  int quality;
  double link, grStrength, maxGr;  // NAN: not named
  int procMode;                    // -1: not named (or fixed by the group)
};
struct HandBand {
  int slot, band;  // band 1..12
  int active, type, chMode, slope;
  double gain, freq, q;
};

const HandRow kHandRows[] = {
    {1, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 1},
    {2, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 2},
    {3, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 1},
    {4, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 2},
    {5, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 1},
    {6, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 2, 75, 1, -90, 2},
    {7, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 1, 75, 1, -90, 0},
    {8, 'A', 1, 0, 0, 0, 0, 25, 25, 85, 3, 1, 75, 1, -90, 1},
    {9, 'A', 2, 0, 1, 3, 1.854, 10, 10, 85, 4.959, 1, 0, 1, -90, 0},
    {10, 'A', 2, 0, 1, 3, 1.854, 10, 10, 85, 4.959, 1, 0, 1, -90, 1},
    {11, 'G', 1, 0, 0, 0, -20, 15, 25, 100, 3, 1, 75, NAN, NAN, -1},
    {12, 'G', 2, 0, 0, 0, -16, 25, 25, 85, 4, 1, 75, NAN, NAN, -1},
    {13, 'G', 2, 0, 0, 0, -15, 25, 25, 60, 3, 1, 75, NAN, NAN, -1},
    {14, 'D', 1, 0, 0, 0, -10, 5, 15, 85, 7, 3, 75, 1, -90, -1},
    {15, 'E', 1, 0, 0, 0, -10, 10, 10, 85, 3, 2, 75, 1, -90, -1},
    {16, 'G', 1, 0, 0, 0, -25, 25, 25, 90, 3, 1, 75, NAN, NAN, -1},
    {17, 'B', 1, 0, 0, 0, -10, 20, 20, 85, 8, 2, 75, 1, -90, 0},
    {18, 'D', 1, 0, 0, 0, -30, 10, 25, 85, 6, 2, 0, 1, -90, -1},
    {19, 'G', 2, 1, 0, 0, -5, 0, 0, 100, 3, 1, 75, NAN, NAN, -1},
    {20, 'G', 2, 0, 0, 0, -20, 25, 25, 100, 3, 1, 0, NAN, NAN, -1},
    {21, 'G', 2, 0, 0, 0, -30, 25, 25, 100, 3, 1, 0, NAN, NAN, -1},
    {22, 'G', 2, 0, 1, 0, -15, 10, 10, 85, 4, 1, 75, NAN, NAN, -1},
    {23, 'G', 2, 0, 1, 0, -10, 10, 10, 50, 3.5, 1, 33, NAN, NAN, -1},
    {24, 'G', 1, 0, 1, 4, -5, 10, 10, 50, 4.5, 1, 75, NAN, NAN, -1},
    {25, 'D', 1, 1, 0, 0, -10, 8, 20, 94, 4.5, 2, 75, 0.5, -90, -1},
    {26, 'D', 2, 0, 0, 0, 0, 10, 10, 85, 4.5, 2, 75, 0.5, -90, -1},
    {27, 'F', 1, 0, 0, 0, 2, 2, 15, 85, 4, 3, 75, 3, NAN, -1},
    {28, 'G', 2, 0, 1, 3, -10, 10, 10, 85, 3, 1, 0, NAN, NAN, -1},
    {29, 'G', 2, 0, 0, 0, -10, 10, 10, 85, 3, 1, 75, NAN, NAN, -1},
    {30, 'G', 2, 0, 1, 4, -10, 10, 10, 20, 3, 1, 90, NAN, NAN, -1},
    {31, 'G', 2, 0, 1, 4, -10, 10, 10, 100, 3, 1, 100, NAN, NAN, -1},
    {32, 'F', 2, 0, 1, 0, -2, 1, 10, 85, 3.5, 1, 75, 3, NAN, -1},
    {33, 'G', 2, 0, 0, 0, -5, 20, 20, 85, 0, 1, 75, NAN, NAN, -1},
    {34, 'G', 2, 0, 0, 0, -10, 20, 20, 85, 3, 3, 75, NAN, NAN, -1},
    {35, 'G', 2, 0, 0, 0, -10, 10, 10, 85, 3, 2, 0, NAN, NAN, -1},
    {36, 'G', 2, 0, 1, 0, -10, 10, 10, 85, 4.5, 1, 0, NAN, NAN, -1},
    {37, 'G', 2, 0, 0, 0, -10, 20, 20, 85, 4.5, 2, 75, NAN, NAN, -1},
    {38, 'G', 2, 0, 0, 0, -10, 10, 10, 100, 3, 1, 100, NAN, NAN, -1},
    {39, 'G', 2, 0, 0, 0, -10, 10, 10, 85, 4.5, 3, 75, NAN, NAN, -1},
    {40, 'C', 1, 0, 0, 0, 0, 50, 50, 85, 3, 2, 75, 0.5, -90, -1},
    {41, 'C', 1, 0, 0, 0, 0, 50, 50, 85, 4.5, 2, 75, 0.501, -90, -1},
    {42, 'C', 1, 0, 0, 0, 0, 50, 50, 85, 6, 2, 75, 0.501, -90, -1},
    {43, 'C', 1, 0, 0, 0, -3, 50, 50, 85, 0, 2, 75, 0.5, -90, -1},
    {44, 'D', 1, 0, 0, 0, -5, 5, 25, 85, 3, 2, 100, 1, -90, -1},
    {45, 'G', 1, 0, 0, 0, -10, 25, 25, 85, 6, 1, 30, NAN, NAN, -1},
    {46, 'D', 1, 0, 0, 0, -15, 5, 10, 85, 8, 2, 100, 0.5, -90, -1},
    {47, 'G', 1, 0, 0, 0, -25, 10, 10, 85, 4.5, 1, 100, NAN, NAN, -1},
    {48, 'G', 2, 0, 0, 0, -20, 25, 25, 85, 4.5, 1, 100, NAN, NAN, -1},
    {49, 'F', 2, 0, 0, 0, -10, 10, 15, 85, 5, 1, 100, 1, NAN, -1},
    {50, 'D', 2, 0, 0, 0, -20, 5, 15, 85, 6, 2, 100, 0.5, -90, -1},
    {51, 'E', 1, 0, 0, 0, -15, 10, 5, 85, 6, 1, 75, 0.5, -12, -1},
    {52, 'D', 1, 0, 0, 0, 15, 25, 25, 85, 0, 2, 75, 1, -90, -1},
};

// Types: 0 A-Peak, 1 A-Low Cut, 2 A-High Cut, 3 A-Low Shelf, 4 A-High Shelf, 6 A-Flat Tilt, 7 A-Band
// Pass, 9 Gain, 11 D-Low Cut, 14 D-High Shelf. ChMode: 1 Left/Mid, 2 Right/Side. Slope index: 6 dB
// steps from 6 dB = 0 (12 dB = 1, 18 dB = 2, 24 dB = 3, 54 dB = 8, 96 dB = 15).
const HandBand kHandBands[] = {
    {1, 5, 1, 1, 0, 1, 0, 3000, 0.7},      {2, 5, 1, 1, 0, 1, 0, 3000, 0.7},
    {3, 5, 1, 1, 0, 1, 0, 4500, 0.7},      {4, 5, 1, 1, 0, 1, 0, 4500, 0.7},
    {5, 5, 1, 1, 0, 1, 0, 5500, 0.7},      {6, 5, 1, 1, 0, 1, 0, 5500, 0.7},
    {7, 5, 1, 1, 0, 1, 0, 300, 0.7},       {8, 5, 1, 1, 0, 1, 0, 300, 0.7},
    {9, 7, 1, 9, 2, 0, -48, 1000, 0.7},    {9, 8, 1, 1, 1, 2, 0, 300, 0.7},
    {9, 9, 1, 4, 1, 0, 6, 3000, 0.7},      {10, 7, 1, 9, 2, 0, -48, 1000, 0.7},
    {10, 8, 1, 1, 1, 2, 0, 300, 0.7},      {10, 9, 1, 4, 1, 0, 6, 3000, 0.7},
    {11, 2, 1, 0, 0, 0, 6, 80, 2.524},     {11, 5, 1, 9, 0, 0, -6, 210.108, 0.7},
    {11, 6, 1, 0, 0, 0, 11, 500, 2.524},   {11, 9, 1, 4, 0, 0, 4, 2337.779, 1.035},
    {12, 8, 1, 1, 0, 1, 0, 4069.248, 0.7}, {12, 9, 1, 4, 0, 0, 11, 6563.172, 0.7},
    {13, 8, 0, 0, 0, 0, 0, 2000, 3.372},   {13, 9, 1, 1, 0, 1, 0, 242.832, 0.7},
    {13, 10, 1, 0, 0, 0, 4, 929.658, 0.237}, {13, 11, 1, 2, 0, 1, 0, 2186.536, 0.7},
    {14, 8, 1, 4, 0, 0, 6.14, 1747.067, 0.7},
    {15, 7, 1, 1, 0, 1, 0, 1000, 0.7},     {15, 8, 1, 0, 0, 0, 0, 2500, 0.7},
    {15, 10, 1, 2, 0, 1, 0, 7000, 0.7},
    {16, 7, 0, 7, 0, 0, 0, 6305.12, 0.281}, {16, 9, 1, 1, 0, 1, 0, 1000, 0.7},
    {16, 10, 1, 2, 0, 1, 0, 7000, 0.7},
    {17, 8, 1, 4, 0, 0, 6, 1500, 0.7},
    {18, 6, 1, 1, 0, 3, 0, 500, 0.7},      {18, 8, 1, 4, 0, 0, 9, 1542.021, 0.7},
    {19, 7, 0, 1, 0, 1, 0, 1000, 0.7},     {19, 8, 1, 1, 0, 0, 0, 3000, 0.7},
    {19, 9, 0, 4, 0, 0, 15, 4000, 0.7},
    {20, 10, 0, 0, 0, 15, 20, 10000, 100}, {20, 11, 1, 7, 0, 15, 0, 10000, 100},
    {21, 8, 1, 7, 0, 8, 0, 2298.367, 0.7},
    {22, 4, 1, 1, 0, 1, 0.1, 121.079, 0.7}, {22, 5, 1, 0, 2, 0, 3, 235.43, 0.7},
    {22, 6, 1, 0, 2, 0, 1, 855.698, 0.7},  {22, 9, 1, 0, 2, 0, 7, 4800, 0.7},
    {22, 11, 1, 0, 0, 0, 0, 15000, 0.7},   {22, 12, 1, 2, 0, 1, 0, 16000, 0.7},
    {23, 4, 1, 1, 0, 1, 0.1, 83.265, 0.801}, {23, 5, 1, 0, 0, 0, 2.4, 215.724, 0.528},
    {23, 6, 1, 0, 2, 0, -1, 773.807, 0.7}, {23, 9, 1, 0, 0, 0, 1.3, 8404.456, 0.528},
    {23, 11, 0, 0, 0, 0, 0, 15000, 0.7},   {23, 12, 1, 2, 0, 1, 0, 16000, 0.7},
    {24, 4, 1, 1, 0, 1, 0, 157.261, 0.7},  {24, 5, 1, 0, 0, 0, 7, 350.542, 0.528},
    {24, 6, 1, 0, 2, 0, -5, 500, 1.01},    {24, 7, 1, 9, 2, 0, 4, 1000, 0.7},
    {24, 10, 1, 0, 0, 0, 5, 8914.333, 0.528}, {24, 11, 1, 2, 0, 1, 0, 16179.228, 0.7},
    {25, 5, 1, 11, 0, 1, 0, 396.063, 0.7},
    {26, 8, 1, 1, 0, 1, 0, 2471.557, 0.7}, {26, 9, 1, 4, 0, 0, 6, 2543.049, 0.7},
    {27, 7, 1, 1, 0, 1, 0, 1500, 0.7},
    {28, 7, 1, 9, 2, 0, -48, 1000, 0.7},   {28, 8, 1, 1, 1, 2, 0, 3000, 0.7},
    {28, 9, 1, 4, 1, 0, 6, 3000, 0.7},
    {29, 8, 1, 1, 0, 2, 0, 3000, 0.7},     {29, 9, 1, 4, 0, 0, 6, 3000, 0.7},
    {30, 4, 1, 1, 0, 1, 0, 150.964, 0.7},  {30, 5, 1, 2, 0, 0, 0, 600, 0.7},
    {31, 4, 0, 1, 0, 0, 0, 100, 0.7},      {31, 5, 0, 2, 0, 0, 0, 250, 0.7},
    {31, 7, 1, 1, 0, 0, 0, 1000, 0.7},     {31, 8, 1, 0, 0, 0, 5, 6000, 0.7},
    {31, 10, 1, 0, 0, 0, 5, 11000, 0.7},
    {32, 6, 1, 0, 1, 0, 6, 1000, 0.5},     {32, 7, 0, 1, 0, 3, 0, 1668.881, 0.7},
    {32, 8, 0, 4, 0, 0, 0.1, 3159.523, 0.7}, {32, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {34, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {35, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {36, 5, 1, 3, 1, 0, -7, 200, 0.7},     {36, 6, 1, 3, 2, 0, 12, 200, 0.7},
    {37, 7, 0, 1, 0, 3, 0, 1668.881, 0.7}, {37, 8, 0, 4, 0, 0, 0.1, 3159.523, 0.7},
    {37, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {38, 7, 0, 1, 0, 3, 0, 1668.881, 0.7}, {38, 8, 0, 4, 0, 0, 9.31, 2297.26, 0.7},
    {38, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {39, 7, 0, 1, 0, 3, 0, 1668.881, 0.7}, {39, 8, 0, 4, 0, 0, 0.1, 3159.523, 0.7},
    {39, 9, 0, 4, 0, 0, 15, 1924.937, 0.7},
    {40, 3, 1, 1, 0, 3, 0, 100, 0.7},      {40, 11, 1, 2, 0, 3, 0, 16000, 0.7},
    {41, 3, 1, 1, 0, 3, 0, 100, 0.7},      {41, 11, 1, 2, 0, 3, 0, 16000, 0.7},
    {42, 3, 1, 1, 0, 3, 0, 100, 0.7},      {42, 11, 1, 2, 0, 3, 0, 16000, 0.7},
    {43, 3, 1, 1, 0, 3, 0, 100, 0.7},      {43, 11, 1, 2, 0, 3, 0, 16000, 0.7},
    {44, 6, 1, 1, 0, 0, 0, 796.455, 0.7},  {44, 9, 1, 4, 0, 0, 6, 3450.873, 0.7},
    {45, 6, 1, 0, 0, 0, 6, 1500, 0.455},   {45, 7, 1, 1, 0, 1, 0.1, 300, 0.7},
    {45, 10, 1, 2, 0, 1, 0, 6000, 0.7},
    {48, 7, 0, 6, 0, 0, 6, 1000, 0.7},     {48, 8, 1, 1, 0, 2, 0, 5705.335, 0.7},
    {48, 9, 1, 4, 0, 0, 6, 3000, 0.7},
    {49, 7, 0, 6, 0, 0, 6, 1000, 0.7},     {49, 8, 1, 1, 0, 2, 0, 4500, 0.7},
    {49, 9, 1, 4, 0, 0, 6, 3000, 0.7},
    {50, 7, 0, 6, 0, 0, 6, 1000, 0.7},     {50, 8, 1, 1, 0, 2, 0, 2875.308, 0.7},
    {50, 9, 1, 14, 0, 2, 6, 3000, 0.7},
    {51, 5, 1, 1, 0, 1, 0, 200, 0.7},      {51, 7, 1, 0, 0, 0, 3, 2300, 0.5},
    {51, 11, 1, 2, 0, 1, 0, 15000, 0.7},
    {52, 3, 1, 1, 0, 3, 0, 100, 0.7},      {52, 11, 1, 2, 0, 3, 0, 16000, 0.7},
};

// Everything one preset names, from the hand rows: parameter index -> value.
std::map<int, double> HandExpectation(const HandRow& r) {
  const double layouts[2][kNumBands] = {{50, 80, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000},
                                        {50, 50, 80, 100, 250, 500, 1000, 2000, 4000, 8000, 14000, 18000}};
  std::map<int, double> v;
  for (int b = 0; b < kNumBands; ++b) {  // the neutral band
    v[BandParam(b, kFilter_Active)] = 0;
    v[BandParam(b, kFilter_Type)] = 0;
    v[BandParam(b, kFilter_Source)] = 0;
    v[BandParam(b, kFilter_Slope)] = 0;
    v[BandParam(b, kFilter_Gain)] = 0;
    v[BandParam(b, kFilter_Freq)] = layouts[r.layout - 1][b];
    v[BandParam(b, kFilter_Q)] = 0.7;
  }
  for (const HandBand& d : kHandBands) {
    if (d.slot != r.slot) continue;
    const int b = d.band - 1;
    v[BandParam(b, kFilter_Active)] = d.active;
    v[BandParam(b, kFilter_Type)] = d.type;
    v[BandParam(b, kFilter_Source)] = d.chMode;
    v[BandParam(b, kFilter_Slope)] = d.slope;
    v[BandParam(b, kFilter_Gain)] = d.gain;
    v[BandParam(b, kFilter_Freq)] = d.freq;
    v[BandParam(b, kFilter_Q)] = d.q;
  }
  v[kos_mode] = r.os;
  v[kFilterMode] = r.filterMode;
  v[kAnalyzerSource] = r.analyzer;
  v[kdeq_threshold] = r.threshold;
  v[kdeq_attack] = r.attack;
  v[kdeq_release] = r.release;
  v[kdeq_selectivity] = r.selectivity;
  v[kdeq_slope] = r.slope;
  v[kdeq_quality] = r.quality;
  v[kdeq_mix] = 100;
  v[kdeq_balance] = r.link;
  if (!std::isnan(r.grStrength)) v[kdeq_grstrength] = r.grStrength;
  if (!std::isnan(r.maxGr)) v[kdeq_maxgr] = r.maxGr;
  if (r.group <= 'D') {
    v[kdeq_qualityoffline] = 0;  // "1:1"
    v[kos_modeoffline] = 0;      // "1:1"
    v[kdeq_linksratequality] = 0;
  }
  if (r.group <= 'C') v[kdeq_customthresholdoffon] = r.slot == 43 ? 1 : 0;
  if (r.group == 'A') {
    v[kAIProcMode] = r.procMode;
    v[kAIMode] = 1;  // Smart
    v[kAIInfoText] = 1;
  }
  if (r.group == 'B') {
    v[kAIProcMode] = 0;  // Soft
    v[kAIMode] = 0;      // Expert
  }
  return v;
}

TEST_F(FactoryBank, RowsAndSlotsMatchAHandTranscription) {
  const std::vector<FactoryPreset>& bank = FactoryPresetBank();
  ASSERT_EQ(bank.size(), std::size(kHandRows));
  for (const HandRow& r : kHandRows) {
    SCOPED_TRACE(testing::Message() << "preset " << r.slot << " " << bank[r.slot - 1].name);
    const std::map<int, double> expected = HandExpectation(r);
    std::map<int, double> row;
    for (const NamedParam& pair : bank[r.slot - 1].params) row[pair.paramIdx] = pair.value;
    EXPECT_EQ(row, expected);
    // And what the stored slot gives back on a whole load: the same values, held to each range.
    ASSERT_TRUE(plug->LoadPresetSlot(r.slot, false));
    for (const auto& [idx, value] : expected) {
      const IParam* p = plug->GetParam(idx);
      EXPECT_EQ(Value(idx), std::clamp(value, p->GetMin(), p->GetMax())) << p->GetName();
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
