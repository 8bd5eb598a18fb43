// Editor images with a file are shared by the process and decoded on first need: an editor gets the
// image's size from the file's header at once and the pixels when it first draws one (scaled copies
// asked for earlier are made then); a second editor gets the same pixels; an instance that never
// opens its editor decodes nothing, and one whose editor is opened but never drawn neither.
// The last check needs a process in which no editor has drawn yet, as CTest gives every case; run
// after other editors in one process it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorSnapshot.h"
#include "graphics/IGraphicsHeadless.h"
#include "graphics/SharedImages.h"
#include "fakes/TestPlug.h"
#include "support/TempDir.h"

namespace {

// A 6 x 8 image of two stacked frames; pixel (x, y) has R = 10 x, G = 10 y, opaque.
std::string WriteStrip(const vorn::test::TempDir& dir) {
  std::filesystem::create_directories(dir.Path() + "resources/img");
  LICE_MemBitmap strip(6, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 6; ++x) strip.Row(y)[x] = RasterMakePixel(255, 10 * x, 10 * y, 0);
  EXPECT_TRUE(WriteBitmapPng(strip, dir.Path() + "resources/img/strip.png"));
  return "resources/img/strip.png";
}

TEST(SharedImages, SizeAtOncePixelsOnFirstUseOnePixelsForEveryEditor) {
  vorn::test::TempDir dir;
  const std::string name = WriteStrip(dir);
  TestPlug plug;
  IGraphicsHeadless first(&plug, 40, 40, 60, dir.Path()), second(&plug, 40, 40, 60, dir.Path());
  first.CreateDrawBitmaps();
  IBitmap a = first.LoadBitmapResource(200, name.c_str(), 2);
  EXPECT_EQ(a.width, 6);
  EXPECT_EQ(a.height, 8);
  EXPECT_EQ(a.frameCount, 2);
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_TRUE(a.pixels->IsEmpty());  // not decoded yet
  const IBitmap b = second.LoadBitmapResource(201, name.c_str(), 2);
  EXPECT_EQ(b.pixels, a.pixels);  // one image for the process, whatever id each editor keeps it under
  // A layout's scaled copy has its size at once and its pixels with the first draw.
  const IBitmap early = first.GetScaledBitmap(&a, 3, 4);
  EXPECT_EQ(early.width, 3);
  EXPECT_EQ(early.height, 4);
  EXPECT_EQ(early.frameCount, 2);
  ASSERT_NE(early.pixels, nullptr);
  EXPECT_TRUE(early.pixels->IsEmpty());
  EXPECT_TRUE(a.pixels->IsEmpty());
  EXPECT_EQ(first.GetScaledBitmap(&a, 3, 4).pixels, early.pixels);  // still one copy

  // The first draw decodes it, for both editors; the frame drawn is the image's second frame.
  first.SetDrawRect(IRECT(0, 0, 40, 40));
  IRECT dest(10, 10, 16, 14);
  EXPECT_TRUE(first.DrawBitmapFrame(&a, &dest, 2));
  ASSERT_FALSE(b.pixels->IsEmpty());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(first.GetDrawBitmap()->Row(10 + y)[10 + x], RasterMakePixel(255, 10 * x, 10 * (y + 4), 0));
  const IBitmap scaled = second.GetScaledBitmap(const_cast<IBitmap*>(&b), 3, 4);
  ASSERT_NE(scaled.pixels, nullptr);
  EXPECT_FALSE(scaled.pixels->IsEmpty());
  // The copy made late holds what a copy made after decoding holds.
  ASSERT_EQ(early.pixels->Width(), 3);
  ASSERT_EQ(early.pixels->Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(early.pixels->Row(y)[x], scaled.pixels->Row(y)[x]) << x << "," << y;
}

TEST(SharedImages, EditorsOnSeveralThreadsDecodeOnceAndSeeTheSamePixels) {
  vorn::test::TempDir dir;
  const std::string name = WriteStrip(dir);
  TestPlug plug;
  std::vector<const LICE_IBitmap*> seen(4, nullptr);
  std::vector<RasterPixel> corner(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      IGraphicsHeadless g(&plug, 10, 10, 60, dir.Path());
      IBitmap image = g.LoadBitmapResource(300, name.c_str());
      g.DecodeImages();
      seen[t] = image.pixels;
      corner[t] = image.pixels->IsEmpty() ? 0 : image.pixels->Row(7)[5];
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(corner[t], RasterMakePixel(255, 50, 70, 0));
  }
}

class SharedImagesOnDemand : public EditorFixture {};

TEST_F(SharedImagesOnDemand, RenderOnlyInstanceDecodesNothingUntilItsEditorOpens) {
  const std::string background = std::string(VORN_SOURCE_DIR) + "/resources/img/background.png";
  IBitmap image = graphics->LoadBitmapResource(101, "resources/img/background.png");
  ASSERT_NE(image.pixels, nullptr);
  EXPECT_EQ(image.pixels, FindSharedImage(background)->Bitmap());
  if (!image.pixels->IsEmpty()) GTEST_SKIP() << "an editor of this process has drawn already";
  // Another instance built and run without its editor decodes nothing either.
  std::unique_ptr<VORNMono> other(CreateVORNMonoInstance());
  other->SetSampleRate(48000.0);
  other->Reset();
  EXPECT_TRUE(image.pixels->IsEmpty());
  // Opening the editor (its rebuild at the window's scale) lays it out but decodes nothing: a host
  // that only picks a preset from its menu draws no frame. The first frame decodes the images,
  // once for both instances.
  plug->HandleEditorOpen();
  plug->BuildEditor(1);
  EXPECT_TRUE(image.pixels->IsEmpty());
  IRECT all(0, 0, graphics->Width(), graphics->Height());
  graphics->Draw(&all);
  EXPECT_FALSE(image.pixels->IsEmpty());
  EXPECT_EQ(other->GetGraphics()->LoadBitmapResource(101, "resources/img/background.png").pixels, image.pixels);
}

}  // namespace
