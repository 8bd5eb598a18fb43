#pragma once
// A display over a scripted headless editor, fed by a fake plug-in board: twelve bands of plain
// arrays, synthetic analyser spectra, a synthetic response callback that counts its calls, and a
// plug-in whose command handler copies the gesture fields inside the call.

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/display/IScope.h"
#include "fakes/ScriptedGraphics.h"
#include "fakes/TestPlug.h"
#include "framework/IParam.h"

// The board the links point at.
struct FakeBoard {
  MirrorInt active[12];
  MirrorInt type[12];
  MirrorDouble gain[12];
  MirrorDouble freq[12];
  MirrorDouble q[12];
  MirrorInt chMode[12];
  MirrorInt slope[12];
  MirrorInt solo[12];
  int responseCalls = 0;

  FakeBoard() {
    for (int i = 0; i < 12; ++i) {
      freq[i] = 100.0 * (i + 1);
      q[i] = 0.7;
    }
  }
  // A bell per active band: gain at the band's frequency, falling off over about an octave; key 0
  // and Stereo bands count for every key.
  static double Response(void* context, double hz, int key, int band) {
    auto* b = static_cast<FakeBoard*>(context);
    ++b->responseCalls;
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) {
      if (!b->active[i] || (b->chMode[i] != 0 && b->chMode[i] != key && key != 0)) continue;
      const double octaves = std::log2(hz / b->freq[i]);
      sum += b->gain[i] * std::exp(-octaves * octaves * 2.0);
    }
    return sum;
  }
};

// The scripted editor, able to pick an item inside one of the menu's submenus as well.
class MenuScriptGraphics : public ScriptedGraphics {
 public:
  using ScriptedGraphics::ScriptedGraphics;
  int submenuAt = -1;     // main-menu item whose submenu the user opens; -1: pick in the main menu
  int submenuChoice = -1;
  std::vector<std::vector<std::string>> submenuItems;  // the submenus' items at each opening
  std::vector<std::vector<bool>> submenuChecked;

  IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* area) override {
    IPopupMenu* picked = ScriptedGraphics::ShowPopupMenu(menu, area);
    submenuItems.clear();
    submenuChecked.clear();
    for (int i = 0; i < menu->GetNItems(); ++i) {
      std::vector<std::string> items;
      std::vector<bool> checked;
      if (IPopupMenu* sub = menu->ItemAt(i)->GetSubmenu()) {
        for (int k = 0; k < sub->GetNItems(); ++k) {
          items.emplace_back(sub->ItemTextAt(k));
          checked.push_back(sub->IsChecked(k));
        }
      }
      submenuItems.push_back(items);
      submenuChecked.push_back(checked);
    }
    if (submenuAt < 0) return picked;
    IPopupMenuItem* item = menu->ItemAt(submenuAt);
    if (!item || !item->GetSubmenu() || submenuChoice < 0) return nullptr;
    item->GetSubmenu()->SetChosenItemIdx(submenuChoice);
    return item->GetSubmenu();
  }
};

class ScopePlug : public TestPlug {
 public:
  ScopePlug() : TestPlug(140) {
    static const char* const kTypes[17] = {"A-Peak",      "A-Low Cut",    "A-High Cut",   "A-Low Shelf", "A-High Shelf",
                                           "A-Tilt Shelf", "A-Flat Tilt", "A-Band Pass",  "A-Notch",     "Gain",
                                           "D-Peak",      "D-Low Cut",    "D-High Cut",   "D-Low Shelf", "D-High Shelf",
                                           "D-Tilt Shelf", "D-Band Pass"};
    GetParam(5)->ConfigureEnum("Type 1", 0, 17);
    for (int i = 0; i < 17; ++i) GetParam(5)->AddValueText(i, kTypes[i]);
    GetParam(6)->ConfigureEnum("ChMode 1", 0, 3);
    GetParam(6)->AddValueText(0, "Stereo");
    GetParam(6)->AddValueText(1, "Left/Mid");
    GetParam(6)->AddValueText(2, "Right/Side");
    GetParam(7)->ConfigureEnum("Slope 1", 0, 16);
    char text[16];
    for (int i = 0; i < 16; ++i) {
      std::snprintf(text, sizeof text, "%2d dB", 6 * (i + 1));
      GetParam(7)->AddValueText(i, text);
    }
  }
};

struct ScopeFixture {
  static constexpr IRECT kRect{93, 85, 780, 429};  // the editor's display at 100 %

  ScopePlug plug;
  MenuScriptGraphics* g = nullptr;
  IScope* scope = nullptr;
  FakeBoard board;
  ScopeDataLinks links;
  std::vector<ScopeGestureState> calls;  // the gesture fields at each command call
  std::vector<IMouseMod> callMods;       // the graphics core's last modifiers at each call

  explicit ScopeFixture(double scale = 1.0) {
    g = new MenuScriptGraphics(&plug, static_cast<int>(872 * scale), static_cast<int>(498 * scale), 60);
    plug.AttachEditor(g);
    auto owned = std::make_unique<IScope>(&plug, kRect, 140, 10.0, 30000.0, 48000.0);
    scope = owned.get();
    g->AddControl(std::move(owned));
    Link();
    if (scale != 1.0) g->RescaleControls(872, 498, scale, scale);
    scope->SetFrequencyView(0.81, 1.0);
    SetZoom(0.36);
    plug.onParamChange = [this](int idx) {
      if (idx != 140) return;
      calls.push_back(scope->Gesture());
      callMods.push_back(g->GetLastMouseMod());
    };
  }

  void Link() {
    ScopeDataLinks& k = links;
    k.bandCount = 12;
    k.bandActive = board.active;
    k.bandType = board.type;
    k.bandGain = board.gain;
    k.bandFreq = board.freq;
    k.bandQ = board.q;
    k.bandChMode = board.chMode;
    k.bandSlope = board.slope;
    k.bandSolo = board.solo;
    k.responseCallback = &FakeBoard::Response;
    k.responseOwner = &board;
    k.sampleRate = 48000.0;
    scope->SetLinks(&links);
  }
  void SetZoom(double z) {
    scope->SetSpectrumScale(z);
    scope->SetEqScaleFactor(z);
  }
  void DrawFrame() {
    IRECT whole(0, 0, g->Width(), g->Height());
    LICE_IBitmap* bmp = g->GetDrawBitmap();
    RasterFillRect(bmp, 0, 0, g->Width(), g->Height(), ColorBlack.ToPixel(), 1.0f, kRasterModeCopy);
    g->Draw(&whole);
  }
  IColor PixelAt(int x, int y) const {
    const RasterPixel p = g->GetDrawBitmap()->Row(y)[x];
    return IColor(RasterPixelA(p), RasterPixelR(p), RasterPixelG(p), RasterPixelB(p));
  }
};

// Points an analyser's links at one per-bin and one per-band array (mean, smoothed and peak alike).
inline void LinkAnalyser(ScopeAnalyzerLinks& l, std::vector<double>& bandFreqs, std::vector<double>& bins,
                         std::vector<double>& bands) {
  l.bandCount = static_cast<int>(bandFreqs.size());
  l.bandFrequencies = bandFreqs.data();
  l.displayMean = l.displaySmoothed = l.displayPeak = bands.data();
  l.binCount = static_cast<int>(bins.size());
  l.meanSpectrum = l.smoothedSpectrum = l.peakSpectrum = bins.data();
}

// Every pixel of a bitmap, row after row.
inline std::vector<RasterPixel> BitmapPixels(const LICE_IBitmap& b) {
  std::vector<RasterPixel> out;
  for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.Row(y), b.Row(y) + b.Width());
  return out;
}

// How two pictures of one size differ: the number of differing pixels and where the first lies.
struct PixelDifference {
  std::size_t count = 0;
  int firstX = 0, firstY = 0;
};
inline PixelDifference ComparePixels(const std::vector<RasterPixel>& a, const std::vector<RasterPixel>& b, int width) {
  PixelDifference d;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i] && d.count++ == 0) {
      d.firstX = static_cast<int>(i % static_cast<std::size_t>(width));
      d.firstY = static_cast<int>(i / static_cast<std::size_t>(width));
    }
  return d;
}
