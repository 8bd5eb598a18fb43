// The editor command of the stand-in host on the fixture loaded as a bundle: a picture of the
// editor drawn in a window kept in memory (no display), with the settings given, and the state saved
// on the way out.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtas_host/EditorSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

TEST(EditorCommand, DrawsTheEditorIntoAPictureWithoutADisplayAndSavesTheState) {
  setenv("VORN_FIXTURE_PLATFORM_EDITOR", "1", 1);
  const char* display = std::getenv("DISPLAY");
  const std::string keptDisplay = display ? display : "";
  unsetenv("DISPLAY");
  std::string folder = vorn::test::TempPattern("vorn_editor_XXXXXX");
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string png = std::string(folder) + "/editor.png", state = std::string(folder) + "/s.chunk";
  {
    PlugInBundle bundle;
    std::string error;
    ASSERT_TRUE(bundle.Open(VORN_FIXTURE_BUNDLE, &error)) << error;
    EditorOptions options;
    options.png = png;
    options.saveState = state;
    options.settings.Add(SettingStep::Kind::kSet, "Switch=On");
    ASSERT_EQ(RunEditor(bundle, options, &error), 0) << error;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 300u);
  EXPECT_EQ(image.height, 200u);
  auto at = [&](int x, int y) {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(at(30, 30), 0x00C800);    // the switch, on
  EXPECT_EQ(at(200, 150), 0x141478);  // the background
  std::vector<unsigned char> chunk;
  std::string error;
  EXPECT_TRUE(ReadStateFile(state, FourCC("QN35"), &chunk, &error)) << error;
  unsetenv("VORN_FIXTURE_PLATFORM_EDITOR");
  if (!keptDisplay.empty()) setenv("DISPLAY", keptDisplay.c_str(), 1);
  ASSERT_EQ(vorn::test::RunShell(std::string("rm -rf ") + folder), 0);
}

}  // namespace
