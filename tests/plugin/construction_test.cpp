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

#include "editor/display/IScope.h"
#include "framework/state/PresetState.h"
#include "framework/state/PresetXml.h"
#include "graphics/IGraphics.h"
#include "plugin/FactoryPresets.h"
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

// Builds one instance in an empty data home, so no default preset file exists and everything
// checked here is what the constructor itself leaves behind.
TEST(Construction, InvariantsWithoutDefaultFile) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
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
    // Filter-type parameters are compared through MapPreFilterType because their mirror stores the
    // mapped filter type rather than the raw parameter value; every other mirror must equal its
    // parameter value exactly.
    const double expected =
        IsBandParam(i) && FieldOfParam(i) == kFilter_Type ? static_cast<double>(MapPreFilterType(static_cast<int>(v))) : v;
    EXPECT_EQ(plug->MirrorValue(i), expected) << i;
  }

  // The A/B store holds one entry per parameter from kFirstABParam through kLastABParam, and the
  // loop requires entry e to map to parameter e + 1 and to hold that parameter's current value.
  ASSERT_EQ(plug->CMABStore::NEntries(), kLastABParam - kFirstABParam + 1);
  for (int e = 0; e < plug->CMABStore::NEntries(); ++e) {
    EXPECT_EQ(plug->GetParamIdx(e), e + 1);
    EXPECT_EQ(plug->GetStoredValue(e), plug->GetParam(e + 1)->Value());
  }

  // Both threshold spectra start identical: the same count, the same end frequencies, the same
  // level in every band and not loaded.
  for (const CustomThresholdSpectrum* t : {&plug->mCurrentThreshold, &plug->mOtherThreshold}) {
    ASSERT_EQ(t->count, kCustomThresholdBands);
    EXPECT_EQ(t->frequencies[0], 10.0);
    EXPECT_EQ(t->frequencies[kCustomThresholdBands - 1], 22050.0);
    for (int i = 0; i < kCustomThresholdBands; ++i) EXPECT_EQ(t->levels[i], 0.1258925411794219) << i;
    EXPECT_FALSE(t->loaded);
  }
  // Compares the array addresses, not their contents, so the two spectra must not share one
  // buffer.
  EXPECT_NE(plug->mCurrentThreshold.levels, plug->mOtherThreshold.levels);
  EXPECT_EQ(plug->mCurrentThresholdName, "----------");
  EXPECT_EQ(plug->mOtherThresholdName, "----------");
  EXPECT_EQ(plug->mThresholdDisplayName, "----------");

  EXPECT_EQ(plug->currentPresetName, "Init");
  ASSERT_GE(plug->NPresets(), 1);
  EXPECT_TRUE(plug->GetPresetSlot(0)->initialised);
  EXPECT_STREQ(plug->GetPresetSlotName(0), "Init");
  // One slot with the current values, then one per factory preset, every one in use.
  ASSERT_EQ(plug->NPresets(), 1 + static_cast<int>(FactoryPresetBank().size()));
  for (int i = 0; i < plug->NPresets(); ++i) EXPECT_TRUE(plug->GetPresetSlot(i)->initialised) << i;
  for (size_t i = 0; i < FactoryPresetBank().size(); ++i)
    EXPECT_STREQ(plug->GetPresetSlotName(static_cast<int>(i) + 1), FactoryPresetBank()[i].name);
  EXPECT_EQ(plug->factoryPresetCount, static_cast<int>(FactoryPresetBank().size()));
  // Every slot is initialised, so dropping free slots must leave the count unchanged.
  plug->DropFreePresetSlots();
  EXPECT_EQ(plug->NPresets(), 1 + static_cast<int>(FactoryPresetBank().size()));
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

// ResetCustomThreshold(false) flattens only the current spectrum; ResetCustomThreshold(true)
// flattens the other one and clears its loaded flag.
TEST(Construction, ResettingTheThresholdTouchesOnlyTheSidesAsked) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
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

// The umask is process-wide, so it is fixed at 022 to make the resulting folder modes predictable
// and is restored at the end; EXPECT failures do not return early, so the restore always runs.
TEST(Construction, PerUserFoldersAreCreatedOnceWithMode0755) {
  ScopedDataHome home;
  const mode_t mask = umask(022);
  {
    std::unique_ptr<VORNMono> first(CreateVORNMonoInstance());
    EXPECT_EQ(first->IPlugPathes::productFolder, home.ProductFolder());
    EXPECT_EQ(first->IPlugPathes::formatFolder, home.FormatFolder());
    EXPECT_EQ(first->presetFolder, home.FormatFolder());
    EXPECT_EQ(ModeOf(home.ProductFolder()), 0755u);
    EXPECT_EQ(ModeOf(home.FormatFolder()), 0755u);
    EXPECT_FALSE(first->pluginFolder.empty());
    EXPECT_EQ(first->pluginFolder.back(), '/');
  }
  chmod(home.FormatFolder().c_str(), 0700);  // a second instance leaves existing folders alone
  std::unique_ptr<VORNMono> second(CreateVORNMonoInstance());
  // The second instance must not chmod a folder that already exists, so the 0700 set above
  // survives.
  EXPECT_EQ(ModeOf(home.FormatFolder()), 0700u);
  umask(mask);
}

// Points XDG_DATA_HOME below a regular file, so creating any folder beneath it fails and the
// plug-in must run without per-user folders.
TEST(Construction, NoPerUserFolderSwitchesFileFeaturesOff) {
  ScopedDataHome home;
  // A file where the data folder should be: no folder can be made below it.
  const std::string blocked = home.Root() + "/not-a-folder";
  { std::ofstream(blocked) << "x"; }
  setenv("XDG_DATA_HOME", (blocked + "/share").c_str(), 1);
  {
    std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
    EXPECT_TRUE(plug->IPlugPathes::productFolder.empty());
    EXPECT_TRUE(plug->IPlugPathes::formatFolder.empty());
    EXPECT_FALSE(plug->FileFeaturesAvailable());
    EXPECT_EQ(plug->currentPresetName, "Init");
    // With an empty format folder, saving the default preset must report failure rather than write
    // anywhere.
    EXPECT_FALSE(plug->SaveDefaultPresetFile(&plug->IPlugPathes::formatFolder));
  }
  // Points XDG_DATA_HOME back at the scoped root before ScopedDataHome is destroyed.
  setenv("XDG_DATA_HOME", home.Root().c_str(), 1);
}

TEST(Construction, DefaultPresetFileSetsNameAndEveryNamedParameter) {
  ScopedDataHome home;
  { std::unique_ptr<VORNMono> first(CreateVORNMonoInstance()); }  // creates the folders
  // Parameter names are 1-based while band indices are 0-based, so "Solo 2" lands on BandParam(1,
  // kFilter_Solo) below.
  WriteDefaultPreset(home.FormatFolder(), "VORNMono", "My Start",
                     {{"dEQ Threshold", -12.5}, {"Output Gain", 3.0}, {"Solo 2", 1.0}, {"GUI Scale", 2.0}});
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  EXPECT_EQ(plug->currentPresetName, "My Start");
  EXPECT_STREQ(plug->GetPresetSlotName(0), "My Start");
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), -12.5);
  EXPECT_EQ(plug->GetParam(kOutputGain)->Value(), 3.0);  // not flagged for partial restore, still taken
  EXPECT_EQ(plug->GetParam(BandParam(1, kFilter_Solo))->Value(), 1.0);
  EXPECT_EQ(plug->Mirrors().threshold, -12.5);
  EXPECT_EQ(plug->Mirrors().outputGain, 3.0);
  // GUI Scale 2 is 90 %.
  EXPECT_EQ(plug->scaleX, 0.9);
  // The editor size is truncated, not rounded: 872 × 0.9 = 784.8 gives 784, and 498 × 0.9 = 448.2
  // gives 448.
  EXPECT_EQ(plug->GetEditorWidth(), 784);
  EXPECT_EQ(plug->GetEditorHeight(), 448);
  // The factory default stays the parameters' defaults.
  EXPECT_STREQ(plug->factoryDefault.name, "Factory Default");
}

// The default preset file changes parameters before any handler runs. Its values must reach the
// processing exactly as the same values given through the parameter handler do.
TEST(Construction, DefaultPresetFileActsLikeTheSameValuesThroughTheHandler) {
  // The list mixes band fields, global modes and toggles whose effects the handler alone applies,
  // so the file path must match the handler path for each of them.
  const std::vector<PresetXmlParam> values = {
      {"dEQ Threshold", -12.0}, {"Gain 3", 6.0},         {"Active 3", 1.0},         {"Type 3", 9.0},
      {"Freq 5", 1234.5678},    {"Q 5", 2.34567},        {"Slope 5", 3.0},          {"Type 5", 12.0},
      {"dEQ Quality Mode", 2},  {"OS Mode", 1.0},        {"Main Meter Mode", 4.0},  {"dEQ Slope", -2.5},
      {"dEQ GR Strength", 2.0}, {"Tovra Lite Mode", 1.0}, {"Custom Threshold Toggle", 1.0}, {"AI IsLearned", 1.0},
      // Exact halves below zero: floor(x * 100 + 0.5) / 100 keeps -0.12 and -2.37, where rounding
      // half away from zero would give -0.13 and -2.38.
      {"Active 1", 1.0}, {"Gain 1", -0.125}, {"Gain 2", -2.375}};

  // Uses two separate data homes; plainHome has no default file, so fromHandler starts from the
  // parameters' defaults.
  ScopedDataHome fileHome;
  { std::unique_ptr<VORNMono> first(CreateVORNMonoInstance()); }
  WriteDefaultPreset(fileHome.FormatFolder(), "VORNMono", "Start", values);
  std::unique_ptr<VORNMono> fromFile(CreateVORNMonoInstance());

  ScopedDataHome plainHome;
  std::unique_ptr<VORNMono> fromHandler(CreateVORNMonoInstance());
  // Each value is applied as a host change would be: under the instance's mutex, clamped to the
  // parameter's range, then passed to HandleParamChange.
  for (const PresetXmlParam& v : values) {
    IMutexLock lock(fromHandler->GetMutex());
    const int idx = FindParamByName(*fromHandler, v.name);
    ASSERT_GE(idx, 0) << v.name;
    IParam* p = fromHandler->GetParam(idx);
    p->SetValue(p->ClampToRange(v.value));
    fromHandler->HandleParamChange(idx);
  }

  for (int i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(fromFile->GetParam(i)->Value(), fromHandler->GetParam(i)->Value()) << i;
    EXPECT_EQ(fromFile->MirrorValue(i), fromHandler->MirrorValue(i)) << i;
  }
  // Band "Type 3" is band index 2.
  EXPECT_EQ(fromFile->Mirrors().band.type[2], vorn::dsp::kEqGain);
  // The mirror keeps three decimals: 1234.5678 becomes 1234.568 and 2.34567 becomes 2.346.
  EXPECT_EQ(fromFile->Mirrors().band.freq[4], 1234.568);
  EXPECT_EQ(fromFile->Mirrors().band.q[4], 2.346);
  EXPECT_EQ(fromFile->Mirrors().band.gain[0], -0.12);
  EXPECT_EQ(fromFile->Mirrors().band.gain[1], -2.37);
  // What only the handler would do with these parameters.
  EXPECT_TRUE(fromFile->mDynamics->customThresholdOn);
  EXPECT_EQ(fromFile->mLearnState.Load(), kLearnFinished);

  // The host prepares both for the same rate; then the processing state and output must agree.
  for (VORNMono* plug : {fromFile.get(), fromHandler.get()}) {
    plug->SetSampleRate(48000.0);
    plug->SetBlockSize(512);
    plug->Reset();
  }
  EXPECT_EQ(fromFile->GetPluginLatency(), fromHandler->GetPluginLatency());
  // Every filter in every bank must match in type, frequency, gain, Q, slope index and sample
  // rate.
  for (int k = 0; k < kNumBanks; ++k)
    for (int b = 0; b < kNumBands; ++b) {
      const vorn::dsp::CEqBandFilter& x = fromFile->mBanks[k][b];
      const vorn::dsp::CEqBandFilter& y = fromHandler->mBanks[k][b];
      EXPECT_EQ(x.GetType(), y.GetType()) << k << "/" << b;
      EXPECT_EQ(x.GetFrequency(), y.GetFrequency()) << k << "/" << b;
      EXPECT_EQ(x.GetGainDb(), y.GetGainDb()) << k << "/" << b;
      EXPECT_EQ(x.GetQ(), y.GetQ()) << k << "/" << b;
      EXPECT_EQ(x.GetSlopeIndex(), y.GetSlopeIndex()) << k << "/" << b;
      EXPECT_EQ(x.GetSampleRate(), y.GetSampleRate()) << k << "/" << b;
    }
  const vorn::dsp::CSpectralDynamics& dx = *fromFile->mDynamics;
  const vorn::dsp::CSpectralDynamics& dy = *fromHandler->mDynamics;
  EXPECT_EQ(dx.threshold, dy.threshold);
  EXPECT_EQ(dx.tilt, dy.tilt);
  EXPECT_EQ(dx.strength, dy.strength);
  EXPECT_EQ(dx.GetQualityIndex(), dy.GetQualityIndex());
  EXPECT_EQ(dx.GetOversamplingFactor(), dy.GetOversamplingFactor());
  EXPECT_EQ(fromFile->mMeterA.GetMode(), fromHandler->mMeterA.GetMode());
  EXPECT_EQ(fromFile->mLoudness.Mode(), fromHandler->mLoudness.Mode());

  // Bit for bit the same output for the same input.
  std::vector<double> in0(512), in1(512), outA(512), outB(512);
  // A fixed-seed linear congruential generator gives both instances the same input. seed >> 8 is a
  // 24-bit value in [0, 16777215]; dividing by 8388608 gives [0, 2), and subtracting 1 then
  // halving gives [-0.5, 0.5). The second channel is half the first.
  uint32_t seed = 12345;
  for (int block = 0; block < 40; ++block) {
    for (size_t i = 0; i < in0.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      in0[i] = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.5;
      in1[i] = 0.5 * in0[i];
    }
    // Two input channels feed one output channel in each instance.
    double* ins[2] = {in0.data(), in1.data()};
    double* a[1] = {outA.data()};
    double* b[1] = {outB.data()};
    {
      IMutexLock lock(fromFile->GetMutex());
      fromFile->ProcessBlock(ins, a, 512);
    }
    {
      IMutexLock lock(fromHandler->GetMutex());
      fromHandler->ProcessBlock(ins, b, 512);
    }
    // Vector equality is exact, element by element. ASSERT stops at the first block that differs,
    // and its number is reported.
    ASSERT_EQ(outA, outB) << "block " << block;
  }
}

// The default preset file is applied before the display exists; the display, laid out later, still
// shows the file's values, not the parameters' defaults.
TEST(Construction, DisplayShowsTheDefaultPresetFilesValues) {
  ScopedDataHome home;
  { std::unique_ptr<VORNMono> first(CreateVORNMonoInstance()); }
  WriteDefaultPreset(home.FormatFolder(), "VORNMono", "Start",
                     {{"dEQ Slope", -2.5}, {"EQ Cheat Sheet", 4.0}, {"Input Spectrum", 1.0},
                      {"Custom Threshold Toggle", 1.0}, {"Custom Threshold Spectrum", 1.0},
                      {"Show Spectrum Slope", 0.0}, {"Current filter nr", 3.0}, {"Pre filter listen mode", 1.0}});
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  IScope* scope = plug->GetEditorLinks().scope;
  ASSERT_NE(scope, nullptr);
  const ScopeDisplayState& s = scope->State();
  EXPECT_EQ(s.tilt.load(), -2.5);
  EXPECT_EQ(s.overlay.load(), 4);
  EXPECT_EQ(s.inputSpectrumShown.load(), 1);
  EXPECT_TRUE(s.customThresholdOn.load());
  EXPECT_EQ(s.customThresholdShown.load(), 1);
  EXPECT_FALSE(s.slopeReadoutShown.load()) << "shown by default";
  // "Current filter nr" carries no offset: 3 in the file is band 3 on the display.
  EXPECT_EQ(s.currentBand.load(), 3);
  EXPECT_EQ(s.bandListenShown.load(), 1);
}

// The file names another plug-in, so it is ignored: the preset name stays "Init" and the threshold
// keeps its default of 0.0.
TEST(Construction, ForeignDefaultPresetFileIsIgnored) {
  ScopedDataHome home;
  { std::unique_ptr<VORNMono> first(CreateVORNMonoInstance()); }
  WriteDefaultPreset(home.FormatFolder(), "OtherPlug", "Not Mine", {{"dEQ Threshold", -12.5}});
  std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
  EXPECT_EQ(plug->currentPresetName, "Init");
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), 0.0);
}

// One scale object is reused, so the out-of-range indices 13 and -1 must fall back to 872 × 498
// whatever index came before. Index 4 shows the truncation: 872 × 1.1 = 959.2 and 498 × 1.1 =
// 547.8 give 959 × 547.
TEST(GuiScale, EveryIndexGivesItsEditorSize) {
  struct Case {
    int index;
    int width, height;
  };
  // trunc(872 * s) x trunc(498 * s), worked out by hand and with Python.
  const Case cases[] = {{0, 436, 249},   {1, 654, 373},   {2, 784, 448},    {3, 872, 498},   {4, 959, 547},
                        {5, 1090, 622},  {6, 1308, 747},  {7, 1526, 871},   {8, 1744, 996},  {9, 1962, 1120},
                        {10, 2180, 1245}, {11, 2398, 1369}, {12, 2616, 1494}, {13, 872, 498}, {-1, 872, 498}};
  // Only the scale object is exercised here; no plug-in instance is created.
  IPlugGUIScale scale;
  for (const Case& c : cases) {
    scale.ApplyScaleIndex(c.index);
    EXPECT_EQ(scale.ScaledWidth(), c.width) << c.index;
    EXPECT_EQ(scale.ScaledHeight(), c.height) << c.index;
  }
}

// Two threads each create, prepare and destroy 50 instances at the same time.
TEST(Construction, InstancesFromTwoThreadsAtOnce) {
  ScopedDataHome home;
  // Folders first, so the threads do not race to create them (creation tolerates that too).
  { std::unique_ptr<VORNMono> first(CreateVORNMonoInstance()); }
  auto cycle = [] {
    for (int i = 0; i < 50; ++i) {
      std::unique_ptr<VORNMono> plug(CreateVORNMonoInstance());
      ASSERT_NE(plug, nullptr);
      // The rate alternates between 48000 and 44100 on each pass, so Reset also runs after a rate
      // change.
      plug->SetSampleRate(i % 2 ? 48000.0 : 44100.0);
      plug->Reset();
    }
  };
  // Both threads run the same cycle concurrently, and both are joined before the scoped data home
  // is destroyed.
  std::thread a(cycle), b(cycle);
  a.join();
  b.join();
}

}  // namespace
