// The desktop layer's portable parts: the text-field editing model, click counting, menu paths,
// key character codes and the conversion to X11 pixel words.
#include <gtest/gtest.h>

#include "platform/desktop/ClickCounter.h"
#include "platform/desktop/DesktopTextField.h"
#include "platform/desktop/x11/X11Draw.h"

namespace {

DesktopKeyEvent K(DesktopKey key, uint32_t ch = 0) { return DesktopKeyEvent{key, ch, {}}; }

TEST(DesktopTextField, EditsLikeASingleLineField) {
  DesktopTextFieldSpec spec;
  spec.initialText = "12.5";
  DesktopTextField f(spec);
  EXPECT_EQ(f.SelectionLength(), 4u);  // starts selected in full
  EXPECT_TRUE(f.ApplyKey(K(DesktopKey::kCharacter, '7')));
  EXPECT_EQ(f.Text(), "7");
  f.ApplyKey(K(DesktopKey::kCharacter, 0xE9));  // é, two bytes
  f.ApplyKey(K(DesktopKey::kCharacter, 'x'));
  EXPECT_EQ(f.Text(), "7\xC3\xA9x");
  EXPECT_EQ(f.Length(), 3u);
  f.ApplyKey(K(DesktopKey::kLeft));
  f.ApplyKey(K(DesktopKey::kBackspace));  // removes the whole é
  EXPECT_EQ(f.Text(), "7x");
  f.ApplyKey(K(DesktopKey::kHome));
  f.ApplyKey(K(DesktopKey::kDelete));
  EXPECT_EQ(f.Text(), "x");
  f.ApplyKey(K(DesktopKey::kEnd));
  f.ApplyKey(K(DesktopKey::kSpace, ' '));
  EXPECT_EQ(f.Text(), "x ");
  // Keys that type nothing change nothing.
  for (DesktopKey k : {DesktopKey::kTab, DesktopKey::kEscape, DesktopKey::kOther}) EXPECT_FALSE(f.ApplyKey(K(k)));
  EXPECT_FALSE(f.ApplyKey(K(DesktopKey::kCharacter, 7)));
  EXPECT_EQ(f.Text(), "x ");
  // Editing at the ends of the text is harmless.
  DesktopTextFieldSpec empty;
  DesktopTextField e(empty);
  for (DesktopKey k : {DesktopKey::kBackspace, DesktopKey::kDelete, DesktopKey::kLeft, DesktopKey::kRight}) e.ApplyKey(K(k));
  EXPECT_EQ(e.Text(), "");
}

TEST(ClickCounter, CountsQuickPressesAtOnePlace) {
  ClickCounter c;
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 10, 10, 1000), 1);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 1300), 2);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 1700), 3);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 2101), 1);   // too late
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 17, 9, 2200), 1);   // too far
  EXPECT_EQ(c.Press(DesktopButton::kRight, 17, 9, 2300), 1);  // another button
  EXPECT_EQ(c.Press(DesktopButton::kRight, 17, 9, 2400), 2);
  // The server's clock wraps around.
  ClickCounter w;
  w.Press(DesktopButton::kLeft, 0, 0, 0xFFFFFF00u);
  EXPECT_EQ(w.Press(DesktopButton::kLeft, 0, 0, 0x10u), 2);
}

TEST(DesktopMenu, ValidPathsNameChoosableItems) {
  DesktopMenu m;
  m.items.resize(4);
  m.items[0].label = "a";
  m.items[1].flags = kDesktopMenuSeparator;
  m.items[2].label = "sub";
  m.items[2].hasSubmenu = true;
  m.items[2].submenu.resize(2);
  m.items[2].submenu[1].flags = kDesktopMenuDisabled;
  m.items[3].flags = kDesktopMenuTitle;
  struct Case {
    DesktopMenuPath path;
    bool valid;
  } cases[] = {{{0}, true},   {{1}, false},    {{2}, false},     {{3}, false},  {{2, 0}, true},
               {{2, 1}, false}, {{2, 2}, false}, {{0, 0}, false}, {{-1}, false}, {{4}, false}, {{}, false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidMenuPath(m, c.path), c.valid) << c.path.size();
}

TEST(DesktopKeys, CharacterCodes) {
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kEnter)), 3u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kReturn)), 13u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kBackspace)), 8u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kDelete)), 127u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kCharacter, 'q')), static_cast<uint32_t>('q'));
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kUp)), 0u);
}

TEST(X11Pixels, RasterWordsBecomeTheVisualsWords) {
  // The raster kit's word A | R << 8 | G << 16 | B << 24 against two visual layouts.
  const uint32_t p = RasterMakePixel(0x11, 0xAA, 0xBB, 0xCC);
  X11PixelFormat rgb;  // 0x00RRGGBB, the usual 24-bit TrueColor
  EXPECT_EQ(ToX11Pixel(p, rgb), 0x00AABBCCu);
  Visual bgr{};
  bgr.red_mask = 0x0000FF;
  bgr.green_mask = 0x00FF00;
  bgr.blue_mask = 0xFF0000;
  EXPECT_EQ(ToX11Pixel(p, X11PixelFormat::FromVisual(&bgr)), 0x00CCBBAAu);
  Visual argb{};
  argb.red_mask = 0xFF0000;
  argb.green_mask = 0x00FF00;
  argb.blue_mask = 0x0000FF;
  EXPECT_EQ(ToX11Pixel(p, X11PixelFormat::FromVisual(&argb, 32)), 0xFFAABBCCu);  // opaque whatever p's alpha
  Visual rgb565{};
  rgb565.red_mask = 0xF800;
  rgb565.green_mask = 0x07E0;
  rgb565.blue_mask = 0x001F;
  EXPECT_EQ(ToX11Pixel(RasterMakePixel(255, 255, 0, 0), X11PixelFormat::FromVisual(&rgb565)), 0xF800u);
  EXPECT_EQ(ToX11Pixel(RasterMakePixel(255, 0, 0, 255), X11PixelFormat::FromVisual(&rgb565)), 0x001Fu);
}

}  // namespace

#include "platform/desktop/UriList.h"

namespace {

TEST(UriList, FirstFileOfADrop) {
  struct Case {
    const char* list;
    const char* path;
  } cases[] = {
      {"file:///home/u/a%20b.wav\r\n", "/home/u/a b.wav"},
      {"file://localhost/tmp/x.cth\r\nfile:///tmp/y.cth\r\n", "/tmp/x.cth"},
      {"# from a file manager\r\nfile:///tmp/%C3%A9t%C3%A9.wav", "/tmp/\xC3\xA9t\xC3\xA9.wav"},
      {"http://example.com/a.wav\r\nfile:///tmp/a.wav\r\n", ""},
      {"file://otherhost/tmp/a.wav", ""},
      {"file:relative.wav", ""},
      {"file:///tmp/bad%2", ""},
      {"file:///tmp/bad%zz", ""},
      {"file:///tmp/nul%00x", ""},
      {"file:///tmp/tab\there", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstFileFromUriList(c.list), c.path) << c.list;
  // Raw NUL bytes inside a path never reach a file name.
  EXPECT_EQ(FirstFileFromUriList(std::string("file:///tmp\0\0;u0x\n", 18)), "");
}

}  // namespace
