// The editor's file actions in its real X11 window with the desktop's own dialogs: where neither
// zenity nor kdialog is installed, each of the five shows our plain message box saying so (a real
// click answers it), and the save dialogs a dialog program is started with. CTest runs it under a
// virtual display (editor_x11_view).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "platform/desktop/DesktopServices.h"
#include "support/TempDir.h"

namespace {

// The desktop's services, with every message box's caption and text noted before it is shown.
class NotingDesktopServices : public DesktopServices {
 public:
  int MessageBox(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons) override {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mShown.push_back(caption + ": " + text);
    }
    const int answer = DesktopServices::MessageBox(text, caption, buttons);
    std::lock_guard<std::mutex> lock(mMutex);
    ++mAnswered;
    return answer;
  }
  std::vector<std::string> Shown() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mShown;
  }
  int Answered() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAnswered;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mShown;
  int mAnswered = 0;
};

// PATH is a folder of the test's own for the test's life: empty, or with the programs it adds.
class ScratchPath {
 public:
  ScratchPath() {
    std::string pattern = vorn::test::TempPattern("vorn-dialog-path-XXXXXX");
    dir_ = ::mkdtemp(pattern.data());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", dir_.c_str(), 1);
  }
  ~ScratchPath() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A stand-in zenity that adds its arguments, one per line, to calls.txt and cancels (exit 1).
  void AddCancellingZenity() {
    const std::string file = dir_ + "/zenity";
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << dir_
                        << "/calls.txt'\necho -- >> '" << dir_ << "/calls.txt'\nexit 1\n";
    ::chmod(file.c_str(), 0755);
  }
  std::string Calls() const {
    std::ifstream in(dir_ + "/calls.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string dir_, oldPath_;
};

// The menus' item centres below their top edge (items 20 pixels, separators 7, a border of 3).
constexpr int kFirstItem = 13, kItemAfterOneSeparator = 40, kItemAfterTwoAndSeparator = 60;

struct FileAction {
  const char* name;
  int buttonX, buttonY;  // in the editor's window
  int itemY;             // below the menu's top
};

const FileAction kFileActions[] = {
    {"Load Preset...", 340, 15, kFirstItem},
    {"Save Preset...", 340, 15, kItemAfterTwoAndSeparator},  // after "Reset to Default" and a separator
    {"Load audio file ...", 292, 468, kFirstItem},
    {"Import custom threshold file ...", 292, 468, kItemAfterOneSeparator},
    {"Export custom threshold file ...", 292, 468, kItemAfterTwoAndSeparator},
};

// A real click on the button, then on the item of the menu it opens; false, with the failure
// reported, when the menu did not open.
bool ChooseFromMenu(unsigned long window, const FileAction& action) {
  int x = 0, y = 0, w = 0, h = 0;
  if (!ClickInWindow(window, action.buttonX, action.buttonY) || !WaitForOpenMenu(&x, &y, &w, &h)) {
    ADD_FAILURE() << "the menu did not open and draw itself in the step's time after the click on its button";
    return false;
  }
  return ClickOnScreen(x + 20, y + action.itemY);
}

TEST(EditorX11, WithoutADialogProgramEachFileActionSaysWhatIsMissing) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  ScratchPath path;  // neither zenity nor kdialog
  X11PlugWindow w("vorn_x11_no_dialog_program");
  ASSERT_NE(w.mac, nullptr);
  auto services = std::make_shared<NotingDesktopServices>();
  w.mac->SetPlatformServices(services);
  ASSERT_TRUE(w.Open());
  const unsigned long window = w.Window();

  int boxes = 0;
  for (const FileAction& action : kFileActions) {
    SCOPED_TRACE(action.name);
    bool boxDrawn = false;
    w.Act(
        [&] {
          if (!ChooseFromMenu(window, action)) return;
          // The box: our own window titled as its caption, drawn once its default button shows the
          // blue inner frame; its OK button (90 x 26) sits 16 pixels in from the bottom-right.
          int okX = 0, okY = 0;
          boxDrawn = WaitFor(
              [&] {
                ScreenRect box;
                if (!FindWindowNamed("File dialog", &box)) return false;
                okX = box.x + box.w - 16 - 90, okY = box.y + box.h - 16 - 26;
                return ScreenPixel(okX + 1, okY + 1) == 0x3875D7;
              },
              X11PlugWindow::kStepSeconds);
          if (boxDrawn) ClickOnScreen(okX + 45, okY + 13);
        },
        [&] { return services->Answered() == boxes + 1; });
    EXPECT_TRUE(boxDrawn) << "no message box showed in the step's time";
    const std::vector<std::string> shown = services->Shown();
    ASSERT_EQ(static_cast<int>(shown.size()), boxes + 1);
    EXPECT_EQ(shown.back(), std::string("File dialog: ") + kNoFileDialogMessage);
    EXPECT_NE(shown.back().find("zenity"), std::string::npos);
    EXPECT_NE(shown.back().find("kdialog"), std::string::npos);
    boxes = static_cast<int>(shown.size());
  }
  ScreenRect box;
  EXPECT_FALSE(FindWindowNamed("File dialog", &box)) << "a box is still up";
}

// The save dialogs start in the user folder, given once with one "/" after it; saving a preset
// suggests the current preset's name.
TEST(EditorX11, TheSaveDialogsGetTheFolderAndTheSuggestedName) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_view provides one)";
  ScratchPath path;
  path.AddCancellingZenity();
  X11PlugWindow w("vorn_x11_save_dialog");
  ASSERT_NE(w.mac, nullptr);
  w.mac->SetPlatformServices(std::make_shared<DesktopServices>());
  VORNMono* plug = w.plug.get();
  const std::string folder = plug->IPlugPathes::productFolder;
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(folder.back(), '/');
  const std::string presetName = plug->GetPresetSlotName(plug->GetCurrentPresetIdx());
  ASSERT_FALSE(presetName.empty());
  ASSERT_TRUE(w.Open());
  const unsigned long window = w.Window();

  const struct {
    const FileAction& action;
    std::string expected;  // the arguments, one a line
  } cases[] = {
      {kFileActions[1], "--file-selection\n--filename=" + folder + presetName +
                            ".vrx\n--save\n--confirm-overwrite\n--file-filter=*.vrx\n--\n"},
      {kFileActions[4], "--file-selection\n--filename=" + folder + "\n--save\n--confirm-overwrite\n--file-filter=*.cth\n--\n"},
  };
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action.name);
    expected += c.expected;
    const bool asked = w.Act([&] { ChooseFromMenu(window, c.action); }, [&] { return path.Calls() == expected; });
    EXPECT_TRUE(asked) << path.Calls();
  }
}

}  // namespace
