// Construction and destruction of the plug-in object: what the constructor leaves behind, the
// per-user folders, the "default" preset file, the GUI scale, and creation from several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "framework/state/PresetXml.h"
#include "graphics/IGraphics.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"

namespace {

using vorn::test::ScopedDataHome;

void WriteDefaultPreset(const std::string& folder, const std::string& pluginName, const std::string& presetName,
                        const std::vector<PresetXmlParam>& params) {
  std::ofstream out(folder + "default.vrx", std::ios::binary);
  out << PrintPresetXml({"Quendrasyn", pluginName, "2.2.5"}, presetName, params, nullptr);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Construction, InvariantsWithoutDefaultFile) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  const ParamMirrors& m = plug->Mirrors();
  EXPECT_EQ(m.band.freq[0], 50.0);
  EXPECT_EQ(m.band.freq[11], 18000.0);
  for (int b = 0; b < kNumBands; ++b) {
    EXPECT_EQ(m.band.freq[b], kBandDefaultFrequency[b]);
    EXPECT_EQ(m.band.q[b], 0.7);
  }
  // Every mirror agrees with its parameter (the Type mirror through the filter-type table).
  for (int i = 0; i < kNumParams; ++i) {
    const double v = plug->GetParam(i)->Value();
    const double expected =
        IsBandParam(i) && FieldOfParam(i) == kFilter_Type ? MapPreFilterType(static_cast<int>(v)) : v;
    EXPECT_EQ(plug->MirrorValue(i), expected) << i;
  }

  ASSERT_EQ(plug->CMABStore::NEntries(), kLastABParam - kFirstABParam + 1);
  for (int e = 0; e < plug->CMABStore::NEntries(); ++e) {
    EXPECT_EQ(plug->GetParamIdx(e), e + 1);
    EXPECT_EQ(plug->GetStoredValue(e), plug->GetParam(e + 1)->Value());
  }

  for (const CustomThresholdSpectrum* t : {&plug->mCurrentThreshold, &plug->mOtherThreshold}) {
    ASSERT_EQ(t->count, kCustomThresholdBands);
    EXPECT_EQ(t->frequencies[0], 10.0);
    EXPECT_EQ(t->frequencies[kCustomThresholdBands - 1], 22050.0);
    for (int i = 0; i < kCustomThresholdBands; ++i) EXPECT_EQ(t->levels[i], 0.1258925411794219) << i;
    EXPECT_FALSE(t->loaded);
  }
  EXPECT_NE(plug->mCurrentThreshold.levels, plug->mOtherThreshold.levels);
  EXPECT_EQ(plug->mCurrentThresholdName, "----------");
  EXPECT_EQ(plug->mOtherThresholdName, "----------");
  EXPECT_EQ(plug->mThresholdDisplayName, "----------");

  EXPECT_EQ(plug->currentPresetName, "Init");
  ASSERT_GE(plug->NPresets(), 1);
  EXPECT_TRUE(plug->GetPresetSlot(0)->initialised);
  EXPECT_STREQ(plug->GetPresetSlotName(0), "Init");
  EXPECT_TRUE(plug->factoryDefault.initialised);
  EXPECT_STREQ(plug->factoryDefault.name, "Factory Default");

  ASSERT_NE(plug->GetGraphics(), nullptr);
  EXPECT_EQ(plug->GetEditorWidth(), 872);
  EXPECT_EQ(plug->GetEditorHeight(), 498);
  EXPECT_TRUE(plug->GetGraphics()->IsWorkerRunning());
  EXPECT_EQ(plug->GetPluginLatency(), 1536);  // "Normal" at 44.1 kHz without oversampling
  EXPECT_TRUE(plug->GetProcessWhileBypassed());
  EXPECT_TRUE(plug->IsXMLStateMode());
  EXPECT_EQ(plug->GetUniqueID(), 0x514E3335);  // 'QN35'
  EXPECT_EQ(plug->GetMakerID(), 0x514E4452);   // 'QNDR'
  EXPECT_EQ(plug->GetVersion(), 0x20205);
  EXPECT_STREQ(plug->GetEffectName(), "VORNMono");
  EXPECT_STREQ(plug->GetMakerName(), "Quendrasyn");
}

TEST(Construction, ResettingTheThresholdTouchesOnlyTheSidesAsked) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  for (double& l : plug->mCurrentThreshold.levels) l = 0.5;
  for (double& l : plug->mOtherThreshold.levels) l = 0.25;
  plug->mOtherThreshold.loaded = true;
  plug->ResetCustomThreshold(false);
  EXPECT_EQ(plug->mCurrentThreshold.levels[7], kFlatThresholdLevel);
  EXPECT_EQ(plug->mOtherThreshold.levels[7], 0.25);
  EXPECT_TRUE(plug->mOtherThreshold.loaded);
  plug->ResetCustomThreshold(true);
  EXPECT_EQ(plug->mOtherThreshold.levels[7], kFlatThresholdLevel);
  EXPECT_FALSE(plug->mOtherThreshold.loaded);
  plug->mCurrentThreshold.levels[0] = 1.0;  // separate arrays
  EXPECT_EQ(plug->mOtherThreshold.levels[0], kFlatThresholdLevel);
}

TEST(Construction, PerUserFoldersAreCreatedOnceWithMode0755) {
  ScopedDataHome home;
  const mode_t mask = umask(022);
  {
    std::unique_ptr<VORNMono> first(CreatePluginInstance());
    EXPECT_EQ(first->IPlugPathes::productFolder, home.ProductFolder());
    EXPECT_EQ(first->IPlugPathes::formatFolder, home.FormatFolder());
    EXPECT_EQ(first->presetFolder, home.FormatFolder());
    EXPECT_EQ(ModeOf(home.ProductFolder()), 0755u);
    EXPECT_EQ(ModeOf(home.FormatFolder()), 0755u);
    EXPECT_FALSE(first->pluginFolder.empty());
    EXPECT_EQ(first->pluginFolder.back(), '/');
  }
  chmod(home.FormatFolder().c_str(), 0700);  // a second instance leaves existing folders alone
  std::unique_ptr<VORNMono> second(CreatePluginInstance());
  EXPECT_EQ(ModeOf(home.FormatFolder()), 0700u);
  umask(mask);
}

TEST(Construction, NoPerUserFolderSwitchesFileFeaturesOff) {
  ScopedDataHome home;
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  {
    std::unique_ptr<VORNMono> plug(CreatePluginInstance());
    EXPECT_TRUE(plug->IPlugPathes::productFolder.empty());
    EXPECT_TRUE(plug->IPlugPathes::formatFolder.empty());
    EXPECT_FALSE(plug->FileFeaturesAvailable());
    EXPECT_EQ(plug->currentPresetName, "Init");
    EXPECT_FALSE(plug->SaveDefaultPresetFile(&plug->IPlugPathes::formatFolder));
  }
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  setenv("XDG_DATA_HOME", home.Root().c_str(), 1);
}

TEST(Construction, DefaultPresetFileSetsNameAndEveryNamedParameter) {
  ScopedDataHome home;
  { std::unique_ptr<VORNMono> first(CreatePluginInstance()); }  // creates the folders
  WriteDefaultPreset(home.FormatFolder(), "VORNMono", "My Start",
                     {{"dEQ Threshold", -12.5}, {"Output Gain", 3.0}, {"Solo 2", 1.0}, {"GUI Scale", 2.0}});
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  EXPECT_EQ(plug->currentPresetName, "My Start");
  EXPECT_STREQ(plug->GetPresetSlotName(0), "My Start");
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), -12.5);
  EXPECT_EQ(plug->GetParam(kOutputGain)->Value(), 3.0);  // not flagged for partial restore, still taken
  EXPECT_EQ(plug->GetParam(BandParam(1, kFilter_Solo))->Value(), 1.0);
  EXPECT_EQ(plug->Mirrors().threshold, -12.5);
  EXPECT_EQ(plug->Mirrors().outputGain, 3.0);
  // GUI Scale 2 is 90 %.
  EXPECT_EQ(plug->scaleX, 0.9);
  EXPECT_EQ(plug->GetEditorWidth(), 784);
  EXPECT_EQ(plug->GetEditorHeight(), 448);
  // The factory default stays the parameters' defaults.
  EXPECT_STREQ(plug->factoryDefault.name, "Factory Default");
}

TEST(Construction, ForeignDefaultPresetFileIsIgnored) {
  ScopedDataHome home;
  { std::unique_ptr<VORNMono> first(CreatePluginInstance()); }
  WriteDefaultPreset(home.FormatFolder(), "OtherPlug", "Not Mine", {{"dEQ Threshold", -12.5}});
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  EXPECT_EQ(plug->currentPresetName, "Init");
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), 0.0);
}

TEST(Construction, SaveAsDefaultWritesTheCurrentSlotsName) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  plug->SetPresetSlotName(plug->GetCurrentPresetIdx(), "Factory Default");
  plug->GetParam(kdeq_slope)->SetValue(-4.5);
  ASSERT_TRUE(plug->SaveDefaultPresetFile(&plug->IPlugPathes::formatFolder));
  std::string text;
  ASSERT_TRUE(ReadPresetFileText(home.FormatFolder() + "default.vrx", &text));
  PresetXmlContent content;
  ASSERT_EQ(ReadPresetXml(text.c_str(), "Quendrasyn", "VORNMono", &content), PresetXmlStatus::kOk);
  EXPECT_EQ(content.presetName, "Factory Default");
  EXPECT_FALSE(content.hasData);
  EXPECT_EQ(content.params.size(), static_cast<size_t>(kNumParams));
}

TEST(GuiScale, EveryIndexGivesItsEditorSize) {
  struct Case {
    int index;
    int width, height;
  };
  // trunc(872 * s) x trunc(498 * s), worked out by hand and with Python.
  const Case cases[] = {{0, 436, 249},   {1, 654, 373},   {2, 784, 448},    {3, 872, 498},   {4, 959, 547},
                        {5, 1090, 622},  {6, 1308, 747},  {7, 1526, 871},   {8, 1744, 996},  {9, 1962, 1120},
                        {10, 2180, 1245}, {11, 2398, 1369}, {12, 2616, 1494}, {13, 872, 498}, {-1, 872, 498}};
  IPlugGUIScale scale;
  for (const Case& c : cases) {
    scale.ApplyScaleIndex(c.index);
    EXPECT_EQ(scale.ScaledWidth(), c.width) << c.index;
    EXPECT_EQ(scale.ScaledHeight(), c.height) << c.index;
  }
}

TEST(Construction, InstancesFromTwoThreadsAtOnce) {
  ScopedDataHome home;
  // Folders first, so the threads do not race to create them (creation tolerates that too).
  { std::unique_ptr<VORNMono> first(CreatePluginInstance()); }
  auto cycle = [] {
    for (int i = 0; i < 50; ++i) {
      std::unique_ptr<VORNMono> plug(CreatePluginInstance());
      ASSERT_NE(plug, nullptr);
      plug->SetSampleRate(i % 2 ? 48000.0 : 44100.0);
      plug->Reset();
    }
  };
  std::thread a(cycle), b(cycle);
  a.join();
  b.join();
}

}  // namespace
