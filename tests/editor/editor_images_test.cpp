// The committed images against the table the layout sizes its controls by.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "editor/EditorImages.h"
#include "support/TestData.h"

namespace {

struct PngSize {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int colorType = -1;
};

// Width, height and colour type from the IHDR chunk, which a PNG must carry first.
PngSize ReadPngHeader(const std::string& path) {
  PngSize s;
  std::ifstream f(path, std::ios::binary);
  unsigned char h[26] = {};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return s;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i)
    if (h[i] != kSignature[i]) return s;
  if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return s;
  auto be32 = [&](int at) {
    return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) | h[at + 3];
  };
  s.width = be32(16);
  s.height = be32(20);
  s.colorType = h[25];
  s.ok = true;
  return s;
}

TEST(EditorImages, TableHasEveryImageOnceWithItsOwnId) {
  EXPECT_EQ(kEditorImageCount, 53u);
  std::set<int> ids;
  std::set<std::string> files;
  for (const EditorImage& image : kEditorImages) {
    SCOPED_TRACE(image.file);
    EXPECT_TRUE(ids.insert(image.resourceId).second);
    EXPECT_TRUE(files.insert(image.file).second);
    EXPECT_GE(image.resourceId, 101);
    EXPECT_LE(image.resourceId, 169);
    EXPECT_GE(image.frames, 1);
    EXPECT_GT(image.frameWidth, 0);
    EXPECT_GT(image.frameHeight, 0);
    EXPECT_EQ(FindEditorImage(image.resourceId), &image);
  }
  EXPECT_EQ(FindEditorImage(102), nullptr);  // an id the editor leaves unused
}

TEST(EditorImages, EveryFileHasTheTablesSizeAtDensityTwo) {
  for (const EditorImage& image : kEditorImages) {
    SCOPED_TRACE(image.file);
    const PngSize png = ReadPngHeader(vorn::test::SourcePath(std::string("resources/img/") + image.file));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.colorType, 6);  // RGBA
    EXPECT_EQ(png.width, uint32_t(kEditorImageDensity * image.frameWidth));
    // Frames are found by integer division of the height: it must divide exactly.
    EXPECT_EQ(png.height % uint32_t(image.frames), 0u);
    EXPECT_EQ(png.height, uint32_t(kEditorImageDensity * image.frameHeight * image.frames));
  }
}

TEST(EditorImages, FullAreaImagesCoverTheEditor) {
  const EditorImage* background = FindEditorImage(101);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->frameWidth, 872);
  EXPECT_EQ(background->frameHeight, 498);
  const EditorImage* smart = FindEditorImage(164);
  ASSERT_NE(smart, nullptr);
  // The smart page starts below the top bar at y 41 and reaches the editor's bottom right corner.
  EXPECT_EQ(smart->frameWidth, 872);
  EXPECT_EQ(41 + smart->frameHeight, 498);
}

}  // namespace
