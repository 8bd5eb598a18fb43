#pragma once
// Fixtures of the generic-control tests: an editor whose images are film strips made in memory
// (every frame one known colour, so a drawn frame is identified by its pixels), and a plug-in
// with parameters for every kind of control.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"

// Images are named "WxHxN" (width, height, frame count). Pixel (x, y) of frame k (from 1) is
// A 255, R = FrameRed(k), G = y mod 256, B = the resource id mod 256: the red channel tells the
// frame, the green channel the source row.
class StripGraphics : public ScriptedGraphics {
 public:
  using ScriptedGraphics::ScriptedGraphics;

  static int FrameRed(int frame) { return 40 * frame; }

  LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) override {
    int w = 0, h = 0, n = 1;
    if (!name || std::sscanf(name, "%dx%dx%d", &w, &h, &n) < 2) return nullptr;
    auto* b = new LICE_MemBitmap(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int frame = sideBySide ? x * n / w + 1 : y * n / h + 1;
        b->Row(y)[x] = RasterMakePixel(255, FrameRed(frame), y, resourceId);
      }
    }
    return b;
  }
  bool sideBySide = false;  // how the next images are laid out
};

// Parameters:
//   0 "Freq"  double -10..20000, linear, step 0.001, default 1000
//   1 "Mode"  enum of five values with the texts "Peak", "RMS", "EBU M", "EBU S", "VU", default 0
//   2 "Steps" double 0..10, linear, step 0.01, default 2.5
//   3 "Pos"   double 0..1, step 0.001, default 0
//   4 "One"   enum with a single value text "Only"
//   5 "Ratio" double 0..10, step 0.1, default 2
struct ControlsFixture {
  static constexpr int kCommand = 140;  // a command id above the parameters

  LoggingPlug plug{6};
  StripGraphics* g = nullptr;
  EventLog log;

  explicit ControlsFixture(int width = 300, int height = 200) {
    plug.GetParam(0)->ConfigureDouble("Freq", 1000.0, -10.0, 20000.0, 0.001, "Hz");
    plug.GetParam(1)->ConfigureEnum("Mode", 0, 5);
    const char* modes[] = {"Peak", "RMS", "EBU M", "EBU S", "VU"};
    for (int i = 0; i < 5; ++i) plug.GetParam(1)->AddValueText(i, modes[i]);
    plug.GetParam(2)->ConfigureDouble("Steps", 2.5, 0.0, 10.0, 0.01);
    plug.GetParam(3)->ConfigureDouble("Pos", 0.0, 0.0, 1.0, 0.001);
    plug.GetParam(4)->ConfigureEnum("One", 0, 1);
    plug.GetParam(4)->AddValueText(0, "Only");
    plug.GetParam(5)->ConfigureDouble("Ratio", 2.0, 0.0, 10.0, 0.1);
    g = new StripGraphics(&plug, width, height, 60);
    plug.AttachEditor(g);
  }

  // A strip from the scripted loader, at the editor's current bitmap density.
  IBitmap Strip(int resourceId, int w, int h, int frames = 1, bool sideBySide = false) {
    g->sideBySide = sideBySide;
    const std::string name = std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(frames);
    return g->LoadBitmapResource(resourceId, name.c_str(), frames, sideBySide);
  }

  // Hands the control to the editor; returns it and its index.
  template <class T>
  T* Add(std::unique_ptr<T> control, int* index = nullptr) {
    T* raw = control.get();
    const int idx = g->AddControl(std::move(control));
    if (index) *index = idx;
    return raw;
  }
  template <class T, class... Args>
  T* Make(Args&&... args) {
    return Add(std::make_unique<T>(&plug, std::forward<Args>(args)...));
  }

  // Draws the whole editor over a known background and forgets the records so far.
  void DrawAll(RasterPixel background = kBackground) {
    LICE_IBitmap* b = g->GetDrawBitmap();
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x) b->Row(y)[x] = background;
    IRECT whole(0, 0, g->Width(), g->Height());
    g->Draw(&whole);
  }
  void ForgetRecords() {
    plug.records.clear();
    plug.setFromGUICalls = 0;
    g->menus.clear();
    g->textEntries.clear();
  }
  RasterPixel PixelAt(int x, int y) const { return g->GetDrawBitmap()->Row(y)[x]; }
  int RedAt(int x, int y) const { return RasterPixelR(PixelAt(x, y)); }

  // Commands and parameter changes the plug-in handled, in order.
  std::vector<int> Handled() const {
    std::vector<int> ids;
    for (const auto& r : plug.records)
      if (r.call == TestPlug::Call::kParamChange) ids.push_back(r.paramIdx);
    return ids;
  }
  // Normalised values reported to the host, in order.
  std::vector<double> Reported() const {
    std::vector<double> values;
    for (const auto& r : plug.records)
      if (r.call == TestPlug::Call::kReport) values.push_back(r.value);
    return values;
  }

  static constexpr RasterPixel kBackground = RasterMakePixel(255, 1, 2, 3);
};

// Every pixel of the draw bitmap.
inline std::vector<RasterPixel> Snapshot(const ControlsFixture& f) {
  std::vector<RasterPixel> px;
  const LICE_IBitmap* b = f.g->GetDrawBitmap();
  for (int y = 0; y < b->Height(); ++y) px.insert(px.end(), b->Row(y), b->Row(y) + b->Width());
  return px;
}

// Draws the editor, then draws `text` directly with `style` in `rect` over a cleared bitmap, and
// expects the two frames to be equal and the reference text to have left pixels.
inline void ExpectDrawsText(ControlsFixture& f, const char* text, IText style, IRECT rect) {
  f.DrawAll();
  const std::vector<RasterPixel> drawn = Snapshot(f);
  const std::vector<RasterPixel> blank(drawn.size(), ControlsFixture::kBackground);
  LICE_IBitmap* b = f.g->GetDrawBitmap();
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) b->Row(y)[x] = ControlsFixture::kBackground;
  ASSERT_TRUE(f.g->DrawTextInRect(&style, text, &rect));
  EXPECT_NE(Snapshot(f), blank) << "the reference text left no pixels";
  EXPECT_TRUE(Snapshot(f) == drawn) << "the control did not draw \"" << text << "\"";
}
