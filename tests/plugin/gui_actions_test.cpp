// The preset bar's and the custom-threshold menu's file actions through a scripted editor: loading
// and saving ".vrx" files, the default preset file, the reset to the factory default, importing and
// exporting ".cth" files, their guards and messages, and failed writes that keep the old file whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/state/PresetXml.h"
#include "graphics/IControl.h"
#include "plugin/SplitFilePath.h"
#include "plugin/StateTestSupport.h"
#include "support/ChildProcess.h"

namespace {

using namespace vorn::test;

// Reads the whole file as raw bytes; a missing file yields an empty string because the stream
// fails at once.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Writes in binary mode, truncating any existing file; failures are not reported.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Counts what the host is told.
class RecordingPlug : public VORNMono {
 public:
  // Each override counts the call and then forwards it, so the plug-in behaves as usual while the
  // tests count program changes and parameter reports.
  void ReportProgramChangeToHost() override {
    ++programChanges;
    VORNMono::ReportProgramChangeToHost();
  }
  void ReportParamToHost(int paramIdx, double normalized) override {
    ++paramReports;
    VORNMono::ReportParamToHost(paramIdx, normalized);
  }
  int programChanges = 0;
  int paramReports = 0;
};

// A control that remembers whether it was ever grayed.
class GrayProbe : public IControl {
 public:
  explicit GrayProbe(IPlugBase* plug) : IControl(plug, IRECTResize::Scaled(0, 0, 10, 10)) {}
  // The flag is sticky: it stays set after un-graying, so a test can tell that a control was
  // grayed during an action that ends with it enabled again.
  void SetGrayed(bool grayed) override {
    if (grayed) wasGrayed = true;
    IControl::SetGrayed(grayed);
  }
  bool Draw(IGraphics*) override { return true; }
  bool wasGrayed = false;
};

TEST(SplitFilePath, Table) {
  struct Row {
    const char* path;
    const char* folder;
    const char* base;
    const char* ext;
  };
  // The folder keeps its trailing slash. The extension starts at the last dot of the final
  // component. A name that is only a leading dot plus letters, such as ".vrx", is all base. Dots
  // in folder names never count, and "..vrx" splits into base "." and extension ".vrx".
  const Row rows[] = {
      {"/x/a.txt", "/x/", "a", ".txt"},
      {"/Users/a/Presets/Vocal Air.vrx", "/Users/a/Presets/", "Vocal Air", ".vrx"},
      {"/a/b/.vrx", "/a/b/", ".vrx", ""},
      {"a.b.c", "", "a.b", ".c"},
      {"/a.b/c", "/a.b/", "c", ""},
      {"..vrx", "", ".", ".vrx"},
      {"name", "", "name", ""},
      {"/x/", "/x/", "", ""},
      {"", "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const FilePathParts p = SplitFilePath(r.path);
    EXPECT_EQ(p.folder, r.folder);
    EXPECT_EQ(p.base, r.base);
    EXPECT_EQ(p.ext, r.ext);
  }
  // A 255-character name plus ".vrx" is refused, while 251 plus 4, 255 in all, is accepted. A
  // single 4200-character path is refused as well.
  EXPECT_TRUE(IsUsablePath("/x/" + std::string(255, 'a') + ".vrx") == false);
  EXPECT_TRUE(IsUsablePath("/x/" + std::string(251, 'a') + ".vrx"));
  EXPECT_FALSE(IsUsablePath("/" + std::string(4200, 'a')));
}

class GuiActions : public ::testing::Test {
 protected:
  // The preset folder lies under the scoped data home. An existing folder is fine, so fixtures can
  // share it.
  GuiActions() {
    plug = std::make_unique<RecordingPlug>();
    folder = home.Root() + "/Presets/";
    EXPECT_TRUE(EnsureDir(folder));
  }
  // EEXIST counts as success, and it is also returned when a plain file already has that name.
  static bool EnsureDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
  // The cast is valid only when the plug-in's editor is a ScriptedGraphics; with no editor it
  // would dereference null.
  ScriptedGraphics& Dialogs(VORNMono& p) { return *static_cast<ScriptedGraphics*>(p.GetGraphics()); }
  std::vector<std::pair<std::string, std::string>> Messages(VORNMono& p) {
    std::vector<std::pair<std::string, std::string>> m;
    for (const auto& d : Dialogs(p).dialogs) m.emplace_back(d.text, d.caption);
    return m;
  }
  // The editor's three custom-threshold controls, as the layout would link them.
  std::vector<GrayProbe*> AddThresholdControls(VORNMono& p) {
    std::vector<GrayProbe*> probes;
    // The probes' indices go into the same links the layout fills: the menu, the record button and
    // the clear button, in that order.
    int* links[] = {&p.GetEditorLinks().customThresholdMenuIdx, &p.GetEditorLinks().recordButton,
                    &p.GetEditorLinks().clearButton};
    for (int* link : links) {
      auto probe = std::make_unique<GrayProbe>(&p);
      probes.push_back(probe.get());
      *link = p.GetGraphics()->AddControl(std::move(probe));
    }
    return probes;
  }
  // A preset file saved by another instance: flagged parameters moved, the threshold named name.
  std::string SaveBright(const std::string& path, const std::string& thresholdName) {
    // A separate instance moves the threshold, one band gain and the custom-threshold switch, and
    // fills its spectrum from seed 5, so every call writes the same preset. Its resulting
    // threshold and levels are kept for the load checks.
    RecordingPlug source;
    source.SetParameterFromGUI(kdeq_threshold, 0.25);
    source.SetParameterFromGUI(BandParam(2, kFilter_Gain), 0.8);
    source.SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
    std::mt19937 rng(5);
    FillSpectrum(source.mCurrentThreshold, rng);
    source.mCurrentThresholdName = thresholdName;
    source.presetFilePath = path;
    source.HandleGUIAction(kCmdSavePreset);
    brightThreshold = source.GetParam(kdeq_threshold)->Value();
    brightLevels.assign(std::begin(source.mCurrentThreshold.levels), std::end(source.mCurrentThreshold.levels));
    return ReadText(path);
  }

  ScopedDataHome home;
  ScriptedEditors editors;
  std::unique_ptr<RecordingPlug> plug;
  std::string folder;
  double brightThreshold = 0.0;
  std::vector<double> brightLevels;
};

TEST_F(GuiActions, LoadPresetWithItsThresholdIntoSlotZero) {
  const std::string path = folder + "Bright.vrx";
  SaveBright(path, "Vocal");
  // Another preset is current: the loaded values must still be the ones applied.
  plug->AddPresetFromNamedParams("Other", {{kdeq_threshold, -50.0}});
  // With "Other" current, a load that merely reapplied the current slot would leave the threshold
  // at -50 and fail the check below.
  ASSERT_TRUE(plug->LoadPresetSlot(plug->NPresets() - 1, false));

  plug->presetFilePath = path;
  plug->HandleGUIAction(kCmdLoadPreset);
  EXPECT_DOUBLE_EQ(plug->GetParam(kdeq_threshold)->Value(), brightThreshold);
  EXPECT_EQ(plug->mMirrors.threshold, plug->GetParam(kdeq_threshold)->Value());
  EXPECT_EQ(plug->mCurrentThresholdName, "Vocal");
  EXPECT_EQ(plug->mThresholdDisplayName, "Vocal");
  EXPECT_TRUE(plug->mCurrentThreshold.loaded);
  EXPECT_EQ(std::vector<double>(std::begin(plug->mCurrentThreshold.levels), std::end(plug->mCurrentThreshold.levels)),
            brightLevels);
  // The loaded preset lands in slot 0 under the file's base name, becomes current and causes
  // exactly one program change with no dialog.
  EXPECT_STREQ(plug->GetPresetSlotName(0), "Bright");
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
  EXPECT_EQ(plug->programChanges, 1);
  EXPECT_TRUE(Dialogs(*plug).dialogs.empty());
}

TEST_F(GuiActions, LoadPresetVariants) {
  const std::string path = folder + "Bright.vrx";
  const std::string text = SaveBright(path, "Vocal");
  const std::size_t dataAt = text.find("<Data>");
  const std::size_t dataEnd = text.find("</Data>");
  ASSERT_NE(dataAt, std::string::npos);
  // dataEnd + 7 skips past the seven characters of "</Data>", so everything after the element is
  // kept.
  const std::string withoutData = text.substr(0, dataAt) + "<Data></Data>" + text.substr(dataEnd + 7);
  std::string record120;
  std::vector<double> f(120), l(120, 0.5);
  for (int i = 0; i < 120; ++i) f[i] = 20.0 + i;
  WriteCustomThresholdHex(&record120, "Short", 120, f.data(), l.data());
  const std::string with120 = text.substr(0, dataAt) + "<Data>" + record120 + "</Data>" + text.substr(dataEnd + 7);

  struct Row {
    const char* what;
    std::string file;
    std::string content;
    bool paramsLoad;
  };
  // A capitalised extension and non-XML text load nothing. An empty Data element and a 120-band
  // record load the parameters but not the threshold, so the name "Mine" survives in every row,
  // and no row shows a dialog.
  const Row rows[] = {
      {"capital extension", folder + "Bright.VRX", text, false},
      {"empty Data element", folder + "Plain.vrx", withoutData, true},
      {"record of 120 bands", folder + "Short.vrx", with120, true},
      {"not XML", folder + "Broken.vrx", "not a preset", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RecordingPlug target;
    target.mCurrentThresholdName = "Mine";
    const double before = target.GetParam(kdeq_threshold)->Value();
    WriteText(r.file, r.content);
    target.presetFilePath = r.file;
    target.HandleGUIAction(kCmdLoadPreset);
    EXPECT_DOUBLE_EQ(target.GetParam(kdeq_threshold)->Value(), r.paramsLoad ? brightThreshold : before);
    EXPECT_EQ(target.mCurrentThresholdName, "Mine");
    EXPECT_EQ(target.programChanges, r.paramsLoad ? 1 : 0);
    EXPECT_TRUE(Dialogs(target).dialogs.empty());
  }
}

TEST_F(GuiActions, SavePresetWritesAVrxNamedAfterTheFile) {
  // The ".txt" extension is replaced by ".vrx" and the preset is named after the base. With the
  // custom threshold off, no Data element is written, and no "a.txt" appears.
  plug->presetFilePath = folder + "a.txt";
  plug->HandleGUIAction(kCmdSavePreset);
  const std::string text = ReadText(folder + "a.vrx");
  EXPECT_NE(text.find("<Preset name=\"a\">"), std::string::npos);
  EXPECT_EQ(text.find("<Data>"), std::string::npos);
  EXPECT_FALSE(Exists(folder + "a.txt"));

  plug->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
  plug->presetFilePath = folder + "b.vrx";
  plug->HandleGUIAction(kCmdSavePreset);
  const std::string withData = ReadText(folder + "b.vrx");
  const std::size_t at = withData.find("<Data>") + 6;
  EXPECT_EQ(withData.find("</Data>") - at, 4364u);
  EXPECT_EQ(withData.substr(at, 24), "20485443010000000A000000");
  EXPECT_TRUE(Dialogs(*plug).dialogs.empty());

  // "a.txt" again: a.vrx exists and was not the name the user confirmed, so it is asked first.
  plug->SetParameterFromGUI(kdeq_threshold, 0.9);
  Dialogs(*plug).dialogResult = 7;  // No
  plug->presetFilePath = folder + "a.txt";
  plug->HandleGUIAction(kCmdSavePreset);
  EXPECT_EQ(ReadText(folder + "a.vrx"), text);
  ASSERT_FALSE(Dialogs(*plug).dialogs.empty());
  EXPECT_EQ(Dialogs(*plug).dialogs.back().type, 4);
  Dialogs(*plug).dialogResult = 1;  // Yes
  // Same path, now answered Yes: the file is rewritten with the changed threshold.
  plug->HandleGUIAction(kCmdSavePreset);
  EXPECT_NE(ReadText(folder + "a.vrx"), text);
}

TEST_F(GuiActions, SaveAsDefaultWritesTheCurrentSlotsName) {
  plug->SetPresetSlotName(0, "Factory Default");
  plug->SetParameterFromGUI(kdeq_threshold, 0.75);
  plug->HandleGUIAction(kCmdSaveDefault);
  const std::string text = ReadText(home.FormatFolder() + "default.vrx");
  EXPECT_NE(text.find("<Preset name=\"Factory Default\">"), std::string::npos);
  // Every parameter, and no threshold data: a default file sets parameters only.
  PresetXmlContent content;
  ASSERT_EQ(ReadPresetXml(text.c_str(), "Quendrasyn", "VORNMono", &content), PresetXmlStatus::kOk);
  EXPECT_EQ(content.presetName, "Factory Default");
  EXPECT_FALSE(content.hasData);
  EXPECT_EQ(content.params.size(), static_cast<size_t>(kNumParams));
  RecordingPlug next;
  EXPECT_EQ(next.currentPresetName, "Factory Default");
  EXPECT_DOUBLE_EQ(next.GetParam(kdeq_threshold)->Value(), plug->GetParam(kdeq_threshold)->Value());
}

// A write that fails part-way (the file-size limit, which stops root as well) must leave the old
// file whole and say so with the path. Run in a child so the limit stays there.
TEST_F(GuiActions, FailedWritesKeepTheOldFileAndShowTheError) {
  struct Row {
    const char* what;
    std::string file;
    int tag;
  };
  const Row rows[] = {
      {"save preset", folder + "keep.vrx", kCmdSavePreset},
      {"save as default", home.FormatFolder() + "default.vrx", kCmdSaveDefault},
      {"export threshold", folder + "keep.cth", kCmdExportCth},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string old(1000, 'x');
    WriteText(r.file, old);
    plug->presetFilePath = r.file;
    plug->thresholdFilePath = r.file;
    const pid_t parent = getpid();
    // The child sets the limit so it never reaches the test process. It reports through its exit
    // status because expectations failing in a child are invisible to the parent. _exit skips the
    // child's copies of destructors and exit handlers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      vorn::test::EndWithParent(parent);
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // child.
      std::signal(SIGXFSZ, SIG_IGN);
      // 64 bytes is far below the 1000-byte old file, so a complete rewrite cannot fit under the
      // limit.
      rlimit limit{64, 64};
      setrlimit(RLIMIT_FSIZE, &limit);
      plug->GetGraphics()->SetMouseDown(true);
      plug->HandleGUIAction(r.tag);
      const auto& d = Dialogs(*plug).dialogs;
      // The path and the system's reason: the file grew past the size limit.
      const bool reported =
          d.size() == 1 && d[0].text == r.file + "\n" + std::strerror(EFBIG) && d[0].caption == "Error";
      _exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent reads the file after the child ends: the old 1000 bytes must be intact.
    EXPECT_EQ(ReadText(r.file), old);
  }
}

TEST_F(GuiActions, ResetToDefault) {
  plug->SetParameterFromGUI(kdeq_threshold, 0.1);
  plug->SetParameterFromGUI(kGUIScale, 1.0);  // not restored by a partial load
  {
    std::mt19937 rng(3);
    FillSpectrum(plug->mCurrentThreshold, rng);
    plug->mCurrentThresholdName = "Mine";
  }
  plug->SetPresetSlotName(0, "Something");
  plug->paramReports = 0;
  // Parameter reports are reset first, so the count below covers only the reset. The reset must
  // report at least once per parameter, rename slot 0, flatten and unname the threshold, and leave
  // the GUI scale at its maximum.
  plug->HandleGUIAction(kCmdResetToDefault);
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), plug->GetParam(kdeq_threshold)->GetDefault());
  EXPECT_EQ(plug->GetParam(kGUIScale)->Value(), plug->GetParam(kGUIScale)->GetMax());
  EXPECT_STREQ(plug->GetPresetSlotName(0), "Factory Default");
  EXPECT_EQ(plug->mCurrentThresholdName, kEmptyThresholdName);
  EXPECT_EQ(plug->mThresholdDisplayName, kEmptyThresholdName);
  for (double level : plug->mCurrentThreshold.levels) EXPECT_EQ(level, kFlatThresholdLevel);
  EXPECT_EQ(plug->programChanges, 1);
  EXPECT_GE(plug->paramReports, kNumParams);
}

TEST_F(GuiActions, ThresholdFilesImportAndExport) {
  const std::vector<GrayProbe*> probes = AddThresholdControls(*plug);
  std::mt19937 rng(8);
  FillSpectrum(plug->mCurrentThreshold, rng);
  ASSERT_TRUE(plug->WriteCthFile((folder + "My Curve.cth").c_str()));
  const std::vector<double> curve(std::begin(plug->mCurrentThreshold.levels), std::end(plug->mCurrentThreshold.levels));
  std::string bytes = ReadText(folder + "My Curve.cth");
  // Byte 8 is overwritten with 120 so the copy carries the count that the "count 120" row expects
  // to be refused.
  bytes[8] = 120;
  WriteText(folder + "short.cth", bytes);
  // Flattening here means only the first row's import can bring the curve back. Every later row
  // expects that curve unchanged, so no refusal or export may touch it.
  plug->ResetCurrentThresholdToFlat();

  struct Row {
    const char* what;
    std::string path;
    int tag;
    std::vector<std::pair<std::string, std::string>> messages;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"import", folder + "My Curve.cth", kCmdImportCth, {}, "My Curve"},
      {"wrong extension", folder + "curve.txt", kCmdImportCth, {{"Wrong file extension", "Error"}}, "My Curve"},
      {"count 120", folder + "short.cth", kCmdImportCth,
       {{"Wrong File Len", "Error"}, {folder + "short.cth", "Error"}}, "My Curve"},
      {"missing file", folder + "gone.cth", kCmdImportCth, {{folder + "gone.cth", "Error"}}, "My Curve"},
      {"name too long", folder + std::string(300, 'a') + ".cth", kCmdImportCth,
       {{folder + std::string(300, 'a') + ".cth", "Error"}}, "My Curve"},
      {"export", folder + "out.cth", kCmdExportCth, {}, "My Curve"},
      {"export into a missing folder", folder + "no/such/out.cth", kCmdExportCth,
       {{folder + "no/such/out.cth\n" + std::strerror(ENOENT), "Error"}}, "My Curve"},
      {"export with the wrong extension", folder + "out.txt", kCmdExportCth, {{"Wrong file extension", "Error"}},
       "My Curve"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Dialogs(*plug).dialogs.clear();
    for (GrayProbe* p : probes) p->wasGrayed = false;
    plug->thresholdFilePath = r.path;
    plug->GetGraphics()->SetMouseDown(true);
    // Every action, refused or not, must gray the three threshold controls and enable them again,
    // and must leave the mouse flag cleared.
    plug->HandleGUIAction(r.tag);
    EXPECT_EQ(Messages(*plug), r.messages);
    EXPECT_EQ(plug->mCurrentThresholdName, r.name);
    EXPECT_EQ(std::vector<double>(std::begin(plug->mCurrentThreshold.levels), std::end(plug->mCurrentThreshold.levels)),
              curve);
    EXPECT_FALSE(plug->GetGraphics()->IsMouseDown());
    for (GrayProbe* p : probes) {
      EXPECT_TRUE(p->wasGrayed);
      EXPECT_FALSE(p->IsGrayed());
    }
  }
  // The export is byte-identical to the file it came from, and the wrongly named export was never
  // written.
  EXPECT_EQ(ReadText(folder + "out.cth"), ReadText(folder + "My Curve.cth"));
  EXPECT_FALSE(Exists(folder + "out.txt"));
}

TEST_F(GuiActions, GuardsDoNothing) {
  const std::string path = folder + "Bright.vrx";
  SaveBright(path, "Vocal");
  std::mt19937 rng(4);
  FillSpectrum(plug->mCurrentThreshold, rng);
  ASSERT_TRUE(plug->WriteCthFile((folder + "c.cth").c_str()));
  plug->ResetCurrentThresholdToFlat();

  // tryAll snapshots the state, then tries the loads, the reset, the import and the tags 145 to
  // 151, 0 and -1. The state and program-change count must stay as they were. It then tries a save
  // and an export. The export must never write, and the result tells whether the save did.
  auto tryAll = [&](RecordingPlug& p, bool mouseDown) {
    p.presetFilePath = path;
    p.thresholdFilePath = folder + "c.cth";
    if (p.GetGraphics()) p.GetGraphics()->SetMouseDown(mouseDown);
    const Bytes before = SaveState(p);
    for (int tag : {int{kCmdLoadPreset}, int{kCmdResetToDefault}, int{kCmdImportCth}, 145, 146, 147, 148, 151, 0, -1}) {
      SCOPED_TRACE(tag);
      p.HandleGUIAction(tag);
      EXPECT_EQ(SaveState(p), before);
      EXPECT_EQ(p.programChanges, 0);
    }
    p.presetFilePath = folder + "new.vrx";
    p.thresholdFilePath = folder + "new.cth";
    p.HandleGUIAction(kCmdSavePreset);
    p.HandleGUIAction(kCmdExportCth);
    EXPECT_FALSE(Exists(folder + "new.cth"));
    return Exists(folder + "new.vrx");
  };
  {  // analysis running
    // While an analysis runs, even with a mouse action and existing files, every action is
    // refused, saving included.
    plug->mAnalysisState = kAnalysisRunning;
    EXPECT_FALSE(tryAll(*plug, true));
    plug->mAnalysisState = kAnalysisIdle;
  }
  {  // no user gesture: import and export refuse, the rest is allowed
    RecordingPlug p;
    p.presetFilePath = folder + "c.cth";
    p.thresholdFilePath = folder + "c.cth";
    p.GetGraphics()->SetMouseDown(false);
    p.HandleGUIAction(kCmdImportCth);
    // Without a gesture the import leaves the empty threshold name, and the export writes nothing.
    EXPECT_EQ(p.mCurrentThresholdName, kEmptyThresholdName);
    p.thresholdFilePath = folder + "new.cth";
    p.HandleGUIAction(kCmdExportCth);
    EXPECT_FALSE(Exists(folder + "new.cth"));
  }
  {  // no editor
    // The maker returns null, so the next instance has no editor; the scripted maker is
    // reinstalled before leaving the block.
    SetPluginEditorMaker([](IPlugBase*, int, int, int) -> IGraphics* { return nullptr; });
    RecordingPlug p;
    ASSERT_EQ(p.GetGraphics(), nullptr);
    EXPECT_FALSE(tryAll(p, true));
    // Save as Default has no guard.
    p.HandleGUIAction(kCmdSaveDefault);
    EXPECT_TRUE(Exists(home.FormatFolder() + "default.vrx"));
    SetPluginEditorMaker(&MakeScriptedEditor);
  }
}

TEST_F(GuiActions, WithoutAUserFolderFileActionsAreOffWithAMessage) {
  // A file where the data folder should be: no per-user folder can be made below it.
  const std::string blocked = home.Root() + "/not-a-folder";
  WriteText(blocked, "x");
  setenv("XDG_DATA_HOME", (blocked + "/share").c_str(), 1);
  RecordingPlug p;
  setenv("XDG_DATA_HOME", home.Root().c_str(), 1);
  ASSERT_FALSE(p.FileFeaturesAvailable());
  p.presetFilePath = folder + "x.vrx";
  p.thresholdFilePath = folder + "x.cth";
  p.HandleGUIAction(kCmdSavePreset);
  p.HandleGUIAction(kCmdSaveDefault);
  p.GetGraphics()->SetMouseDown(true);
  p.HandleGUIAction(kCmdExportCth);
  // Save, Save as Default and export are each refused with one "Error" message naming the missing
  // folder, and nothing is created at the filesystem root.
  EXPECT_FALSE(Exists(folder + "x.vrx"));
  EXPECT_FALSE(Exists(folder + "x.cth"));
  EXPECT_FALSE(Exists("/VORNMono"));
  const auto messages = Messages(p);
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.second, "Error");
    EXPECT_NE(m.first.find("No folder for user files"), std::string::npos);
  }
  // Reset to the factory default needs no file and still works.
  p.HandleGUIAction(kCmdResetToDefault);
  EXPECT_STREQ(p.GetPresetSlotName(0), "Factory Default");
}

}  // namespace
