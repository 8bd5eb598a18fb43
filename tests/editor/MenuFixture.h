/*
 * Points XDG_DATA_HOME at a fresh temporary folder, then creates a VORNMono whose editor maker
 * yields a ScriptedMenuGraphics, so every menu, dialog and message box the plug-in opens is
 * answered from queues the test fills beforehand. Each answer queue is used first in, first out:
 * the first queued choice goes to the first popup shown, and so on. The recorded menus, dialogs,
 * messages and links are read back afterwards to check what the user would have seen. SetUp must
 * change the environment before the plug-in exists, because its per-user folder is fixed at
 * construction.
 */
#pragma once
// A VORNMono whose editor answers menus, file dialogs and message boxes from a script and records
// what it was shown: every popup as lines of text ("-" a separator, "[T]" a title, "*" a check
// mark, "name>" a submenu followed by its items indented), every dialog and message, every link.
// The plug-in's per-user folder is a fresh XDG_DATA_HOME for each test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/EditorControlIndices.h"
#include "framework/IPopupMenu.h"
#include "graphics/IGraphicsHeadless.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"
#include "tests/support/TempDir.h"

class ScriptedMenuGraphics : public IGraphicsHeadless {
 public:
  struct Dialog {
    int action;
    std::string folder, extensions;
  };
  struct Message {
    std::string text, caption;
    int type;
  };

  ScriptedMenuGraphics(IPlugBase* plug, int w, int h, int fps) : IGraphicsHeadless(plug, w, h, fps, VORN_SOURCE_DIR) {}

  // An answer path: item index in the top menu, then in the submenu; empty = nothing chosen.
  void PushChoice(std::vector<int> path) { Locked([&] { choices.push_back(std::move(path)); }); }
  void PushFile(const std::string& path) { Locked([&] { files.push_back(path); }); }
  void PushAnswer(int answer) { Locked([&] { answers.push_back(answer); }); }

  // Records the menu before taking the next queued choice, so a menu shown with no choice queued
  // is still recorded. For path {2, 0} it moves to item 2's submenu, marks item 0 chosen there,
  // and returns that submenu rather than the top menu.
  IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* area) override {
    std::vector<int> path;
    Locked([&] {
      shownMenus.push_back(Describe(*menu, ""));
      if (!choices.empty()) {
        path = choices.front();
        choices.pop_front();
      }
    });
    if (path.empty()) return nullptr;
    IPopupMenu* target = menu;
    for (size_t i = 0; i + 1 < path.size(); ++i) target = target->ItemAt(path[i])->GetSubmenu();
    target->SetChosenItemIdx(path.back());
    return target;
  }
  // Gives out the next queued file, or an empty string when none is queued. A given file also
  // moves the folder to its directory, keeping the trailing slash: "/a/b/c.txt" gives "/a/b/". A
  // name without '/' gives an empty folder, because npos + 1 is 0.
  void ShowFileDialog(std::string* file, int action, std::string* folder, const char* extensions) override {
    Locked([&] {
      dialogs.push_back({action, *folder, extensions ? extensions : ""});
      *file = files.empty() ? std::string() : files.front();
      if (!files.empty()) files.pop_front();
    });
    if (!file->empty()) *folder = file->substr(0, file->rfind('/') + 1);
  }
  // With no answer queued the dialog returns 0.
  int ShowMessageDialog(const char* text, const char* caption, int type) override {
    int answer = 0;
    Locked([&] {
      messages.push_back({text, caption, type});
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
    });
    return answer;
  }
  bool OpenLink(const char* target) override {
    Locked([&] { links.push_back(target); });
    return true;
  }

  // Nested items are listed right after their parent line, two spaces deeper per level.
  static std::vector<std::string> Describe(const IPopupMenu& menu, const std::string& indent) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.GetNItems(); ++i) {
      const IPopupMenuItem* item = menu.ItemAt(i);
      std::string line = indent;
      if (item->IsSeparator()) {
        out.push_back(line + "-");
        continue;
      }
      if (item->IsTitle()) line += "[T]";
      if (item->IsChecked()) line += "*";
      line += item->GetText();
      if (item->GetSubmenu()) line += ">";
      out.push_back(line);
      if (item->GetSubmenu())
        for (const std::string& s : Describe(*item->GetSubmenu(), indent + "  ")) out.push_back(s);
    }
    return out;
  }

  // Returns a copy taken under the lock, so the caller gets a consistent snapshot.
  std::vector<Message> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }

  std::mutex mutex;
  std::deque<std::vector<int>> choices;
  std::deque<std::string> files;
  std::deque<int> answers;
  std::vector<std::vector<std::string>> shownMenus;
  std::vector<Dialog> dialogs;
  std::vector<Message> messages;
  std::vector<std::string> links;

 private:
  // Every queue and record change goes through this one mutex, so a test can push answers while
  // the editor's calls pop them.
  template <class F>
  void Locked(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    f();
  }
};

class MenuFixture : public ::testing::Test {
 protected:
  static IGraphics* MakeEditor(IPlugBase* p, int w, int h, int fps) { return new ScriptedMenuGraphics(p, w, h, fps); }

  // The environment must be set before CreateVORNMonoInstance, or the plug-in would choose the
  // user's real folder.
  void SetUp() override {
    ASSERT_FALSE(dataHome.Path().empty());
    const char* old = std::getenv("XDG_DATA_HOME");
    hadDataHome = old != nullptr;
    if (old) oldDataHome = old;
    setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    StaticInit_PluginUnit();
    SetPluginEditorMaker(&MakeEditor);
    plug.reset(CreateVORNMonoInstance());
    g = static_cast<ScriptedMenuGraphics*>(plug->GetGraphics());
    ASSERT_NE(g, nullptr);
    userFolder = plug->IPlugPathes::productFolder;
    // This check assumes the temporary folder path ends in a slash.
    ASSERT_EQ(userFolder, dataHome.Path() + "VORNMono/");
  }
  // The plug-in is destroyed first, while the editor maker and the data folder it used are still
  // in place.
  void TearDown() override {
    plug.reset();
    SetPluginEditorMaker(nullptr);
    if (hadDataHome)
      setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  const EditorControlIndices& Ix() { return plug->GetEditorLinks().controls; }
  IControl* C(int idx) { return g->GetControl(idx); }
  // A click in the middle of a rectangle, as the editor delivers it.
  void ClickAt(int x, int y) {
    IMouseMod mod;
    mod.L = true;
    g->OnMouseDown(x, y, &mod);
    g->OnMouseUp(x, y, &mod);
  }
  // Returns an empty list when no popup has been shown yet.
  std::vector<std::string> LastMenu() { return g->shownMenus.empty() ? std::vector<std::string>() : g->shownMenus.back(); }
  double Value(int param) { return plug->GetParam(param)->Value(); }

  vorn::test::TempDir dataHome{"vorn_menus"};
  bool hadDataHome = false;
  std::string oldDataHome;
  std::unique_ptr<VORNMono> plug;
  ScriptedMenuGraphics* g = nullptr;
  std::string userFolder;
};
