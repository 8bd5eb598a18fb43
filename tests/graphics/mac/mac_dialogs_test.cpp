// Dialogs and folders of the Linux platform class: message-box results, the file dialog's in/out
// rules, the colour conversion, links, folder paths, bundle resources and folder creation.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop/DesktopServices.h"
#include "support/ChildProcess.h"
#include "tests/graphics/mac/MacFixture.h"
#include "tests/graphics/mac/TempHome.h"
#include "support/TempDir.h"

namespace {

// Each case queues one scripted answer, shows one box and checks the returned code and the button
// set the service was asked for. In the table, an answer of 0 gives 1, an answer of 1 gives 7, the
// third button of a three-button box gives 2, and no answer gives 0.
TEST(MacDialogs, MessageBoxTypeAndAnswerGiveTheResult) {
  struct Case {
    int type;
    int button;  // index answered, -1 none
    int result;
    const char* buttons;
  } cases[] = {
      {4, 0, 1, "Yes/No"},        {4, 1, 7, "Yes/No"},        {1, 0, 1, "OK/Cancel"},
      {1, 1, 7, "OK/Cancel"},     {3, 0, 1, "Yes/No/Cancel"}, {3, 1, 7, "Yes/No/Cancel"},
      {3, 2, 2, "Yes/No/Cancel"}, {0, 0, 1, "OK"},            {0, -1, 0, "OK"},
      {3, -1, 0, "Yes/No/Cancel"}, {0, 2, 0, "OK"},  // a button the box does not have counts as none
  };
  for (const Case& c : cases) {
    MacFixture f;
    f.services->PushMessageAnswer(c.button);
    EXPECT_EQ(f.g->ShowMessageDialog("Saved.", "VORNMono", c.type), c.result) << c.type << " " << c.button;
    const std::vector<std::string> t = f.services->Transcript();
    ASSERT_EQ(t.size(), 1u);
    // The service records the button set in braces, e.g. "{Yes/No/Cancel}", so a type that picks
    // the wrong set fails here even when the result matches.
    EXPECT_NE(t[0].find(std::string("{") + c.buttons + "}"), std::string::npos) << t[0];
  }
}

// The box blocks only the calling worker thread; the main thread must go on ticking the view and
// reach the plug-in's timer on every tick.
TEST(MacDialogs, MessageBoxFromTheWorkerThreadLeavesTheViewAlone) {
  MacFixture f;
  HeadlessView* v = f.Open();
  f.services->PushMessageAnswer(1);
  std::atomic<int> result{-1};
  // Type 4 with the queued answer 1 gives 7, as in the table above.
  std::thread worker([&] { result = f.g->ShowMessageDialog("Analysis done", "VORNMono", 4); });
  // The main thread keeps ticking meanwhile.
  for (int i = 0; i < 20; ++i) v->Tick();
  // The join comes after the ticks, so the twenty ticks ran while the worker could still be inside
  // the box.
  worker.join();
  EXPECT_EQ(result.load(), 7);
  // All 20 ticks reached the plug-in, so the box never held up or skipped the view's timer.
  EXPECT_EQ(f.plug.timerTicks, 20);
}

// The plug-in stops the worker first in its destructor and deletes the editor afterwards; either
// must end a box the worker waits in rather than wait for the person.
TEST(MacDialogs, ClosingTheEditorEndsAMessageBoxItsWorkerWaitsIn) {
  // A person who never answers: the dialog tool waits until it is killed.
  std::string pattern = vorn::test::TempPattern("vorn-stubs-XXXXXX");
  // mkdtemp fills in the XXXXXX of the buffer in place, which is why the pattern is passed through
  // data() and not a copy.
  const std::string dir = ::mkdtemp(pattern.data());
  // The stub first touches "up" so the test can tell the dialog tool has started, then waits until
  // killed. This makes the only way out of the box an end forced by the plug-in.
  std::ofstream(dir + "/zenity") << "#!/bin/sh\ntouch '" << dir << "/up'\n" << vorn::test::kStubWaitsUntilKilled;
  ::chmod((dir + "/zenity").c_str(), 0755);
  // PATH is saved here and restored after the cases, because the stub folder is put first so that
  // the stub is found before any real dialog tool.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

  // Each case ends the box in a different way: one stops the worker, the other deletes the editor.
  const struct {
    const char* name;
    void (*end)(MacFixture&);
  } cases[] = {
      {"stopping the worker", [](MacFixture& f) { f.g->StopWorkerThread(); }},
      {"deleting the editor", [](MacFixture& f) { f.plug.DeleteEditor(); }},
  };
  // Both cases reuse the one stub folder, and "up" is removed first so each case waits for its own
  // box.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((dir + "/up").c_str());
    MacFixture f;
    // The real desktop services are used here, not the scripted ones, so the box really runs the
    // stub process.
    f.g->SetPlatformServices(std::make_shared<DesktopServices>());
    std::atomic<int> boxes{0};
    // The worker's tick opens a box with type 0, and the counter proves the worker got that far.
    f.plug.onWorkerTick = [&] {
      ++boxes;
      f.g->ShowMessageDialog("Analysis done", "VORNMono", 0);
    };
    ASSERT_TRUE(f.g->StartWorkerThread());
    struct stat st;
    // Polls for at most 500 × 10 ms, about five seconds, for the stub to start.
    for (int i = 0; i < 500 && ::stat((dir + "/up").c_str(), &st) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(::stat((dir + "/up").c_str(), &st), 0);
    const auto start = std::chrono::steady_clock::now();
    c.end(f);  // must not wait for the person
    // The ten-second bound leaves room for a slow machine while still failing if the end waits
    // indefinitely on the stub.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_GE(boxes.load(), 1);
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  // The error_code overload keeps cleanup from throwing when the folder is already gone.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Action 0 shows an open dialog and action 1 a save dialog, as the transcripts show. An empty
// folder starts on the desktop, and a cancel empties the file but keeps the folder. OK splits the
// answer into a path and its folder with a trailing slash.
TEST(MacDialogs, FileDialogContract) {
  TempHome home;
  struct Case {
    const char* name;
    bool viewOpen;
    int action;
    std::string fileIn, folderIn;
    const char* extensions;
    std::string answer;  // "" cancels
    std::string fileOut, folderOut;
    std::string transcript;
  } cases[] = {
      {"empty folder starts on the desktop and keeps it after a cancel", true, 0, "", "", "wav", "", "", "~/Desktop",
       "open in " + home.Root() + "/Desktop name  types wav -> cancel"},
      {"a cancel empties the file", true, 0, "old.wav", "/music/", "wav aiff", "", "", "/music/",
       "open in /music/ name old.wav types wav aiff -> cancel"},
      {"OK gives the path and its folder", true, 0, "", "/d", "wav", "/d/F.wav", "/d/F.wav", "/d/", ""},
      {"save without the type gets the first type", true, 1, "name", "/p", "vrx", "/p/name", "/p/name.vrx", "/p/",
       "save in /p name name types vrx -> /p/name"},
      {"save with an allowed type in any case keeps it", true, 1, "", "/p", "vrx cth", "/p/a.CTH", "/p/a.CTH", "/p/",
       ""},
      {"no extensions: any type", true, 1, "", "/p", "", "/p/a", "/p/a", "/p/", ""},
      {"no open view: file empties, folder unchanged", false, 0, "x", "/keep/", "wav", "/d/F.wav", "", "/keep/", ""},
  };
  // The transcript is compared only for cases that give one. The case without a view instead
  // checks that the service was never called.
  for (const Case& c : cases) {
    MacFixture f;
    if (c.viewOpen) f.Open();
    f.services->PushFileAnswer(c.answer);
    std::string file = c.fileIn, folder = c.folderIn;
    f.g->ShowFileDialog(&file, c.action, &folder, c.extensions);
    EXPECT_EQ(file, c.fileOut) << c.name;
    EXPECT_EQ(folder, c.folderOut) << c.name;
    if (!c.transcript.empty()) {
      ASSERT_FALSE(f.services->Transcript().empty()) << c.name;
      EXPECT_EQ(f.services->Transcript()[0], c.transcript) << c.name;
    }
    if (!c.viewOpen) {
      EXPECT_TRUE(f.services->Transcript().empty());
    }
  }
}

// Sends every 8-bit value through the chooser's 16-bit scale and back; the transcript shows what
// went out and what came back.
TEST(MacDialogs, ColourRoundTripsEveryChannelValue) {
  MacFixture f;
  for (int c = 0; c < 256; ++c) {
    // Multiplying by 257 spreads 0–255 over 0–65535, e.g. 255 × 257 = 65535 and 128 × 257 = 32896.
    f.services->PushColorAnswer(true, static_cast<uint16_t>(c * 257), static_cast<uint16_t>((255 - c) * 257), 0);
    f.services->ClearTranscript();
    IColor color(17, c, 255 - c, 0);
    ASSERT_TRUE(f.g->ShowColorPicker(&color));
    // What the chooser was given: c / 255 * 65535 in single precision.
    const std::string expected = "color " + std::to_string(c * 257) + " " + std::to_string((255 - c) * 257) + " 0 -> " +
                                 std::to_string(c * 257) + " " + std::to_string((255 - c) * 257) + " 0";
    ASSERT_EQ(f.services->Transcript()[0], expected);
    ASSERT_EQ(color.R, c);
    ASSERT_EQ(color.G, 255 - c);
    // Alpha is not part of the chooser exchange and must come back unchanged.
    ASSERT_EQ(color.A, 17);
  }
  // A cancelled chooser returns false and leaves the colour untouched.
  f.services->PushColorAnswer(false);
  IColor color(1, 2, 3, 4);
  EXPECT_FALSE(f.g->ShowColorPicker(&color));
  EXPECT_EQ(color.R, 2);
  EXPECT_EQ(color.B, 4);
}

// Any link containing "http" is opened as a URL, even a file path such as the second one. Anything
// else goes as a file, with shell characters passed through as plain text.
TEST(MacDialogs, LinksAreUrlsWhenTheyContainHttp) {
  MacFixture f;
  EXPECT_TRUE(f.g->OpenLink("https://example.com/manual"));
  EXPECT_TRUE(f.g->OpenLink("/home/u/http-notes/readme.pdf"));
  EXPECT_TRUE(f.g->OpenLink("/tmp/a;b $(rm -rf x)"));
  // An empty or null link returns false before the service is asked, so neither adds a transcript
  // line.
  EXPECT_FALSE(f.g->OpenLink(""));
  EXPECT_FALSE(f.g->OpenLink(nullptr));
  f.services->SetLinkResult(false);
  // When the service reports failure, the call returns false, yet the attempt is still recorded.
  EXPECT_FALSE(f.g->OpenLink("/tmp/missing"));
  EXPECT_EQ(f.services->Transcript(),
            (std::vector<std::string>{"url https://example.com/manual", "url /home/u/http-notes/readme.pdf",
                                      "file /tmp/a;b $(rm -rf x)", "file /tmp/missing"}));
}

TEST(MacDialogs, UserFolderPaths) {
  TempHome home;
  MacFixture f;
  std::string desktop = "unchanged", support = "unchanged", query = "unchanged";
  // Each getter overwrites its output, so "unchanged" surviving would mean the getter skipped it.
  f.g->GetDesktopPath(&desktop);
  f.g->GetAppSupportPath(&support);
  QueryAppSupportPath(&query);
  EXPECT_EQ(desktop, home.Root() + "/Desktop");
  EXPECT_EQ(support, home.Root() + "/data");
  // The free query and the member getter give the same folder.
  EXPECT_EQ(query, support);
  struct stat st;
  ASSERT_EQ(::stat(support.c_str(), &st), 0);  // made when missing: the product folder goes below it
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Without XDG_DATA_HOME (or with a relative one) the XDG default.
  ::setenv("XDG_DATA_HOME", "relative/dir", 1);
  // A relative XDG_DATA_HOME is ignored and the XDG default under the home folder is used.
  QueryAppSupportPath(&query);
  EXPECT_EQ(query, home.Root() + "/.local/share");
  ::unsetenv("XDG_DATA_HOME");
  // An unset XDG_DATA_HOME gives the same default through the member getter.
  f.g->GetAppSupportPath(&support);
  EXPECT_EQ(support, home.Root() + "/.local/share");
}

TEST(MacDialogs, CreateFolderIfMissing) {
  TempHome home;
  const mode_t before = ::umask(022);
  std::string made = home.Root() + "/VORNMono/";
  EXPECT_TRUE(CreateFolderIfMissing(&made));
  struct stat st;
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // never writable by others
  const mode_t after = ::umask(before);
  EXPECT_EQ(after, 022u);  // the process mask was left alone

  // Calling it again on an existing folder succeeds without error.
  EXPECT_TRUE(CreateFolderIfMissing(&made));  // existing folder: nothing to do
  std::string file = home.Root() + "/plain";
  std::ofstream(file) << "x";
  EXPECT_FALSE(CreateFolderIfMissing(&file));  // a file in the way is left alone and reported
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  std::string deep = home.Root() + "/missing/parent";
  // Missing parents are not created, so a two-level path fails and leaves no partial folder
  // behind.
  EXPECT_FALSE(CreateFolderIfMissing(&deep));
  EXPECT_NE(::stat((home.Root() + "/missing").c_str(), &st), 0);
  // A null path pointer returns false.
  EXPECT_FALSE(CreateFolderIfMissing(nullptr));
}

// Writes a 2×1 8-bit RGB image with both pixels in one colour, so any pixel read back shows which
// file was loaded.
void WritePng(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Two pixels of three bytes each make the one six-byte row.
  png_byte row[6] = {r, g, b, r, g, b};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

// Resources are looked up below the folder registered for a bundle id. A bare name is found under
// resources/img, and the .png extension matches in any case. Ids that are empty, unknown or
// contain ".." load nothing, as do a null name or a non-PNG extension.
TEST(MacDialogs, BundleResourcesAndPaths) {
  TempHome home;
  const std::string bundle = home.Root() + "/plugins/com.test.vorn";
  ASSERT_TRUE(EnsureFolders(bundle + "/resources/img"));
  WritePng(bundle + "/resources/img/bg.png", 255, 0, 0);
  WritePng(bundle + "/resources/img/png.png", 0, 0, 255);
  RegisterBundleFolder("com.test.vorn", bundle);

  struct Case {
    const char* bundleId;
    const char* name;
    int red;  // -1: no image
  } cases[] = {
      {"com.test.vorn", "resources/img/bg.png", 255}, {"com.test.vorn", "bg.PNG", 255},
      {"com.test.vorn", "bg.jpg", -1},                {"com.test.vorn", "png", 0},
      {"com.test.vorn", "dir.v2/bg", -1},             {"com.test.vorn", "resources/img/missing.png", -1},
      {"", "bg.png", -1},                             {"com.unknown.bundle", "bg.png", -1},
      {"../plugins/com.test.vorn", "bg.png", -1},     {"com.test.vorn", nullptr, -1},
  };
  for (const Case& c : cases) {
    MacFixture f;
    f.g->SetBundleID(c.bundleId);
    std::unique_ptr<LICE_IBitmap> bmp(f.g->LoadPlatformBitmap(101, c.name));
    if (c.red < 0) {
      EXPECT_EQ(bmp, nullptr) << c.bundleId << " " << (c.name ? c.name : "(null)");
    } else {
      ASSERT_NE(bmp, nullptr) << c.name;
      // The first pixel's red channel tells the red bg.png (255) apart from the blue png.png (0).
      EXPECT_EQ(RasterPixelR(bmp->Row(0)[0]), c.red) << c.name;
    }
  }

  // Found through $XDG_DATA_HOME as well, once the registration is gone.
  RegisterBundleFolder("com.test.vorn", "");
  ASSERT_TRUE(EnsureFolders(home.Root() + "/data/com.test.vorn/resources/img"));
  WritePng(home.Root() + "/data/com.test.vorn/resources/img/bg.png", 0, 255, 0);
  MacFixture f;
  f.g->SetBundleID("com.test.vorn");
  std::unique_ptr<LICE_IBitmap> bmp(f.g->LoadPlatformBitmap(101, "resources/img/bg.png"));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(RasterPixelG(bmp->Row(0)[0]), 255);

  std::string folder = "unchanged", exe = "unchanged";
  f.g->GetPluginFolderPath(&folder);
  f.g->GetHostExecutablePath(&exe);
  // The plug-in folder is the data folder with a trailing slash, not the bundle's own folder.
  EXPECT_EQ(folder, home.Root() + "/data/");
  EXPECT_NE(exe, "unchanged");
  EXPECT_EQ(exe[0], '/');
  f.g->SetBundleID("com.unknown.bundle");
  folder = exe = "unchanged";
  f.g->GetPluginFolderPath(&folder);
  f.g->GetHostExecutablePath(&exe);
  // An unknown bundle id leaves both outputs as they were.
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(exe, "unchanged");
}

}  // namespace
