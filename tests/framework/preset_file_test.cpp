// Preset files through the plug-in base: save and load round trips, the file layout as python3's
// XML reader sees it, rejected files that change nothing, and saving that never destroys the file
// it replaces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "StateTestSupport.h"
#include "fakes/TestPlug.h"

namespace {

using namespace statetest;

// Fixture with a fresh temporary folder and a test plug-in with three preset slots, built with
// ConfigureParams' xml flag set. The helpers fix vendor "V", plug-in "N", version "1.0" and the
// ".vrx" extension, so each test names only the file.
class PresetFile : public ::testing::Test {
 protected:
  PresetFile() : plug_(kNParams, "2-1", 3) { ConfigureParams(plug_, true); }

  bool Save(const std::string& file, std::string* presetName, bool flaggedOnly = false, bool withData = false,
            const std::string& data = "") {
    std::string folder = dir_.Path();
    return plug_.SavePresetXMLFile("V", "N", "1.0", &folder, file, ".vrx", presetName, flaggedOnly, withData,
                                   data);
  }
  // The plug-in name can be swapped to read a file as another plug-in would; the preset name and
  // data come back through the two output pointers.
  bool Load(const std::string& file, std::string* presetName, std::string* data, bool flaggedOnly = false,
            const std::string& name = "N") {
    return plug_.LoadPresetXMLFileWithData("V", name, "1.0", dir_.Path(), file, ".vrx", presetName,
                                           flaggedOnly, true, data);
  }
  // Only asks whether the file passes the loadability check; RejectedFilesChangeNothing pairs each
  // file with the answer it expects.
  bool Loadable(const std::string& file) {
    return plug_.IsPresetXMLFileLoadable("V", "N", "1.0", dir_.Path(), file, ".vrx");
  }
  bool LoadIntoSlot(const std::string& file, int slot, bool flaggedOnly = false) {
    return plug_.LoadPresetXMLFile("V", "N", "1.0", plug_.GetPresetSlot(slot), dir_.Path(), file, ".vrx",
                                   flaggedOnly);
  }

  TempDir dir_;
  TestPlug plug_;
};

// Round trip: four values and the data "00ff" are saved, overwritten, then loaded back.
// EtreeOutline reads the saved file with python3's XML reader and gives one line per element:
// depth, tag, attributes and text.
TEST_F(PresetFile, SaveAndLoadEveryParameterWithData) {
  SetValues(plug_, 0.125, 2500.5, 2.0, 33.3);
  std::string presetName = "Mine";
  std::string folder = dir_.Path();
  ASSERT_TRUE(
      plug_.SavePresetXMLFile("V", "N", "1.0", &folder, "Song", ".vrx", &presetName, false, true, "00ff"));
  EXPECT_EQ(folder, dir_.Path() + "Song.vrx");  // the caller's folder becomes the full path
  EXPECT_EQ(presetName, "Mine");

  // Values are written with six decimals (0.125 as 0.125000), and Data comes before Preset.
  EXPECT_EQ(EtreeOutline(folder),
            "0 PresetXMLTree [version=1] \n"
            "1 PluginVendor [] V\n"
            "1 PluginName [] N\n"
            "1 PluginVersion [] 1.0\n"
            "1 Data [] 00ff\n"
            "1 Preset [name=Mine] \n"
            "2 Parameter [] \n"
            "3 Param [name=Gain val=0.125000] \n"
            "3 Param [name=Freq val=2500.500000] \n"
            "3 Param [name=Mode val=2.000000] \n"
            "3 Param [name=Level val=33.300000] \n");

  SetValues(plug_, 0.0, 20.0, 0.0, 0.0);
  std::string name, data;
  ASSERT_TRUE(Load("Song", &name, &data));
  EXPECT_EQ(name, "Mine");
  EXPECT_EQ(data, "00ff");
  EXPECT_EQ(Values(plug_), (std::vector<double>{0.125, 2500.5, 2.0, 33.3}));
}

// Slot 2 is filled and loaded so it becomes current, and an empty preset name on save then takes
// its name "My Mix". With withData true and empty data, an empty Data element is still written,
// and loading it sets data to "".
TEST_F(PresetFile, EmptyPresetNameTakesTheCurrentSlotsNameAndEmptyDataLoadsAsEmpty) {
  plug_.SetPresetFromNamedParams(2, "My Mix", {{kGain, 0.2}});
  ASSERT_TRUE(plug_.LoadPresetSlot(2, false));
  std::string presetName;
  ASSERT_TRUE(Save("mix", &presetName, false, true, ""));
  EXPECT_EQ(presetName, "My Mix");
  // An empty Data element is written in its self-closing form.
  EXPECT_NE(ReadFile(dir_.Path() + "mix.vrx").find("<Data />"), std::string::npos);
  std::string name, data = "unchanged";
  ASSERT_TRUE(Load("mix", &name, &data));
  EXPECT_EQ(name, "My Mix");
  EXPECT_EQ(data, "");
  // Without a Data element the data output is left alone.
  ASSERT_TRUE(Save("nodata", &presetName));
  // Reset, so that an "" left over from the first load cannot pass as "left alone".
  data = "unchanged";
  ASSERT_TRUE(Load("nodata", &name, &data));
  EXPECT_EQ(data, "unchanged");
}

// Gain loses its partial-restore flag, so a flagged-only save leaves its quoted name out of the
// file.
TEST_F(PresetFile, FlaggedOnlyWritesAndReadsOnlyFlaggedParameters) {
  plug_.GetParam(kGain)->SetPartialRestore(false);
  SetValues(plug_, 0.125, 2500.0, 2.0, 33.0);
  std::string presetName = "F";
  ASSERT_TRUE(Save("flagged", &presetName, true));
  EXPECT_EQ(ReadFile(dir_.Path() + "flagged.vrx").find("\"Gain\""), std::string::npos);
  // Gain is set to 0.9 so that the load below shows a parameter missing from the file keeps its
  // current value.
  SetValues(plug_, 0.9, 20.0, 0.0, 0.0);
  std::string name, data;
  ASSERT_TRUE(Load("flagged", &name, &data));  // all parameters: Gain is not in the file
  EXPECT_EQ(Values(plug_), (std::vector<double>{0.9, 2500.0, 2.0, 33.0}));

  // This file holds all four parameters, and it is read flagged only, so Gain keeps 0.1.
  ASSERT_TRUE(Save("all", &presetName));
  SetValues(plug_, 0.1, 20.0, 0.0, 0.0);
  ASSERT_TRUE(Load("all", &name, &data, true));  // flagged only: Gain is in the file but skipped
  EXPECT_EQ(Values(plug_), (std::vector<double>{0.1, 2500.0, 2.0, 33.0}));
}

// Each case writes case.vrx (or nothing), sets known values and a slot name, then checks that
// Loadable gives the expected answer, that both loaders fail, and that the values, both outputs
// and slot 1's flag, name and chunk are untouched. The four cases marked loadable pass Loadable
// but are still refused by both loaders.
TEST_F(PresetFile, RejectedFilesChangeNothing) {
  const std::string param = "<Param name=\"Gain\" val=\"0.1\" />";
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    bool loadable;
  } cases[] = {
      {"missing file", "", false},
      {"malformed xml", "<PresetXMLTree><PluginVendor>V</Plugin", false},
      {"not xml at all", "hello", false},
      {"foreign plug-in", Doc(param, "x", "V", "Other"), true},
      {"foreign vendor", Doc(param, "x", "Q"), true},
      {"comment as first child", Doc("<!-- c -->" + param), true},
      {"element among the params", Doc(param + "<Other />" + "<Param name=\"Freq\" val=\"30\" />"), true},
      {"nesting bomb", Nested(100000), false},
  };
  for (const Case& c : cases) {
    // Each pass removes case.vrx at its end, so the missing-file case and every later case never
    // see a file from another case.
    if (!c.text.empty()) WriteFile(dir_.Path() + "case.vrx", c.text);
    // Values are reset on every pass, so a partial load in one case cannot be hidden by the next
    // case.
    SetValues(plug_, 0.5, 1000.0, 0.0, 50.0);
    plug_.SetPresetSlotName(1, "slot");
    std::string name = "unset", data = "unset";
    EXPECT_EQ(Loadable("case"), c.loadable) << c.what;
    EXPECT_FALSE(Load("case", &name, &data)) << c.what;
    EXPECT_FALSE(LoadIntoSlot("case", 1)) << c.what;
    EXPECT_EQ(Values(plug_), (std::vector<double>{0.5, 1000.0, 0.0, 50.0})) << c.what;
    EXPECT_EQ(name, "unset") << c.what;
    EXPECT_EQ(data, "unset") << c.what;
    // A failed LoadIntoSlot must not mark slot 1 as filled or write anything into its chunk.
    EXPECT_FALSE(plug_.GetPresetSlot(1)->initialised) << c.what;
    EXPECT_STREQ(plug_.GetPresetSlotName(1), "slot") << c.what;
    EXPECT_EQ(plug_.GetPresetSlot(1)->chunk.Size(), 0) << c.what;
    std::remove((dir_.Path() + "case.vrx").c_str());
  }
}

TEST_F(PresetFile, FilesAboveTheSizeCapAreNotRead) {
  // A valid preset padded with blanks past the cap.
  std::string text = Doc("<Param name=\"Gain\" val=\"0.1\" />");
  // 4u << 20 adds 4 MiB of blanks, which puts the otherwise valid document past the reader's size
  // cap.
  text += std::string(4u << 20, ' ');
  WriteFile(dir_.Path() + "big.vrx", text);
  std::string name, data;
  EXPECT_FALSE(Loadable("big"));
  EXPECT_FALSE(Load("big", &name, &data));
  // Gain is still at its default of 0.5, so nothing from the file was applied.
  EXPECT_EQ(plug_.GetParam(kGain)->Value(), 0.5);
}

// The file gives Level 1e9 and Gain "nan", has one Param with an empty name and one with no name
// at all, and carries a 1000-character preset name. Applied directly, Level is clamped to 100 and
// Gain keeps its default.
TEST_F(PresetFile, ValuesAreClampedWhenAppliedButStoredUnclampedInASlot) {
  WriteFile(dir_.Path() + "wide.vrx", Doc("<Param name=\"Level\" val=\"1e9\" /><Param name=\"Gain\" "
                                          "val=\"nan\" /><Param name=\"\" val=\"1\" />"
                                          "<Param val=\"2\" />",
                                          std::string(1000, 'w')));
  std::string name, data;
  ASSERT_TRUE(Load("wide", &name, &data));
  EXPECT_EQ(plug_.GetParam(kLevel)->Value(), 100.0);
  EXPECT_EQ(plug_.GetParam(kGain)->Value(), 0.5);  // "nan" never reaches the parameter
  EXPECT_EQ(name, std::string(1000, 'w'));         // the caller's text, not a slot: not cut

  // Into a slot: defaults for what the file does not name, 1e9 kept until the slot is applied.
  SetValues(plug_, 0.1, 20.0, 1.0, 1.0);
  // In the slot, the name is cut to 255 characters and the chunk keeps 1e9 in six-decimal form.
  // Applying the slot later gives defaults for Gain, Freq and Mode, because the file gives them no
  // usable value, and clamps Level to 100.
  ASSERT_TRUE(LoadIntoSlot("wide", 1));
  EXPECT_TRUE(plug_.GetPresetSlot(1)->initialised);
  EXPECT_EQ(std::string(plug_.GetPresetSlotName(1)), std::string(255, 'w'));
  EXPECT_NE(TextOfBlock(plug_.GetPresetSlot(1)->chunk).find("val=\"1000000000.000000\""), std::string::npos);
  EXPECT_EQ(Values(plug_), (std::vector<double>{0.1, 20.0, 1.0, 1.0}));  // the parameters do not change
  ASSERT_TRUE(plug_.LoadPresetSlot(1, false));
  EXPECT_EQ(Values(plug_), (std::vector<double>{0.5, 1000.0, 0.0, 100.0}));
}

// First saves a small file, then lowers RLIMIT_FSIZE to 16 bytes above that file's size. SIGXFSZ
// is ignored so that going over the limit makes the write fail with an error instead of ending the
// test process. The 100000 bytes of data make sure the new file goes over the limit.
TEST_F(PresetFile, ASaveThatFailsLeavesTheExistingFileWhole) {
  std::string presetName = "Original";
  ASSERT_TRUE(Save("keep", &presetName));
  const std::string original = ReadFile(dir_.Path() + "keep.vrx");
  // A file-size limit below the new file's size makes the write fail part-way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = original.size() + 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  presetName = "Replacement";
  const bool saved = Save("keep", &presetName, false, true, std::string(100000, 'd'));
  // The limit and the handler are put back right after the save, before any check, so the rest of
  // the run has the normal limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  // The earlier file must still be there, byte for byte.
  EXPECT_EQ(ReadFile(dir_.Path() + "keep.vrx"), original);
  // No temporary file is left behind.
  EXPECT_EQ(vorn::test::RunShell("test $(ls -A '" + dir_.Path() + "' | wc -l) -eq 1"), 0);

  // A save into a folder that does not exist must return false.
  std::string folder = dir_.Path() + "no/such/folder/";
  EXPECT_FALSE(plug_.SavePresetXMLFile("V", "N", "1.0", &folder, "x", ".vrx", &presetName, false, false, ""));
}

}  // namespace
