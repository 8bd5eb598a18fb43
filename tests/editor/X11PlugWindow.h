#pragma once
// A plug-in on the editor it makes by default, shown in a real X11 window, for the window tests: its
// per-user folder is a fresh XDG_DATA_HOME (restored afterwards) and its dialogs are answered by a
// script. The tests skip themselves where no X display is set.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "X11Input.h"
#include "X11Readback.h"
#include "graphics/mac/IGraphicsMac.h"
#include "platform/desktop/ScriptedServices.h"
#include "platform/desktop/x11/X11View.h"
#include "plugin/EditorFactory.h"
#include "plugin/VORNMono.h"
#include "tests/support/TempDir.h"

class X11PlugWindow {
 public:
  explicit X11PlugWindow(const char* dataHomeName) : dataHome_(dataHomeName) {
    const char* old = std::getenv("XDG_DATA_HOME");
    hadDataHome_ = old != nullptr;
    if (old) oldDataHome_ = old;
    setenv("XDG_DATA_HOME", dataHome_.Path().c_str(), 1);
    StaticInit_PluginUnit();
    SetPluginEditorMaker(nullptr);
    plug.reset(CreateVORNMonoInstance());
    mac = dynamic_cast<IGraphicsMac*>(plug->GetGraphics());
    if (mac) mac->SetPlatformServices(services);
  }
  ~X11PlugWindow() {
    if (mac && view) mac->CloseView();
    plug.reset();
    if (hadDataHome_)
      setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // Opens the window and runs it until it shows the editor's frame; false when it could not.
  bool Open() {
    DesktopViewParent parent;
    parent.frontEnd = DesktopViewParent::FrontEnd::kX11;
    if (!mac || !mac->OpenView(&parent)) return false;
    view = mac->GetX11View();
    if (!view) return false;
    const LICE_IBitmap& frame = *mac->GetDrawBitmap();
    // Only what lies on the screen can be read back: an editor larger than a small screen sticks
    // out past its right and bottom edges (a top-level window without a window manager sits at the
    // screen's top-left corner).
    int screenW = 0, screenH = 0;
    if (!ScreenSize(&screenW, &screenH)) return false;
    const int w = std::min(frame.Width(), screenW), h = std::min(frame.Height(), screenH);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    while (CountWindowDifferences(view->Window(), frame.Pixels(), frame.RowSpan(), w, h) != 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      mac->PumpViewEvents(10);
    }
    return true;
  }
  unsigned long Window() const { return view ? view->Window() : 0; }

  // A person at the screen: `act` runs on its own thread (with its own display connections) while
  // this thread runs the window's events, and the menus' own loops once one is open, until `act`
  // has finished and `done` holds, or `seconds` pass. Every wait of `act` gives up by then
  // (StepDeadline), so it has finished soon after. Returns `done`.
  //
  // Nobody acts once `act` has finished, so nothing may be left waiting for input: a menu still
  // open (a step that failed, or a click that the editor takes only in the last events run here)
  // would hold this thread in its own loop for ever, a message box likewise. From the moment this
  // thread stops waiting for `done` (or the time is up, this thread being held in such a loop) until
  // it has run the last events, the person's thread closes every menu and every other top-level
  // window that shows. A step that failed also ends a value field it left open.
  bool Act(const std::function<void()>& act, const std::function<bool()>& done, int seconds = kStepSeconds) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> finished{false}, closing{false}, stop{false};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const unsigned long window = Window();
    std::thread person([&] {
      {
        StepDeadline deadline(end);
        act();
      }
      // The helpers' connections are closed, which waits until the server has carried out their
      // input: the events it made are on their way to the window.
      finished = true;
      while (!closing && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!stop) {
        CloseMenus();
        CloseOtherTopWindows(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    while (!finished || (Clock::now() < end && !done())) mac->PumpViewEvents(10);
    closing = true;
    for (int i = 0; i < 10; ++i) mac->PumpViewEvents(10);  // whatever the last events started
    const bool ok = done();
    if (!ok && view && view->TextFieldOpen()) mac->EndUserInput();
    stop = true;
    person.join();
    return ok;
  }

  // A step's time, and the window's for its first frame: far beyond what they take on a busy
  // machine (the slowest step, a menu's choice, about 13 s beside 48 spinning processes, a load of
  // 50 on 8 cores, in the sanitizer build).
  static constexpr int kStepSeconds = 60;

  std::unique_ptr<VORNMono> plug;
  IGraphicsMac* mac = nullptr;
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  X11View* view = nullptr;

 private:
  vorn::test::TempDir dataHome_;
  bool hadDataHome_ = false;
  std::string oldDataHome_;
};
