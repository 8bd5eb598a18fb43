// The bundle's group and effect types, built from the channel-configuration text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_rtas/BundleIdentity.h"
#include "host_rtas/IPlugGroup.h"
#include "platform/rtas_sdk/Views.h"

namespace {

// Stands in for the function that makes an effect process; these tests only register and inspect
// effect types and never run one, so it makes none.
CEffectProcess* NoProcess() {
  return nullptr;
}

// The view creator that InitGroup registers is not owned by the group, so ClearViewCreators at the
// end removes it and later tests start without it.
TEST(Registration, GroupCarriesTheProductIdentityAndOneEqType) {
  IPlugGroup group;
  group.InitGroup();
  EXPECT_EQ(group.GetMakerName(), "Quendrasyn");
  EXPECT_EQ(group.GetMakerID(), FourCC("QNDR"));
  EXPECT_EQ(group.GetProductName(), "VORNMono");
  EXPECT_EQ(group.GetProductVersion(), 2);
  EXPECT_EQ(group.GetAttributes(), std::vector<int>{14});
  ASSERT_EQ(group.CountEffectTypes(), 1);
  const CEffectTypeRTAS* type = group.EffectTypeAt(0);
  EXPECT_EQ(type->GetTypeID(), FourCC("EFN1"));
  EXPECT_EQ(type->GetPlugInID(), FourCC("QN35"));
  EXPECT_EQ(type->GetCategory(), 1);
  EXPECT_EQ(type->GetInputFormat(), 0);
  EXPECT_EQ(type->GetOutputFormat(), 0);
  EXPECT_EQ(type->GetThirdFormat(), 0);
  EXPECT_EQ(type->GetAttributes(), (std::vector<int>{8, 48, 55, 5}));
  EXPECT_EQ(type->GetDisplayName(), "VORNMono");
  EXPECT_EQ(type->GetQuery32Answer(), 6);
  EXPECT_TRUE(group.HasViewCreator("IPlugDigiView"));
  ClearViewCreators();
}

// Ids are handed out in the order tokens can be read, and unreadable tokens such as "x-y" and
// "bad" are skipped. So "x-y 3-2" still takes id 0, and a token that finds the id list used up
// adds no type.
TEST(Registration, ConfigurationTextsGiveTypesInOrderWithinTheIdList) {
  struct Case {
    const char* config;
    std::vector<std::vector<int>> types;  // {type id index, input format, output format}
  } cases[] = {
      {"2-1", {{0, 0, 0}}},
      {"1-1", {{0, 0, 0}}},
      {"2-2", {{0, 0, 1}}},
      {"1-1 2-2", {{0, 0, 0}, {1, 0, 1}}},
      {"x-y 3-2", {{0, 1, 1}}},
      {"1-1 bad 9-9", {{0, 0, 0}, {1, 12, -1}}},
      {"1-1 2-2 3-3", {{0, 0, 0}, {1, 0, 1}}},  // a third readable token has no id left
      {"", {}},
  };
  for (const Case& c : cases) {
    // A fresh group for each case, so types from one configuration never count toward the next.
    CEffectGroup group;
    PlugGroupTables::RegisterTypesFromConfig(&group, c.config, "EQ", NoProcess);
    // This is an ASSERT so the loop below never asks for a type the group lacks; each message
    // names the configuration that failed.
    ASSERT_EQ(group.CountEffectTypes(), static_cast<int>(c.types.size())) << c.config;
    for (size_t i = 0; i < c.types.size(); ++i) {
      const CEffectTypeRTAS* t = group.EffectTypeAt(static_cast<int>(i));
      EXPECT_EQ(t->GetTypeID(), BundleIdentity::kEffectTypeIDs[c.types[i][0]]) << c.config;
      EXPECT_EQ(t->GetInputFormat(), c.types[i][1]) << c.config;
      EXPECT_EQ(t->GetOutputFormat(), c.types[i][2]) << c.config;
    }
  }
}

TEST(Registration, CategoryAndFormatTables) {
  // Only the exact spelling matches: "eq", an empty name and a null pointer all fall to the
  // default, 8192.
  const std::pair<const char*, int> categories[] = {
      {"None", 0},         {"EQ", 1},          {"Dynamics", 2},  {"PitchShift", 4},       {"Reverb", 8},
      {"Delay", 16},       {"Modulation", 32}, {"Harmonic", 64}, {"NoiseReduction", 128}, {"Dither", 256},
      {"SoundField", 512}, {"eq", 8192},       {"", 8192},       {nullptr, 8192}};
  for (const auto& c : categories) EXPECT_EQ(PlugGroupTables::CategoryCode(c.first), c.second);
  const int formats[] = {-1, 0, 1, 2, 3, 5, 6, 8, 12};
  // Counts 0 to 8 map through the table; 9 and -1 both give -1.
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(PlugGroupTables::ChannelFormat(n), formats[n]);
  EXPECT_EQ(PlugGroupTables::ChannelFormat(9), -1);
  EXPECT_EQ(PlugGroupTables::ChannelFormat(-1), -1);
}

}  // namespace
