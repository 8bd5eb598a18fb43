// Opens the editor core with a few controls in an X11 window, so the desktop layer can be seen and
// used before the plug-in's own editor exists: two of the generic controls (a popup menu over an
// enumerated parameter and a value button that takes typed values after a right-click) and small
// ones of its own (a switch, a value that takes typed text, a menu with a submenu, a control that
// changes the GUI scale, a field for free text, a colour square in two corners); a file dropped on
// the switch is reported. Every user action and parameter change is written to standard output,
// one line each; the window's id and size come first. The Xvfb tests drive this program with real
// input events.
//
//   editor_window [--parent <window id>] [--fps <n>]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/HostCode.h"
#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"
#include "graphics/controls/IKnobControls.h"
#include "graphics/controls/IMyPopupMenu.h"
#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/x11/X11View.h"

namespace {

constexpr int kWidth = 872, kHeight = 498;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class DemoPlug : public IPlugBase {
 public:
  DemoPlug()
      : IPlugBase(3, "2-1", 1, "Editor window", "", "Tools", 0x010000, 0x45646974, 0x546f6f6c, 0, false, true, false,
                  kFormatRTAS) {
    GetParam(0)->SetKind(kTypeBool);
    GetParam(0)->ConfigureEnum("Switch", 0, 2);
    GetParam(1)->ConfigureDouble("Value", 25.0, 0.0, 100.0, 0.1, "%");
    GetParam(2)->ConfigureEnum("Mode", 0, 3);
    GetParam(2)->AddValueText(0, "Peak");
    GetParam(2)->AddValueText(1, "Shelf");
    GetParam(2)->AddValueText(2, "Notch");
  }
  void HandleParamChange(int paramIdx) override {
    if (paramIdx < 0 || paramIdx >= NParams()) return;
    char line[64];
    std::snprintf(line, sizeof line, "param %d %g", paramIdx, GetParam(paramIdx)->Value());
    Say(line);
  }
  void BeginHostParamEdit(int) override {}
  void ReportParamToHost(int, double) override {}
  void EndHostParamEdit(int) override {}
  void ReportProgramChangeToHost() override {}
  double GetTransportSamplePos() override { return 0.0; }
  double GetTransportTempo() override { return 0.0; }
  void GetTransportTimeSig(int* n, int* d) override { *n = *d = 4; }
  void GetTransportInfo(ITransportInfo*) override {}
  bool RequestEditorResize(int w, int h, int) override { return true; }
  bool SendEvent(IPlugEvent*) override { return false; }
};

IRECTResize Box(int l, int t, int r, int b) { return IRECTResize::Scaled(l, t, r - l, b - t); }

class SolidControl : public IControl {
 public:
  SolidControl(IPlugBase* plug, IRECT r, IColor c) : IControl(plug, Box(r.L, r.T, r.R, r.B)), mColor(c) {}
  bool Draw(IGraphics* g) override { return g->FillRect(&mColor, &mRECT); }

 private:
  IColor mColor;
};

class SwitchControl : public IControl {
 public:
  SwitchControl(IPlugBase* plug, IRECT r) : IControl(plug, Box(r.L, r.T, r.R, r.B), 0) {
    SetTooltip("A switch: click to toggle");
  }
  bool Draw(IGraphics* g) override {
    IColor on(255, 0, 200, 0), off(255, 60, 60, 60);
    return g->FillRect(GetValue() > 0.5 ? &on : &off, &mRECT);
  }
  void OnMouseDown(int, int, IMouseMod* mod) override {
    ApplyUserValue(GetValue() > 0.5 ? 0.0 : 1.0);
    Say("switch " + std::to_string(GetValue() > 0.5 ? 1 : 0));
  }
  void OnFileDrop(const char* path) override { Say(std::string("drop ") + path); }
  bool OnKeyDown(int, int, int keyCode) override {
    Say("key " + std::to_string(keyCode));
    return true;
  }
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {
    Say("double");
    IControl::OnMouseDoubleClick(x, y, mod);
  }
};

class ValueControl : public IControl {
 public:
  ValueControl(IPlugBase* plug, IRECT r) : IControl(plug, Box(r.L, r.T, r.R, r.B), 1) {
    mText = IText(14, IColor(255, 255, 255, 255), "DejaVu Sans");
    DisablePrompt(false);
  }
  bool Draw(IGraphics* g) override {
    IColor bg(255, 30, 30, 90);
    g->FillRect(&bg, &mRECT);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %%", GetParam()->Value());
    return g->DrawTextInRect(&mText, text, &mRECT);
  }
  void OnMouseDown(int, int, IMouseMod*) override { PromptForValue(); }
  void ApplyUserValue(double normalized) override {
    IControl::ApplyUserValue(normalized);
    char line[64];
    std::snprintf(line, sizeof line, "value %g", GetParam()->NormalizedToValue(normalized));
    Say(line);
  }
};

class MenuControl : public IControl {
 public:
  MenuControl(IPlugBase* plug, IRECT r, IGraphics* g) : IControl(plug, Box(r.L, r.T, r.R, r.B)), mGraphics(g) {}
  bool Draw(IGraphics* g) override {
    IColor c(255, 150, 90, 0);
    return g->FillRect(&c, &mRECT);
  }
  void OnMouseDown(int, int, IMouseMod*) override {
    IPopupMenu more;
    more.AddTextItem("Gamma");
    more.AddTextItem("Delta", -1, IPopupMenuItem::kChecked);
    IPopupMenu menu;
    menu.SetNumberingMode(1);
    menu.AddTextItem("Alpha");
    menu.InsertSeparator();
    menu.AddTextItem("Beta");
    menu.AddSubmenuItem("More", &more);
    menu.AddTextItem("Off", -1, IPopupMenuItem::kDisabled);
    IPopupMenu* chosen = mGraphics->ShowPopupMenu(&menu, &mRECT);
    if (!chosen) {
      Say("menu none");
    } else {
      Say(std::string("menu ") + chosen->ItemAt(chosen->GetChosenItemIdx())->GetText());
    }
  }

 private:
  IGraphics* mGraphics;
};

// Takes free text (no parameter, no filter) after a click and reports it.
class NameControl : public IControl {
 public:
  NameControl(IPlugBase* plug, IRECT r, IGraphics* g) : IControl(plug, Box(r.L, r.T, r.R, r.B)), mGraphics(g) {
    mText = IText(14, IColor(255, 255, 255, 255), "DejaVu Sans");
    SetTextEntryLength(32);
  }
  bool Draw(IGraphics* g) override {
    IColor c(255, 0, 90, 120);
    return g->FillRect(&c, &mRECT);
  }
  void OnMouseDown(int, int, IMouseMod*) override { mGraphics->ShowTextEntry(this, &mText, &mRECT, "", nullptr); }
  void OnTextEntered(const char* text) override { Say(std::string("text ") + text); }

 private:
  IGraphics* mGraphics;
};

class ScaleControl : public IControl {
 public:
  ScaleControl(IPlugBase* plug, IRECT r, IGraphics* g) : IControl(plug, Box(r.L, r.T, r.R, r.B)), mGraphics(g) {}
  bool Draw(IGraphics* g) override {
    IColor c(255, 120, 0, 160);
    return g->FillRect(&c, &mRECT);
  }
  void OnMouseDown(int, int, IMouseMod*) override {
    mScale = mScale == 1.0 ? 1.5 : 1.0;
    const int w = static_cast<int>(std::lround(kWidth * mScale)), h = static_cast<int>(std::lround(kHeight * mScale));
    mGraphics->Resize(w, h, true);
    Say("scale " + std::to_string(w) + " " + std::to_string(h));
  }

 private:
  IGraphics* mGraphics;
  double mScale = 1.0;
};

}  // namespace

// fontconfig loses a few hundred bytes once per process while parsing its configuration; a
// sanitizer build of this program (which the Xvfb tests run) must still end with a clean report
// for everything of ours. Builds without the leak checker never call this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// libX11 releases a display's lock once more than it took it when a lost connection's exit handler
// returns (a connection killed or its server gone): ThreadSanitizer reports that as an unlock of an
// unlocked mutex inside libX11. Naming only libX11's own library keeps every report of ours.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }

int main(int argc, char** argv) {
  unsigned long parent = 0;
  int fps = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--parent") == 0) parent = std::strtoul(argv[i + 1], nullptr, 0);
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atoi(argv[i + 1]);
  }
  DemoPlug plug;
  auto* g = new IGraphicsMac(&plug, kWidth, kHeight, fps);
  plug.AttachEditor(g);
  IColor gray(255, 70, 70, 70);
  g->AddBackgroundPanel(&gray);
  g->AddControl(std::make_unique<SolidControl>(&plug, IRECT(0, 0, 8, 8), IColor(255, 255, 0, 0)));
  g->AddControl(std::make_unique<SolidControl>(&plug, IRECT(kWidth - 8, kHeight - 8, kWidth, kHeight), IColor(255, 0, 0, 255)));
  g->AddControl(std::make_unique<SwitchControl>(&plug, IRECT(20, 20, 80, 60)));
  g->AddControl(std::make_unique<ValueControl>(&plug, IRECT(100, 20, 200, 60)));
  g->AddControl(std::make_unique<MenuControl>(&plug, IRECT(220, 20, 320, 60), g));
  g->AddControl(std::make_unique<ScaleControl>(&plug, IRECT(340, 20, 420, 60), g));
  g->AddControl(std::make_unique<NameControl>(&plug, IRECT(620, 20, 720, 60), g));
  // The generic controls: a three-frame image (one colour per value) under the menu, and a value
  // button in the same style as the value control.
  LICE_MemBitmap frames(60, 120);
  const RasterPixel frameColours[3] = {RasterMakePixel(255, 200, 200, 0), RasterMakePixel(255, 0, 160, 160),
                                       RasterMakePixel(255, 160, 0, 160)};
  for (int f = 0; f < 3; ++f) RasterFillRect(&frames, 0, f * 40, 60, 40, frameColours[f], 1.0f, kRasterModeCopy);
  IBitmap modeImage;
  modeImage.width = 60;
  modeImage.height = 120;
  modeImage.pixels = &frames;
  modeImage.frameCount = 3;
  g->AddControl(std::make_unique<IMyPopupMenu>(&plug, 440, 20, 2, &modeImage));
  IText buttonStyle(14, IColor(255, 255, 255, 255), "DejaVu Sans");
  g->AddControl(std::make_unique<IParameterButtonExt>(&plug, IRECT(520, 20, 600, 60), 1, &buttonStyle, 0, 1.0));
  g->EnableTooltips(true);
  g->HandleFileDrop(true);

  DesktopViewParent where;
  where.frontEnd = DesktopViewParent::FrontEnd::kX11;
  where.x11Parent = parent;
  where.title = "VORNMono editor window";
  if (!g->OpenView(&where, 0, 0)) {
    std::fprintf(stderr, "editor_window: cannot open a window (is DISPLAY set?)\n");
    return 1;
  }
  char line[96];
  std::snprintf(line, sizeof line, "window 0x%lx %d %d", g->GetX11View()->Window(), g->Width(), g->Height());
  Say(line);
  while (g->PumpViewEvents(100)) {
  }
  g->CloseView();
  Say("closed");
  return 0;
}
