// The custom-threshold menu and the helpers it shares with the preset bar: the shown name, the
// favourites listing, the menu, its actions and file drops, each seen in the threshold the plug-in
// then uses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "MenuFixture.h"
#include "plugin/EditorLayout.h"
#include "editor/menus/ICustomThresholdMenu.h"
#include "editor/menus/MenuFiles.h"
#include "support/ChildProcess.h"
#include "support/ScopedLocale.h"

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

std::vector<std::string> Texts(const std::vector<MenuFile>& files) {
  std::vector<std::string> t;
  for (const MenuFile& f : files) t.push_back(f.text);
  return t;
}

}  // namespace

TEST(MenuText, EllipsizeMiddleCutsWholeCharactersToExactlyTheLength) {
  const std::string s46 = "Master - balance pink noise (custom threshold)";
  ASSERT_EQ(s46.size(), 46u);
  struct Case {
    std::string in;
    int max;
    std::string out;
  } cases[] = {
      {"abcdef", 6, "abcdef"},  // a limit below 7 never shortens
      {std::string(23, 'a'), 24, std::string(23, 'a')},
      {"abcdefghijklmnopqrstuvwx", 24, "abcdefghij ... pqrstuvwx"},
      {"abcdefghijklmnopqrstuvwxyz0123", 24, "abcdefghij ... vwxyz0123"},
      {s46, 21, "Master - ... reshold)"},
      {"Threshold from Input", 24, "Threshold from Input"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EllipsizeMiddle(c.in, c.max), c.out) << c.in;
  }
  // Characters, not bytes: 30 two-byte letters keep 10 + 9 of them, none split.
  std::string umlauts;
  for (int i = 0; i < 30; ++i) umlauts += "\xC3\xBC";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "\xC3\xBC";
  expected += " ... ";
  for (int i = 0; i < 9; ++i) expected += "\xC3\xBC";
  EXPECT_EQ(EllipsizeMiddle(umlauts, 24), expected);
  EXPECT_EQ(FirstCharacters("a\xC3\xBC" "b", 2), "a\xC3\xBC");
}

TEST(MenuFiles, ListsRegularFilesOfTheExtensionInByteOrderWithTheirRealNames) {
  vorn::test::TempDir dir("vorn_menu_files");
  const std::string d = dir.Path();
  for (int i = 0; i < 30; ++i) Touch(d + "f" + std::to_string(100 + i) + ".cth");
  Touch(d + "old.cth.bak");
  Touch(d + "a.cthx");
  Touch(d + ".cth");  // nothing before the extension
  ASSERT_EQ(::mkdir((d + "x.cth").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((d + "f100.cth").c_str(), (d + "link.cth").c_str()), 0);

  const std::vector<MenuFile> files = ListMenuFiles(d, ".cth", 20);
  ASSERT_EQ(files.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(files[i].text, "f" + std::to_string(100 + i));
    EXPECT_EQ(files[i].fileName, files[i].text + ".cth");
  }
  EXPECT_TRUE(ListMenuFiles(d + "missing/", ".cth", 20).empty());
}

// Byte order whatever the locale's collation says: a user's folder lists the same under every locale.
TEST(MenuFiles, ListsInByteOrderUnderACollatingLocale) {
  const std::vector<std::string> byteOrder = {"A b", "B", "a", "b", "\xC3\xA4"};
  vorn::test::TempDir mixed("vorn_menu_files");
  for (const std::string& n : byteOrder) Touch(mixed.Path() + n + ".vrx");
  Touch(mixed.Path() + "b.vrx.old");

  vorn::test::ScopedDecimalCommaLocale locale;
  if (!locale.Active()) GTEST_SKIP() << vorn::test::ScopedDecimalCommaLocale::SkipReason();
  std::vector<std::string> collated = byteOrder;
  std::sort(collated.begin(), collated.end(),
            [](const std::string& x, const std::string& y) { return std::strcoll(x.c_str(), y.c_str()) < 0; });
  if (collated == byteOrder) GTEST_SKIP() << locale.Name() << " collates these names in byte order";

  EXPECT_EQ(Texts(ListMenuFiles(mixed.Path(), ".vrx", 20)), byteOrder);
}

class CustomThresholdMenuTest : public MenuFixture {
 protected:
  ICustomThresholdMenu* Menu() { return plug->GetEditorLinks().customThresholdMenu; }
  void OpenMenu() {
    const IRECT r = Menu()->GetLabelRect();
    ClickAt((r.L + r.R) / 2, (r.T + r.B) / 2);
  }
  std::string Name() {
    IMutexLock lock(plug->GetMutex());
    return plug->mCurrentThresholdName;
  }
  std::vector<double> Levels() {
    IMutexLock lock(plug->GetMutex());
    return std::vector<double>(plug->mCurrentThreshold.levels, plug->mCurrentThreshold.levels + kCustomThresholdBands);
  }
  // Exports the current threshold through the menu to path.
  void ExportTo(const std::string& path) {
    g->PushChoice({ICustomThresholdMenu::kExport});
    g->PushFile(path);
    OpenMenu();
  }
  // Makes the current threshold one from an audio file made by sox, through the menu.
  void AnalyseNoise(const std::string& wav) {
    const std::string cmd = "sox -q -n -r 44100 -c 1 -b 16 '" + wav + "' synth 2 pinknoise vol 0.5";
    ASSERT_EQ(vorn::test::RunShell(cmd.c_str()), 0);
    g->PushChoice({ICustomThresholdMenu::kLoadAudio});
    g->PushFile(wav);
    OpenMenu();
    for (int i = 0; i < 1000 && plug->mAnalysisState.Load() != kAnalysisIdle; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(plug->mAnalysisState.Load(), kAnalysisIdle);
  }
};

TEST_F(CustomThresholdMenuTest, MenuListsTheActionsAndTheFavouritesFolder) {
  Touch(userFolder + "b.cth");
  Touch(userFolder + "a.cth");
  Touch(userFolder + "old.cth.bak");
  OpenMenu();
  EXPECT_EQ(LastMenu(), (std::vector<std::string>{"Load audio file ...", "-", "Import custom threshold file ...",
                                                  "Export custom threshold file ...", "-", "[T]Favorites", "a", "b"}));
  EXPECT_FALSE(Menu()->IsPressed());
  // Picks that are no action: the title, a separator, nothing.
  for (int item : {static_cast<int>(ICustomThresholdMenu::kFavoritesTitle), 1, 4}) {
    g->PushChoice({item});
    OpenMenu();
  }
  OpenMenu();
  EXPECT_TRUE(g->dialogs.empty());
  EXPECT_TRUE(g->Messages().empty());
  EXPECT_EQ(Name(), kEmptyThresholdName);
}

TEST_F(CustomThresholdMenuTest, AClickBetweenButtonAndLabelOpensNothing) {
  const IRECT b = Menu()->GetButtonRect(), l = Menu()->GetLabelRect();
  ASSERT_LT(b.R, l.L) << "no gap between the two parts";
  ClickAt(b.R, (b.T + b.B) / 2);
  EXPECT_TRUE(g->shownMenus.empty());
  ClickAt((b.L + b.R) / 2, (b.T + b.B) / 2);
  EXPECT_EQ(g->shownMenus.size(), 1u);
  // Grayed (while the plug-in works on a file) it takes neither clicks nor drops.
  Menu()->SetGrayed(true);
  ClickAt((l.L + l.R) / 2, (l.T + l.B) / 2);
  g->OnFileDrop("/tmp/x.cth", (l.L + l.R) / 2, (l.T + l.B) / 2);
  EXPECT_EQ(g->shownMenus.size(), 1u);
  EXPECT_TRUE(g->Messages().empty());
}

TEST_F(CustomThresholdMenuTest, AudioFileExportImportAndFavouriteReachTheThreshold) {
  const std::vector<double> flat = Levels();
  AnalyseNoise(dataHome.Path() + "pink noise.v2.wav");
  EXPECT_EQ(g->dialogs.at(0).action, 0);
  EXPECT_EQ(g->dialogs.at(0).folder, userFolder);
  EXPECT_EQ(g->dialogs.at(0).extensions, "wav aiff");
  EXPECT_EQ(Name(), "pink noise.v2");
  EXPECT_EQ(Menu()->GetFullName(), "pink noise.v2");
  const std::vector<double> analysed = Levels();
  EXPECT_NE(analysed, flat);
  // The next audio dialog starts in the folder chosen last, which the plug-in keeps.
  EXPECT_EQ(plug->audioFolder, dataHome.Path());

  const std::string exported = userFolder + "Pink \xC3\xBC.cth";
  ExportTo(exported);
  EXPECT_EQ(g->dialogs.back().action, 1);
  EXPECT_EQ(g->dialogs.back().extensions, "cth");
  struct stat st;
  ASSERT_EQ(::stat(exported.c_str(), &st), 0);

  // Back to flat, then the exported file by the import dialog.
  plug->ResetCurrentThresholdToFlat();
  EXPECT_EQ(Levels(), flat);
  g->PushChoice({ICustomThresholdMenu::kImport});
  g->PushFile(exported);
  OpenMenu();
  EXPECT_EQ(Name(), "Pink \xC3\xBC");
  EXPECT_EQ(Levels(), analysed);

  // And as a favourite: the listed item opens the very file listed.
  plug->ResetCurrentThresholdToFlat();
  ASSERT_EQ(::rename(exported.c_str(), (userFolder + "keep.cth").c_str()), 0);
  g->PushChoice({ICustomThresholdMenu::kFirstFavorite});
  OpenMenu();
  EXPECT_EQ(LastMenu().back(), "keep");
  EXPECT_EQ(Menu()->GetThresholdPath(), userFolder + "keep.cth");
  EXPECT_EQ(Name(), "keep");
  EXPECT_EQ(Levels(), analysed);
  EXPECT_EQ(Menu()->GetLabel(), "keep");
}

TEST_F(CustomThresholdMenuTest, CancelledDialogHandsOverAnEmptyPathAndNothingChanges) {
  g->PushChoice({ICustomThresholdMenu::kImport});
  OpenMenu();  // no file queued: cancelled
  EXPECT_EQ(Menu()->GetThresholdPath(), "");
  EXPECT_EQ(Name(), kEmptyThresholdName);
  EXPECT_TRUE(g->Messages().empty());
}

TEST_F(CustomThresholdMenuTest, DropsAskByExtensionAndShowTheNameAsText) {
  const std::vector<double> flat = Levels();
  AnalyseNoise(dataHome.Path() + "n.wav");
  const std::vector<double> analysed = Levels();
  const std::string cth = dataHome.Path() + "50%s %n.cth";  // format directives stay text
  ExportTo(cth);
  plug->ResetCurrentThresholdToFlat();
  const IRECT l = Menu()->GetLabelRect();
  auto drop = [&](const std::string& path, int answer) {
    g->PushAnswer(answer);
    g->OnFileDrop(path.c_str(), (l.L + l.R) / 2, (l.T + l.B) / 2);
  };
  const size_t before = g->Messages().size();
  drop(cth, 7);  // No
  EXPECT_EQ(Levels(), flat);
  drop(cth, 1);  // Yes
  EXPECT_EQ(Levels(), analysed);
  EXPECT_EQ(Name(), "50%s %n");
  drop("/somewhere/Take 1.WAV", 1);
  drop("/somewhere/.wav", 1);
  const std::vector<ScriptedMenuGraphics::Message> m = g->Messages();
  ASSERT_EQ(m.size(), before + 4);
  EXPECT_EQ(m[before].text, "50%s %n.cth");
  EXPECT_EQ(m[before].caption, "Import custom threshold?");
  EXPECT_EQ(m[before].type, 4);
  for (size_t i : {before + 2, before + 3}) {
    EXPECT_EQ(m[i].text, "Wrong file type");
    EXPECT_EQ(m[i].caption, "Error");
  }
  // A wav with dots asks with its whole name and hands the whole path to the analysis on Yes.
  g->PushAnswer(7);
  g->OnFileDrop("/tmp/a.b.wav", (l.L + l.R) / 2, (l.T + l.B) / 2);
  EXPECT_EQ(g->Messages().back().text, "a.b.wav");
  EXPECT_EQ(g->Messages().back().caption, "Analyze Audio File?");
  EXPECT_EQ(Menu()->GetAudioPath(), dataHome.Path() + "n.wav");
  // A folder the plug-in restored in between is not overwritten by the menu's older one.
  {
    IMutexLock lock(plug->GetMutex());
    plug->audioFolder = "/restored/";
  }
  drop(cth, 1);
  EXPECT_EQ(plug->audioFolder, "/restored/");
}

// The audio-file folder travels in the state chunk. Every menu action hands the menu's folder back
// to the plug-in, so each must first take the one a restored state brought, or it would put an older
// one back.
TEST_F(CustomThresholdMenuTest, EveryActionKeepsTheFolderARestoredStateBrought) {
  AnalyseNoise(dataHome.Path() + "n.wav");  // the menu's folder is now dataHome
  const std::string exported = userFolder + "kept.cth";
  ExportTo(exported);
  auto restoreFolder = [&](const std::string& folder) {
    IChunkBuffer chunk;
    {
      IMutexLock lock(plug->GetMutex());
      const std::string before = plug->audioFolder;
      plug->audioFolder = folder;
      ASSERT_TRUE(plug->SerializeState(&chunk));
      plug->audioFolder = before;
    }
    ASSERT_GT(plug->UnserializeState(&chunk, 0), 0);
    ASSERT_EQ(plug->audioFolder, folder);
  };
  struct Action {
    const char* what;
    std::function<void()> run;
  } actions[] = {
      {"import", [&] {
         g->PushChoice({ICustomThresholdMenu::kImport});
         g->PushFile(exported);
         OpenMenu();
       }},
      {"export", [&] { ExportTo(userFolder + "again.cth"); }},
      {"favourite", [&] {
         g->PushChoice({ICustomThresholdMenu::kFirstFavorite});
         OpenMenu();
       }},
      {"cancelled import", [&] {
         g->PushChoice({ICustomThresholdMenu::kImport});
         OpenMenu();
       }},
  };
  int n = 0;
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    const std::string restored = "/restored/" + std::to_string(++n) + "/";
    restoreFolder(restored);
    a.run();
    EXPECT_EQ(plug->audioFolder, restored);
  }
}

TEST_F(CustomThresholdMenuTest, LabelFollowsTheNameFromAnyThread) {
  const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
  // The worker sets names while the editor draws; the last one given is what shows.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) SetCustomThresholdLabel(plug.get(), ("progress " + std::to_string(i)).c_str());
    SetCustomThresholdLabel(plug.get(), name30.c_str());
  });
  IRECT whole(0, 0, g->Width(), g->Height());
  for (int i = 0; i < 5; ++i) g->Draw(&whole);
  worker.join();
  EXPECT_EQ(Menu()->GetLabel(), "abcdefghij ... vwxyz0123");
  IRECT all(0, 0, g->Width(), g->Height());
  g->Draw(&all);
  EXPECT_EQ(std::string(Menu()->GetTooltip()), name30);
}

TEST_F(CustomThresholdMenuTest, PartsFollowTheGuiScale) {
  plug->ApplyScaleIndex(12);  // 300 %
  g->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
  plug->BuildEditor(1);
  const IRECT l = Menu()->GetLabelRect();
  EXPECT_EQ(l.L, 600);
  EXPECT_EQ(l.B, 1437);
  // A click on the unscaled label's place (now the background) opens nothing; on the scaled one it does.
  ClickAt(210, 460);
  EXPECT_TRUE(g->shownMenus.empty());
  ClickAt(l.L + 30, l.T + 10);
  EXPECT_EQ(g->shownMenus.size(), 1u);
}
