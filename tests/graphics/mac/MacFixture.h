/*
 * Builds an IGraphicsMac editor over a TimerPlug with scripted desktop services, ready for tests
 * to open a headless view and add controls. TimerPlug counts editor timer ticks and passes timer,
 * worker and resize callbacks on to optional hooks. FlagControl writes each mouse event and each
 * entered text to the same EventLog the plug-in writes to. The fixture configures the parameters
 * before creating the editor, then hands it the services and attaches it to the plug-in.
 */
#pragma once
// The editor core on the Linux platform class with a headless view and scripted desktop services:
// a plug-in with the four parameters of the core tests, a background, and controls that log what
// reaches them together with the mouse flags.

#include <functional>
#include <memory>
#include <string>

#include "graphics/CoreFixture.h"
#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/ScriptedServices.h"
#include "platform/desktop/headless/HeadlessView.h"

class TimerPlug : public LoggingPlug {
 public:
  std::function<void()> onTimer;
  std::function<void()> onWorkerTick;
  void HandleWorkerTick() override {
    if (onWorkerTick) onWorkerTick();
  }
  std::function<void(int, int)> onResize;
  int timerTicks = 0;
  // Keeps the base class's logging of the request, then lets a test react to the new size. The
  // request is always reported as accepted.
  bool RequestEditorResize(int width, int height, int mode) override {
    LoggingPlug::RequestEditorResize(width, height, mode);
    if (onResize) onResize(width, height);
    return true;
  }
  void HandleEditorTimer() override {
    ++timerTicks;
    if (onTimer) onTimer();
  }
};

// Logs events with their flags ("down LRSCA" with '-' for a clear flag) and committed text.
class FlagControl : public RecordingControl {
 public:
  // Keeps its own copies of the log and name, so every entry can be prefixed with the control's
  // name.
  FlagControl(IPlugBase* plug, const IRECT& r, int paramIdx, EventLog* log, const std::string& name)
      : RecordingControl(plug, r, paramIdx, log, name), log_(log), name_(name) {}
  // Called after the text has been logged, so a hook sees the log entry already in place.
  std::function<void(const char*)> onText;
  void OnMouseDown(int x, int y, IMouseMod* mod) override { Note("down", mod); }
  void OnMouseUp(int x, int y, IMouseMod* mod) override { Note("up", mod); }
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override { Note("double", mod); }
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override { Note("drag", mod); }
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override {
    Note("wheel " + std::to_string(delta), mod);
  }
  void OnTextEntered(const char* text) override {
    log_->push_back(name_ + " text " + text);
    if (onText) onText(text);
  }

 private:
  // Turns the five flags into a fixed-position mask, so a left press with Shift on a control named
  // c logs as "c down L-S--".
  void Note(const std::string& what, IMouseMod* m) {
    std::string flags = "-----";
    if (m->L) flags[0] = 'L';
    if (m->R) flags[1] = 'R';
    if (m->S) flags[2] = 'S';
    if (m->C) flags[3] = 'C';
    if (m->A) flags[4] = 'A';
    log_->push_back(name_ + " " + what + " " + flags);
  }
  EventLog* log_;
  std::string name_;
};

struct MacFixture {
  TimerPlug plug;
  IGraphicsMac* g = nullptr;
  // Held as a shared pointer, so the test can keep scripting the services after the editor
  // receives them.
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  EventLog log;

  // Parameter 3 is made a bool kind before it is given its two-state enum.
  explicit MacFixture(int width = 200, int height = 100) {
    plug.log = &log;
    plug.GetParam(0)->ConfigureDouble("Freq", 25.0, 0.0, 100.0, 0.1, "Hz");
    plug.GetParam(1)->ConfigureEnum("Mode", 0, 4);
    plug.GetParam(2)->ConfigureDouble("Gain", 0.0, -24.0, 24.0, 0.01, "dB");
    plug.GetParam(3)->SetKind(kTypeBool);
    plug.GetParam(3)->ConfigureEnum("Solo", 0, 2);
    g = new IGraphicsMac(&plug, width, height, 60);
    g->SetPlatformServices(services);
    plug.AttachEditor(g);
    IColor gray(255, 40, 40, 40);
    g->AddBackgroundPanel(&gray);
  }

  // Opens the view without a parent window and returns the headless view that stands in for it.
  HeadlessView* Open() {
    g->OpenView(nullptr);
    return g->GetHeadlessView();
  }
  // The editor takes ownership of the control, and the returned raw pointer lets the test inspect
  // it afterwards.
  FlagControl* Add(const IRECT& r, int paramIdx = -1, const std::string& name = "c") {
    auto owned = std::make_unique<FlagControl>(&plug, r, paramIdx, &log, name);
    FlagControl* c = owned.get();
    g->AddControl(std::move(owned));
    return c;
  }
};
