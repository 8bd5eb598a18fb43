// Services: scripted answers and the answer file, helper programs started without a shell (stub
// programs on PATH stand in for zenity, kdialog and xdg-open), tool colour parsing, bundle names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/ScriptedServices.h"
#include "platform/desktop/Spawn.h"
#include "platform/desktop/UserFolders.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

// A scratch folder with stub programs, put first on PATH (and DISPLAY unset) for the test's life.
class StubPath {
 public:
  StubPath() {
    std::string pattern = vorn::test::TempPattern("vorn-stubs-XXXXXX");
    dir_ = ::mkdtemp(pattern.data());
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (dir_ + ":/usr/bin:/bin").c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    hadDisplay_ = display != nullptr;
    if (display) oldDisplay_ = display;
    ::unsetenv("DISPLAY");
  }
  ~StubPath() {
    ::setenv("PATH", oldPath_.c_str(), 1);
    if (hadDisplay_) ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // A program that writes its arguments, one per line, to <name>.args, prints out and exits with
  // code; with hang, it waits (as a person who does not answer) until it is killed.
  void Add(const std::string& name, int code, const std::string& out = "", bool hang = false) {
    const std::string file = dir_ + "/" + name;
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir_ << "/" << name
                        << ".args.tmp'\nmv '" << dir_ << "/" << name << ".args.tmp' '" << dir_ << "/" << name
                        << ".args'\n" << (hang ? vorn::test::kStubWaitsUntilKilled : "") << "printf '%s' '" << out
                        << "'\nexit " << code << "\n";
    ::chmod(file.c_str(), 0755);
  }
  std::string Args(const std::string& name, int waitMs = 0) const {
    const std::string file = dir_ + "/" + name + ".args";
    for (int waited = 0;; waited += 10) {
      std::ifstream in(file);
      if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
      }
      if (waited >= waitMs) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_, oldPath_, oldDisplay_;
  bool hadDisplay_ = false;
};

TEST(Spawn, ArgumentsReachTheProgramVerbatim) {
  StubPath stubs;
  stubs.Add("echoargs", 3, "out");
  const SpawnResult r = RunProgram({"echoargs", "a b", "x;y", "$(touch /tmp/never)", "'q'"}, true);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, "out");
  EXPECT_EQ(stubs.Args("echoargs"), "a b\nx;y\n$(touch /tmp/never)\n'q'\n");
  EXPECT_FALSE(RunProgram({"no-such-program-here"}, false).started);
  EXPECT_FALSE(RunProgram({}, false).started);
}

TEST(DesktopServices, OpenTargetPassesOneArgumentToXdgOpen) {
  StubPath stubs;
  stubs.Add("xdg-open", 0);
  DesktopServices s;
  EXPECT_TRUE(s.OpenTarget("/tmp/a;b $(rm -rf x)", false));
  EXPECT_EQ(stubs.Args("xdg-open", 5000), "/tmp/a;b $(rm -rf x)\n");
  ::unlink((stubs.Dir() + "/xdg-open.args").c_str());
  EXPECT_TRUE(s.OpenTarget("-rf", false));  // not an option for the opener
  EXPECT_EQ(stubs.Args("xdg-open", 5000), "./-rf\n");
  EXPECT_FALSE(s.OpenTarget("", true));
  EXPECT_FALSE(s.OpenTarget("--http-option", true));
}

TEST(DesktopServices, OpenTargetWithoutAnOpenerFails) {
  StubPath stubs;
  ::setenv("PATH", stubs.Dir().c_str(), 1);
  DesktopServices s;
  EXPECT_FALSE(s.OpenTarget("https://example.com", true));
}

TEST(DesktopServices, MessageBoxThroughZenity) {
  struct Case {
    std::vector<std::string> buttons;
    int exitCode;
    std::string printed;
    int answer;
  } cases[] = {
      {{"Yes", "No"}, 0, "", 0},           {{"Yes", "No"}, 1, "", 1},
      {{"Yes", "No", "Cancel"}, 1, "Cancel", 2}, {{"Yes", "No", "Cancel"}, 1, "", 1},
      {{"OK"}, 0, "", 0},                  {{"OK"}, 1, "", -1},  // closed
      {{"OK", "Cancel"}, 5, "", -1},       // timed out or killed
  };
  for (const Case& c : cases) {
    StubPath stubs;
    stubs.Add("zenity", c.exitCode, c.printed);
    DesktopServices s;
    EXPECT_EQ(s.MessageBox("It's done; $(x)", "VORNMono", c.buttons), c.answer);
    const std::string args = stubs.Args("zenity");
    EXPECT_NE(args.find("--text=It's done; $(x)\n"), std::string::npos) << args;
    EXPECT_NE(args.find(c.buttons.size() > 1 ? "--question" : "--info"), std::string::npos);
  }
}

TEST(DesktopServices, MessageBoxFallsBackToKdialogThenReportsNoButton) {
  {
    StubPath stubs;
    stubs.Add("kdialog", 2);
    DesktopServices s;
    EXPECT_EQ(s.MessageBox("t", "c", {"Yes", "No", "Cancel"}), 2);
    EXPECT_NE(stubs.Args("kdialog").find("--yesnocancel"), std::string::npos);
  }
  StubPath none;
  ::setenv("PATH", none.Dir().c_str(), 1);
  DesktopServices s;
  EXPECT_EQ(s.MessageBox("t", "c", {"OK"}), -1);  // no tool and no display
}

TEST(DesktopServices, CancellingAnOwnersBoxesEndsThemWithoutAButton) {
  StubPath stubs;
  stubs.Add("zenity", 0, "", true);
  DesktopServices s;
  int owner = 0, other = 0;
  std::atomic<int> answer{-5};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] { answer = s.MessageBoxFor(&owner, "Analysis done", "VORNMono", {"OK"}); });
  const bool up = stubs.Args("zenity", 5000) != "";
  EXPECT_TRUE(up) << "the box never came up";
  if (!up) {
    s.CancelMessageBoxes(&owner);  // the worker ends before the test does
    worker.join();
    return;
  }
  s.CancelMessageBoxes(&other);  // someone else's: nothing happens
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(answer.load(), -5);
  s.CancelMessageBoxes(&owner);
  worker.join();
  EXPECT_EQ(answer.load(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // Until the owner is forgotten its boxes end at once, without a dialog.
  ::unlink((stubs.Dir() + "/zenity.args").c_str());
  EXPECT_EQ(s.MessageBoxFor(&owner, "again", "VORNMono", {"OK"}), -1);
  EXPECT_EQ(stubs.Args("zenity"), "");
  s.ForgetOwner(&owner);
  stubs.Add("zenity", 0);
  EXPECT_EQ(s.MessageBoxFor(&owner, "again", "VORNMono", {"OK"}), 0);
}

TEST(DesktopServices, FileDialogAndColourThroughZenity) {
  StubPath stubs;
  stubs.Add("zenity", 0, "/home/u/My Presets/a.vrx\n");
  DesktopServices s;
  std::string chosen;
  EXPECT_TRUE(s.FileDialog(true, "/home/u/My Presets", "a", {"vrx"}, &chosen));
  EXPECT_EQ(chosen, "/home/u/My Presets/a.vrx");
  const std::string args = stubs.Args("zenity");
  EXPECT_NE(args.find("--filename=/home/u/My Presets/a\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--save\n"), std::string::npos);
  EXPECT_NE(args.find("--file-filter=*.vrx\n"), std::string::npos);

  stubs.Add("zenity", 0, "rgb(255,128,0)");
  uint16_t rgb[3] = {0, 0, 0};
  EXPECT_TRUE(s.PickColor(rgb));
  EXPECT_EQ(rgb[0], 65535);
  EXPECT_EQ(rgb[1], 128 * 257);
  EXPECT_EQ(rgb[2], 0);
  stubs.Add("zenity", 1);
  EXPECT_FALSE(s.PickColor(rgb));
  EXPECT_EQ(rgb[1], 128 * 257);
}

// The dialog programs take the folder and the suggested name as one path: "folder/" alone starts
// in the folder, and a folder given with its own "/" is not doubled.
TEST(DesktopServices, DialogStartPathJoinsFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"/home/u/VORNMono/", "Init.vrx", "/home/u/VORNMono/Init.vrx"},
      {"/home/u/VORNMono", "Init.vrx", "/home/u/VORNMono/Init.vrx"},
      {"/home/u/VORNMono/", "", "/home/u/VORNMono/"},
      {"/home/u/VORNMono//", "", "/home/u/VORNMono/"},
      {"/", "a.cth", "/a.cth"},
      {"", "a.cth", "a.cth"},
  };
  for (const Case& c : cases) EXPECT_EQ(DialogStartPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;

  StubPath stubs;
  stubs.Add("zenity", 1);
  stubs.Add("kdialog", 1);
  DesktopServices s;
  std::string chosen;
  EXPECT_FALSE(s.FileDialog(true, "/home/u/VORNMono/", "Init.vrx", {"vrx"}, &chosen));
  EXPECT_NE(stubs.Args("zenity").find("--filename=/home/u/VORNMono/Init.vrx\n"), std::string::npos)
      << stubs.Args("zenity");
  stubs.Add("zenity", 127);  // as a shell reports a missing program: kdialog is asked
  EXPECT_FALSE(s.FileDialog(false, "/home/u/VORNMono/", "", {"cth"}, &chosen));
  EXPECT_EQ(stubs.Args("kdialog"), "--getopenfilename\n/home/u/VORNMono/\n*.cth\n");
}

// Desktop services whose own message boxes (the file dialog's "no program" box) are only noted.
class Noting : public DesktopServices {
 public:
  int MessageBox(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons) override {
    shown.push_back(caption + ": " + text);
    return 0;
  }
  std::vector<std::string> shown;
};

// One rule for every kind of dialog: a dialog program that ended by itself with 127 (a shell's "not
// found") or with its own status for "cannot show the dialog" (zenity's 255, kdialog's 254) was
// missing, and the next way of asking follows (after zenity kdialog; after kdialog, for a file, the
// box saying that no dialog program could show it, for a message box our own box, which without a
// display says on standard error that no dialog is available). Any other status is the person's
// (zenity 1: cancel or closed, 5: timed out; kdialog 1 and 2: no, cancel) or the program's own
// failure (126), and nothing else is asked.
TEST(DesktopServices, EveryKindOfDialogTakesTheSameStatusesForAMissingProgram) {
  // What follows a missing kdialog, where this test sees it.
  enum class AfterKdialog { kNotedBox, kStandardError, kUnseen };
  const struct {
    const char* name;
    std::function<void(DesktopServices&)> ask;
    AfterKdialog afterKdialog;
  } kinds[] = {
      {"a message box",
       [](DesktopServices& s) {
         s.MessageBoxFor(nullptr, "Replace?", "VORNMono", {"Yes", "No"});
       },
       AfterKdialog::kStandardError},
      {"the open dialog",
       [](DesktopServices& s) {
         std::string chosen;
         s.FileDialog(false, "/tmp", "", {"vrx"}, &chosen);
       },
       AfterKdialog::kNotedBox},
      {"the save dialog",
       [](DesktopServices& s) {
         std::string chosen;
         s.FileDialog(true, "/tmp", "a.vrx", {"vrx"}, &chosen);
       },
       AfterKdialog::kNotedBox},
      {"the colour picker",
       [](DesktopServices& s) {
         uint16_t rgb[3] = {0, 0, 0};
         s.PickColor(rgb);
       },
       AfterKdialog::kUnseen},
  };
  const struct {
    const char* program;
    int status;
    bool missing;
  } statuses[] = {{"zenity", 255, true},   {"zenity", 127, true},   {"zenity", 126, false},
                  {"zenity", 1, false},    {"zenity", 5, false},    {"kdialog", 254, true},
                  {"kdialog", 127, true},  {"kdialog", 126, false}, {"kdialog", 1, false},
                  {"kdialog", 2, false},   {"kdialog", 255, false}};
  for (const auto& kind : kinds) {
    for (const auto& c : statuses) {
      const bool zenity = std::string(c.program) == "zenity";
      if (!zenity && kind.afterKdialog == AfterKdialog::kUnseen) continue;
      SCOPED_TRACE(std::string(kind.name) + ", " + c.program + " ending with " + std::to_string(c.status));
      StubPath stubs;
      stubs.Add("zenity", zenity ? c.status : 127);
      stubs.Add("kdialog", zenity ? 1 : c.status);
      Noting s;
      testing::internal::CaptureStderr();
      kind.ask(s);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(stubs.Args("zenity"), "");
      if (zenity) {
        EXPECT_EQ(stubs.Args("kdialog") != "", c.missing);
      } else if (kind.afterKdialog == AfterKdialog::kNotedBox) {
        EXPECT_NE(stubs.Args("kdialog"), "");
        EXPECT_EQ(s.shown.size(), c.missing ? 1u : 0u);
      } else {
        EXPECT_NE(stubs.Args("kdialog"), "");
        EXPECT_EQ(err.find("(no dialog available; answered with no button)") != std::string::npos, c.missing)
            << err;
      }
    }
  }
}

// Where neither zenity nor kdialog shows a file dialog, a message box says why, and the dialog
// ends as cancelled: neither is installed (none on PATH, or each ending with 127, a shell's "not
// found"), or the one installed could not show it (ended with its own status for that, zenity's
// 255, kdialog's 254), or neither of the two installed could.
TEST(DesktopServices, FileDialogWithoutAProgramSaysWhatIsMissing) {
  const char* const kNeither = kNoFileDialogMessage;
  const struct {
    int zenity, kdialog;  // the status each stand-in ends with; 0: not on PATH
    const char* says;
  } cases[] = {
      {0, 0, kNeither},
      {127, 127, kNeither},
      {0, 254,
       "The file dialog could not be opened: kdialog could not show it, and zenity is not installed."},
      {127, 254,
       "The file dialog could not be opened: kdialog could not show it, and zenity is not installed."},
      {255, 0,
       "The file dialog could not be opened: zenity could not show it, and kdialog is not installed."},
      {255, 127,
       "The file dialog could not be opened: zenity could not show it, and kdialog is not installed."},
      {255, 254, "The file dialog could not be opened: neither zenity nor kdialog could show it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("zenity " + std::to_string(c.zenity) + ", kdialog " + std::to_string(c.kdialog));
    StubPath stubs;
    ::setenv("PATH", stubs.Dir().c_str(), 1);  // only the stand-ins
    if (c.zenity) stubs.Add("zenity", c.zenity);
    if (c.kdialog) stubs.Add("kdialog", c.kdialog);
    Noting s;
    for (bool save : {false, true}) {
      std::string chosen = "before";
      EXPECT_FALSE(s.FileDialog(save, "/home/u", "", {"vrx"}, &chosen));
      EXPECT_EQ(chosen, "before");
    }
    const std::string expected = std::string("File dialog: ") + c.says;
    EXPECT_EQ(s.shown, (std::vector<std::string>{expected, expected}));
  }
  EXPECT_NE(std::string(kNeither).find("zenity or kdialog, and neither is installed"), std::string::npos);
}

TEST(DesktopServices, ToolColourText) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t r, g, b;
  } cases[] = {{"rgb(255,128,0)\n", true, 65535, 128 * 257, 0},
               {"rgba(1,2,3,0.5)", true, 257, 514, 771},
               {"#ff8000", true, 65535, 128 * 257, 0},
               {"rgb(256,0,0)", false, 0, 0, 0},
               {"red", false, 0, 0, 0},
               {"#ff80", false, 0, 0, 0}};
  for (const Case& c : cases) {
    uint16_t rgb[3] = {0, 0, 0};
    EXPECT_EQ(ParseToolColor(c.text, rgb), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((std::vector<uint16_t>{rgb[0], rgb[1], rgb[2]}), (std::vector<uint16_t>{c.r, c.g, c.b}));
    }
  }
}

TEST(ScriptedServices, AnswerFileAndTranscript) {
  std::string pattern = vorn::test::TempPattern("vorn-answers-XXXXXX");
  const int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(pattern) << "# answers\nmessage 2\nfile /tmp/a.wav\nfile -\ncolor 1 2 3\ncolor -\nlink 0\n";
  ScriptedServices s;
  ASSERT_TRUE(s.LoadAnswerFile(pattern));
  EXPECT_EQ(s.MessageBox("t", "c", {"Yes", "No", "Cancel"}), 2);
  EXPECT_EQ(s.MessageBox("t", "c", {"OK"}), -1);  // nothing left
  std::string chosen;
  EXPECT_TRUE(s.FileDialog(false, "/d", "", {"wav"}, &chosen));
  EXPECT_EQ(chosen, "/tmp/a.wav");
  EXPECT_FALSE(s.FileDialog(false, "/d", "", {"wav"}, &chosen));
  uint16_t rgb[3] = {9, 9, 9};
  EXPECT_TRUE(s.PickColor(rgb));
  EXPECT_EQ(rgb[2], 3);
  EXPECT_FALSE(s.PickColor(rgb));
  EXPECT_FALSE(s.OpenTarget("x", false));
  EXPECT_EQ(s.Transcript().size(), 7u);
  EXPECT_EQ(s.Transcript()[0], "message [c] t {Yes/No/Cancel} -> 2");

  for (const char* broken : {"message 1\nbogus 3\n", "message 1\nmessage 9\n", "message 99999999999999\n",
                             "message 1\ncolor 70000 0 0\n", "message 1\ncolor 1 2\n", "message 1\ncolor -1 2 3\n",
                             "message 1x\n", "message\n"}) {
    std::ofstream(pattern) << broken;
    ScriptedServices bad;
    EXPECT_FALSE(bad.LoadAnswerFile(pattern)) << broken;
    EXPECT_EQ(bad.MessageBox("t", "c", {"Yes", "No"}), -1);  // nothing of a bad file is queued
  }
  ScriptedServices missing;
  EXPECT_FALSE(missing.LoadAnswerFile("/nonexistent/answers"));
  ::unlink(pattern.c_str());
}

TEST(UserFolders, BundleIdentifiersStayInsideTheirFolders) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {{"com.vorn.VORNMono", true}, {"a_b-c.1", true},   {"", false},      {".hidden", false},
               {"a/../b", false},           {"a..b", false},     {"a b", false},   {"/abs", false},
               {std::string(255, 'a'), true}, {std::string(256, 'a'), false}, {"~user", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidBundleId(c.id), c.valid) << c.id;
  EXPECT_EQ(BundleDirFor("../etc"), "");
}

TEST(UserFolders, HomeFromThePasswordDatabaseWhenHomeIsUnset) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  ::unsetenv("HOME");
  const std::string fromDb = HomeDir();
  if (home) ::setenv("HOME", saved.c_str(), 1);
  EXPECT_FALSE(fromDb.empty());
  EXPECT_EQ(ExpandHome("~/Desktop"), HomeDir() + "/Desktop");
  EXPECT_EQ(ExpandHome("/a/~/b"), "/a/~/b");
}

}  // namespace
