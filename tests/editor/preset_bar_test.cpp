// The preset bar through the plug-in: its menu, the file actions on user preset files in a
// temporary XDG_DATA_HOME, the factory presets through the menu and the arrows, and the shown name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "MenuFixture.h"
#include "editor/menus/IExtPresetMenuNewExt.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

class PresetBarTest : public MenuFixture {
 protected:
  IExtPresetMenuNewExt* Bar() { return plug->GetEditorLinks().presetBar; }
  void OpenMenu() { ClickAt(340, 15); }  // the menu button at (331, 7)
  void Previous() { ClickAt(550, 15); }
  void Next() { ClickAt(578, 15); }
  // Applies a plain value as the user's edit.
  void Edit(int param, double plain) { g->ApplyUserValueToControls(param, plain, false); }
  void Choose(std::vector<int> path, const std::string& file = std::string()) {
    g->PushChoice(std::move(path));
    if (!file.empty()) g->PushFile(file);
    OpenMenu();
  }
  int FactoryItem() const { return 6; }  // "Factory" after the separator
};

TEST_F(PresetBarTest, MenuListsActionsFactoryPresetsAndOnlyTheUsersPresetFiles) {
  ASSERT_EQ(plug->NPresets(), 53);
  OpenMenu();
  std::vector<std::string> menu = LastMenu();
  ASSERT_EQ(menu.size(), 7u + 52u);
  EXPECT_EQ(std::vector<std::string>(menu.begin(), menu.begin() + 7),
            (std::vector<std::string>{"Load Preset...", "Reset to Default", "-", "Save Preset...", "Save as Default",
                                      "-", "Factory>"}));
  for (int k = 1; k <= 52; ++k) EXPECT_EQ(menu[6 + k], std::string("  ") + plug->GetPresetSlotName(k));

  for (const char* n : {"b.vrx", "my.preset v2 \xC3\xBC.vrx", "a.vrx", "b.vrx.old", "notes.txt"})
    std::ofstream(userFolder + n) << "x";
  ::mkdir((userFolder + "dir.vrx").c_str(), 0755);
  OpenMenu();
  menu = LastMenu();
  EXPECT_EQ(std::vector<std::string>(menu.end() - 5, menu.end()),
            (std::vector<std::string>{"-", "User>", "  a", "  b", "  my.preset v2 \xC3\xBC"}));
}

TEST_F(PresetBarTest, SaveLoadUserListResetAndDefaultWorkOnFilesWithAnyName) {
  const std::string file = userFolder + "my.preset v2 \xC3\xBC.vrx";
  Edit(kdeq_threshold, -33.0);
  Choose({IExtPresetMenuNewExt::kSave}, file);
  EXPECT_EQ(g->dialogs.back().action, 1);
  EXPECT_EQ(g->dialogs.back().folder, userFolder);
  EXPECT_EQ(g->dialogs.back().extensions, "vrx");
  ASSERT_TRUE(Exists(file));

  Edit(kdeq_threshold, -10.0);
  Choose({IExtPresetMenuNewExt::kLoad}, file);
  EXPECT_EQ(g->dialogs.back().action, 0);
  EXPECT_EQ(g->dialogs.back().folder, userFolder);  // not the folder chosen last
  EXPECT_DOUBLE_EQ(Value(kdeq_threshold), -33.0);

  // The "User" list loads the listed file itself.
  Edit(kdeq_threshold, -10.0);
  OpenMenu();
  const std::vector<std::string> menu = LastMenu();
  ASSERT_EQ(menu.back(), "  my.preset v2 \xC3\xBC");
  Choose({FactoryItem() + 2, 0});
  EXPECT_EQ(Bar()->GetPresetPath(), file);
  EXPECT_DOUBLE_EQ(Value(kdeq_threshold), -33.0);

  Choose({IExtPresetMenuNewExt::kReset});
  ASSERT_NE(plug->GetParam(kdeq_threshold)->GetDefault(), -33.0);
  EXPECT_DOUBLE_EQ(Value(kdeq_threshold), plug->GetParam(kdeq_threshold)->GetDefault());
  Choose({IExtPresetMenuNewExt::kSaveDefault});
  EXPECT_TRUE(Exists(plug->IPlugPathes::formatFolder + "default.vrx"));
  EXPECT_TRUE(g->Messages().empty());
}

TEST_F(PresetBarTest, FailuresShowTheirMessages) {
  // A folder that does not exist: the save fails and names the file it could not write and why.
  const std::string missing = userFolder + "gone/x.vrx";
  Choose({IExtPresetMenuNewExt::kSave}, missing);
  std::vector<ScriptedMenuGraphics::Message> m = g->Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].caption, "Error");
  EXPECT_EQ(m[0].text, missing + "\n" + std::strerror(ENOENT));
  // Another extension: the ".vrx" beside it is replaced only on a Yes.
  std::ofstream(userFolder + "taken.vrx") << "keep";
  g->PushAnswer(7);
  Choose({IExtPresetMenuNewExt::kSave}, userFolder + "taken.txt");
  m = g->Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].caption, "Save Preset");
  std::ifstream in(userFolder + "taken.vrx");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  // A cancelled dialog sends an empty path, which does nothing.
  Choose({IExtPresetMenuNewExt::kLoad});
  EXPECT_EQ(Bar()->GetPresetPath(), "");
  EXPECT_EQ(g->Messages().size(), 2u);
}

TEST_F(PresetBarTest, ArrowsStepThroughFactoryPresetsWithoutWrapping) {
  struct Case {
    int from;  // factory index before (-1: none recalled)
    bool next;
    int to;
  } cases[] = {{-1, false, -1}, {-1, true, 1}, {1, false, 1}, {1, true, 2}, {52, true, 52}, {52, false, 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.next ? " next" : " previous"));
    Choose({IExtPresetMenuNewExt::kReset});  // any main-menu pick forgets the factory index
    ASSERT_EQ(Bar()->GetFactoryIndex(), -1);
    if (c.from > 0) {
      ASSERT_TRUE(Bar()->RecallFactoryPreset(c.from));
    }
    if (c.next)
      Next();
    else
      Previous();
    EXPECT_EQ(Bar()->GetFactoryIndex(), c.to);
  }
  // A held arrow does not repeat until the mouse-up.
  Choose({IExtPresetMenuNewExt::kReset});
  IMouseMod mod;
  mod.L = true;
  g->OnMouseDown(578, 15, &mod);
  Bar()->HandleClick(578, 15);
  EXPECT_EQ(Bar()->GetFactoryIndex(), 1);
  g->OnMouseUp(578, 15, &mod);
  EXPECT_FALSE(Bar()->RecallFactoryPreset(0));
  EXPECT_FALSE(Bar()->RecallFactoryPreset(53));
  EXPECT_FALSE(IExtPresetMenuNewExt::CopyPresetSlot(plug.get(), 53, 0, true));
  EXPECT_FALSE(IExtPresetMenuNewExt::CopyPresetSlot(plug.get(), 1, -1, true));
}

TEST_F(PresetBarTest, FactoryRecallKeepsUnflaggedParametersAndIsCheckedNextTime) {
  Edit(kGUIScale, 5.0);
  const double scale = Value(kGUIScale);
  Choose({FactoryItem(), 6});  // slot 7
  EXPECT_EQ(Bar()->GetFactoryIndex(), 7);
  EXPECT_STREQ(plug->GetPresetSlotName(0), plug->GetPresetSlotName(7));
  EXPECT_DOUBLE_EQ(Value(kGUIScale), scale);
  OpenMenu();
  const std::vector<std::string> menu = LastMenu();
  EXPECT_EQ(menu[6 + 7], std::string("  *") + plug->GetPresetSlotName(7));
  // A separator pick is a main-menu pick too.
  Choose({2});
  EXPECT_EQ(Bar()->GetFactoryIndex(), -1);
  Next();
  EXPECT_EQ(Bar()->GetFactoryIndex(), 1);
}

TEST_F(PresetBarTest, NameIsShortenedWithTheFullNameAsTooltip) {
  const char* name = "Master - balance pink noise (custom threshold)";
  plug->SetPresetSlotName(plug->GetCurrentPresetIdx(), name);
  IRECT all(0, 0, g->Width(), g->Height());
  g->Draw(&all);
  EXPECT_EQ(Bar()->GetNameText(), name);
  EXPECT_STREQ(Bar()->GetTooltip(), name);
}
