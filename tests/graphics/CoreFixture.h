#pragma once
// Shared fixtures of the editor-core tests: a plug-in that logs the host's edit gestures into the
// same event log as the controls, a control that records what the core calls on it and fills its
// rectangle when drawn, and an editor of a few controls over a scripted headless graphics core.

#include <memory>
#include <string>
#include <vector>

#include "fakes/ScriptedGraphics.h"
#include "fakes/TestPlug.h"
#include "framework/IParam.h"
#include "graphics/IControl.h"

using EventLog = std::vector<std::string>;

class LoggingPlug : public TestPlug {
 public:
  explicit LoggingPlug(int nParams = 4) : TestPlug(nParams) {}
  EventLog* log = nullptr;
  int setFromGUICalls = 0;

  void BeginHostParamEdit(int paramIdx) override {
    TestPlug::BeginHostParamEdit(paramIdx);
    if (log) log->push_back("begin " + std::to_string(paramIdx));
  }
  void EndHostParamEdit(int paramIdx) override {
    TestPlug::EndHostParamEdit(paramIdx);
    if (log) log->push_back("end " + std::to_string(paramIdx));
  }
  void SetParameterFromGUI(int paramIdx, double normalized) override {
    ++setFromGUICalls;
    TestPlug::SetParameterFromGUI(paramIdx, normalized);
  }
  int Count(Call call) const {
    int n = 0;
    for (const Record& r : records) n += r.call == call ? 1 : 0;
    return n;
  }
};

class RecordingControl : public IControl {
 public:
  RecordingControl(IPlugBase* plug, const IRECT& r, int paramIdx = -1, EventLog* log = nullptr, std::string name = "c",
                   IColor color = ColorRed)
      : IControl(plug, IRECTResize::Scaled(r.L, r.T, r.W(), r.H()), paramIdx),
        log_(log),
        name_(std::move(name)),
        color_(color) {}

  int draws = 0, idles = 0, drags = 0;
  int lastDX = 0, lastDY = 0;
  bool keyResult = true;
  std::string dropped;

  bool Draw(IGraphics* g) override {
    ++draws;
    Note("draw");
    g->FillRect(&color_, &mRECT, &mBlend);
    return true;
  }
  void OnIdle() override { ++idles; }
  void OnMouseDown(int x, int y, IMouseMod* mod) override {
    Note("down");
    IControl::OnMouseDown(x, y, mod);
  }
  void OnMouseUp(int x, int y, IMouseMod* mod) override { Note("up"); }
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override {
    ++drags;
    lastDX = dX;
    lastDY = dY;
    Note("drag");
  }
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {
    Note("double");
    IControl::OnMouseDoubleClick(x, y, mod);
  }
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override {
    Note("wheel " + std::to_string(delta) + (mod && mod->W ? " W" : ""));
  }
  void OnMouseOver(int x, int y, IMouseMod* mod) override { Note("over"); }
  void OnMouseOut() override { Note("out"); }
  bool OnKeyDown(int x, int y, int keyCode) override {
    Note("key " + std::to_string(keyCode));
    return keyResult;
  }
  void OnFileDrop(const char* path) override {
    dropped = path;
    Note("drop");
  }

 private:
  void Note(const std::string& what) {
    if (log_) log_->push_back(name_ + " " + what);
  }
  EventLog* log_;
  std::string name_;
  IColor color_;
};

// A plug-in with four parameters over a scripted editor of 200 x 100. Parameters: 0 a double
// 0..100 with shape 2, 1 an enum of four texts, 2 a double -24..24 with negated display, 3 a
// bool with the texts "off" and "on".
struct EditorFixture {
  LoggingPlug plug;
  ScriptedGraphics* g = nullptr;
  EventLog log;

  explicit EditorFixture(int width = 200, int height = 100) {
    plug.log = &log;
    plug.GetParam(0)->ConfigureDouble("Freq", 25.0, 0.0, 100.0, 0.1, "Hz", "", 2.0);
    plug.GetParam(1)->ConfigureEnum("Mode", 0, 4);
    plug.GetParam(1)->AddValueText(0, "Peak");
    plug.GetParam(1)->AddValueText(1, "Shelf");
    plug.GetParam(1)->AddValueText(2, "Notch");
    plug.GetParam(1)->AddValueText(3, "Cut");
    plug.GetParam(2)->ConfigureDouble("Gain", 0.0, -24.0, 24.0, 0.01, "dB");
    plug.GetParam(2)->SetNegateDisplay(true);
    plug.GetParam(3)->SetKind(kTypeBool);
    plug.GetParam(3)->ConfigureEnum("Solo", 0, 2);
    plug.GetParam(3)->AddValueText(0, "off");
    plug.GetParam(3)->AddValueText(1, "on");
    g = new ScriptedGraphics(&plug, width, height, 60);
    plug.AttachEditor(g);
  }

  RecordingControl* Add(const IRECT& r, int paramIdx = -1, const std::string& name = "c", IColor color = ColorRed) {
    auto* c = new RecordingControl(&plug, r, paramIdx, &log, name, color);
    g->AddControl(std::unique_ptr<IControl>(c));
    return c;
  }
  // Draws once and forgets what the first frame drew.
  void Settle() {
    IRECT whole(0, 0, g->Width(), g->Height());
    g->Draw(&whole);
    g->Draw(&whole);
    IRECT area;
    g->IsDirty(&area);
    log.clear();
    plug.records.clear();
    g->blits.clear();
  }
  RasterPixel PixelAt(int x, int y) const { return g->GetDrawBitmap()->Row(y)[x]; }
};
