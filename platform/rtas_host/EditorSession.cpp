#include "platform/rtas_host/EditorSession.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop/x11/X11Connection.h"
#include "platform/rtas_host/CloseWatcher.h"
#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/MemoryEditor.h"
#include "platform/rtas_host/OutputFile.h"
#include "platform/rtas_host/RenderJob.h"
#include "platform/rtas_host/StartupPreset.h"

namespace {

// The host's own connection lost (the X server gone, the connection killed with xkill): Xlib's
// default handlers would end the process; the session ends instead, and the state is still saved.
// The process's I/O error handler is the host's while the session runs; a plug-in that installs
// its own for its connections passes the host's connection on to it.
int ContinueAfterIOError(Display*) { return 0; }
void MarkDisplayLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// Why the session ended.
enum class EditorEnd { kClosed, kEditorLost };

// The window the host gives the plug-in's editor: a top-level window of the editor's size.
class HostEditorWindow {
 public:
  HostEditorWindow(Display* d, const bool* displayLost) : mDisplay(d), mDisplayLost(displayLost) {}
  ~HostEditorWindow() {
    if (mWindow && !*mDisplayLost) XDestroyWindow(mDisplay, mWindow);
  }
  void Create(int width, int height) {
    mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(mDisplay, mWindow, "VORNMono");
    mDelete = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(mDisplay, mWindow, &mDelete, 1);
    // Presses and keys arrive here when the editor passes on what it does not use; the editor's
    // window going away is seen as its destruction inside this one.
    XSelectInput(mDisplay, mWindow, StructureNotifyMask | SubstructureNotifyMask | ButtonPressMask | KeyPressMask);
    XMapWindow(mDisplay, mWindow);
    // Until it is on screen, or the display is lost meanwhile: Xlib's wait for the next event does
    // not come back from a lost connection, so it is asked for only once one has come.
    while (!*mDisplayLost) {
      if (XPending(mDisplay) == 0) {
        pollfd connection{ConnectionNumber(mDisplay), POLLIN, 0};
        ::poll(&connection, 1, 100);
        continue;
      }
      XEvent e;
      XNextEvent(mDisplay, &e);
      if (e.type == MapNotify) break;
    }
  }
  void Resize(int width, int height) {
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(mDisplay, False);
  }
  // Handles the window's own events; false once the user closed it or the editor's window is
  // lost (*end says which). An automation click (Control with the right button, or Control and
  // Super with the left) goes to onAutomationClick with its place in the window.
  bool Events(const std::function<void(int x, int y)>& onAutomationClick, EditorEnd* end) {
    *end = EditorEnd::kClosed;
    for (bool synced = false;; synced = true) {
      while (XPending(mDisplay)) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == mDelete) return false;
        if (e.type == DestroyNotify && e.xdestroywindow.window == mWindow) {
          mWindow = 0;  // destroyed from outside: not destroyed again
          return false;
        }
        if (e.type == CreateNotify && e.xcreatewindow.parent == mWindow) ++mEditorWindows;
        if (e.type == DestroyNotify && e.xdestroywindow.event == mWindow) --mEditorWindows;
        if (e.type == ButtonPress && (e.xbutton.state & ControlMask) &&
            (e.xbutton.button == Button3 || (e.xbutton.button == Button1 && (e.xbutton.state & Mod4Mask)))) {
          onAutomationClick(e.xbutton.x, e.xbutton.y);
        }
      }
      if (*mDisplayLost) {
        *end = EditorEnd::kEditorLost;
        return false;
      }
      // The editor's window gone without the host closing the editor (its connection killed); a
      // rebuild replaces it at once. Destroyed with this window, it is followed by this window's
      // own news, which a round trip brings in first.
      if (mEditorWindows > 0) return true;
      if (synced) {
        *end = EditorEnd::kEditorLost;
        return false;
      }
      XSync(mDisplay, False);
    }
  }
  unsigned long Id() const { return mWindow; }
  Atom DeleteAtom() const { return mDelete; }

 private:
  Display* mDisplay;
  const bool* mDisplayLost;
  Window mWindow = 0;
  int mEditorWindows = 0;  // the editor's windows inside this one
  Atom mDelete = 0;
};

// The editor's instance is set up as render sets up its instances, for a file at 44.1 kHz without a
// side chain at render's block size, and processes one block of silence, as a host runs its
// inserts: the plug-in reports its latency only once it has processed, and the About box shows it
// with the rate and the block size. (The host's version and largest block are set before the
// instance is made: the plug-in takes them when it is attached.)
void PrepareAsRenderDoes(HostInstance& instance) {
  instance.SetSideChain(false);
  std::vector<float> silence(static_cast<size_t>(instance.BlockSize()), 0.0f), out(silence.size());
  float* in[1] = {silence.data()};
  float* outs[1] = {out.data()};
  instance.Render(in, nullptr, outs, static_cast<int>(silence.size()));
}

// Saves the instance's state into an opened output (not yet in place).
bool SaveState(HostInstance& instance, OutputFile* out, std::string* error) {
  std::vector<unsigned char> chunk;
  int32_t code = 0;
  if (!instance.SaveChunk(&chunk, &code)) {
    *error = "the plug-in could not save its state (code " + std::to_string(code) + ")";
    return false;
  }
  return WriteStateFile(out, chunk, error);
}

// The picture: the editor in a window kept in memory, drawn for a moment of the host's clock, then
// its frame. No display is needed, and the picture has the editor's size at any GUI scale.
int DrawPicture(HostInstance& instance, const EditorOptions& options, std::string* error) {
  OutputFile picture, state;
  if (!picture.Open(options.png, "picture", error)) return 1;
  if (!options.saveState.empty() && !state.Open(options.saveState, "state file", error)) return 1;
  MemoryEditor editor(instance);
  if (!editor.Open()) {
    *error = "the plug-in has no editor";
    return 1;
  }
  editor.Run(500);
  if (!editor.WritePng(&picture, error)) return 1;
  editor.Close();
  if (!options.saveState.empty() && !SaveState(instance, &state, error)) return 1;
  return PlaceTogether({&picture, &state}, error) ? 0 : 1;
}

// The editor in the host's window on `display` until a person closes it or the window is lost (*end
// says which); false where the plug-in has no editor. The automation gesture is answered on
// `answers`.
bool RunEditorWindow(HostInstance& instance, Display* display, bool* displayLost, std::FILE* answers,
                     EditorEnd* end) {
  Rect16 bounds;
  instance.Process()->GetEditorBounds(&bounds);
  HostEditorWindow window(display, displayLost);
  if (bounds.right > 0 && bounds.bottom > 0) window.Create(bounds.right, bounds.bottom);
  // The display lost while the window was being made: a window lost at once.
  if (*displayLost) {
    *end = EditorEnd::kEditorLost;
    return true;
  }
  HostWindow hostWindow;
  hostWindow.x11Window = window.Id();
  if (bounds.right <= 0 || bounds.bottom <= 0 || !instance.OpenEditor(&hostWindow)) return false;
  // A person closes the window.
  *end = EditorEnd::kClosed;
  CloseWatcher watcher(display, displayLost, window.Id(), window.DeleteAtom());
  std::unique_lock<std::mutex> displayLock(watcher.Lock());
  for (bool running = true; running;) {
    displayLock.unlock();
    watcher.InPlugIn(true);
    const int rebuilt = instance.Idle();
    watcher.InPlugIn(false);
    displayLock.lock();
    if (watcher.Closed()) break;  // closed while the plug-in held this thread
    if (rebuilt > 0) window.Resize(instance.EditorBounds().right, instance.EditorBounds().bottom);
    running = window.Events([&](int x, int y) {
      // The host's automation gesture: which control, and may it be automated.
      const HostInstance::AutomationTarget target =
          instance.AutomationClick(Point16{static_cast<int16_t>(y), static_cast<int16_t>(x)});
      if (target.control > 0) {
        // Written as the connection's writes are (no ProgramOutputWrite): to a pipe whose reader has
        // gone it fails, as to a closed standard output, instead of ending the session by SIGPIPE;
        // the session goes on, and its end says that standard output could not be written.
        std::fprintf(answers, "automation click: control %d \"%s\"%s\n", target.control, target.name.c_str(),
                     target.automatable ? "" : " (not automatable)");
        std::fflush(answers);
      }
    }, end);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  displayLock.unlock();
  instance.CloseEditor();
  return true;
}

}  // namespace

int RunEditor(PlugInBundle& bundle, const EditorOptions& options, std::string* error) {
  CEffectTypeRTAS* type = bundle.Group() ? bundle.Group()->EffectTypeAt(0) : nullptr;
  if (!type) {
    *error = "the plug-in registers no effect type";
    return 1;
  }
  // The picture and the state must not land on the plug-in, on the start-up preset the instance
  // starts from (a state is no preset: the next instance would start from the factory values), on
  // each other, or (the picture) on a state read; saving the state over the state it was loaded from
  // is an edit, and allowed.
  std::vector<NamedPath> statesRead;
  for (const SettingStep& s : options.settings.steps)
    if (s.kind == SettingStep::Kind::kState) statesRead.push_back({s.text, "a state file read"});
  const std::string startupPreset = StartupPresetPath(bundle.Group()->GetProductName());
  const std::vector<NamedPath> outputs = {{options.saveState, "state file"}, {options.png, "picture"}};
  if (!OutputsReachFiles(outputs, error) ||
      !OutputsApart(outputs,
                    {{bundle.File(), "the plug-in being loaded"}, {startupPreset, "the start-up preset"}},
                    error) ||
      !OutputsApart({{options.png, "picture"}}, statesRead, error) ||
      !OutputsOffStandardError(outputs, error))
    return 1;
  HostServices::Get().Configure(kUserSessionVersionWord, 1, RenderOptions().blockSize);
  int typed = kJobFailed;
  if (!CheckWhatWasTyped(type, options.settings, &typed, error)) return typed;
  if (!options.png.empty()) {
    HostInstance instance(type, HostInstance::Setup());
    if (!instance.Valid()) {
      *error = "the plug-in could not make an instance";
      return 1;
    }
    int status = kJobFailed;
    if (!ApplySettings(instance, options.settings, nullptr, &status, error)) return status;
    PrepareAsRenderDoes(instance);
    return DrawPicture(instance, options, error);
  }
  OutputFile state;
  if (!options.saveState.empty() && !state.Open(options.saveState, "state file", error)) return 1;
  // A state written to standard output has it to itself: the answers to automation clicks go with
  // the messages then.
  std::FILE* const answers = OutputFile::NamesStandardOutput(options.saveState) ||
                                     SameFile(options.saveState, "/proc/self/fd/1")
                                 ? stderr
                                 : stdout;
  const XIOErrorHandler previousIOErrorHandler = XSetIOErrorHandler(ContinueAfterIOError);
  // Opened as the plug-in opens its own connections: a display that goes while the connection is
  // being opened fails the open, rather than ending the program inside Xlib.
  bool displayLost = false;
  Display* display = OpenX11DisplayForItsOwner(nullptr, &displayLost);
  if (!display && !displayLost) {
    XSetIOErrorHandler(previousIOErrorHandler);
    *error = "no X display: set DISPLAY, or run under xvfb-run (a picture with --png needs none)";
    return 1;
  }
  // Until the display is closed: that reads the last answers, the error among them; and writes
  // to it, which must not end the program should its server have gone meanwhile.
  std::unique_ptr<WritesToLostConnectionsLetGo> writesToLostConnections;
  std::unique_ptr<SendsToGoneWindowsIgnored> sendsToGoneWindows;
  if (display) {
    writesToLostConnections = std::make_unique<WritesToLostConnectionsLetGo>();
    sendsToGoneWindows = std::make_unique<SendsToGoneWindowsIgnored>(display);
    XSetIOErrorExitHandler(display, MarkDisplayLost, &displayLost);
  }
  int result = 0;
  {
    HostInstance instance(type, HostInstance::Setup());
    if (!instance.Valid()) {
      *error = "the plug-in could not make an instance";
      result = 1;
    } else if (!ApplySettings(instance, options.settings, nullptr, &result, error)) {
    } else {
      PrepareAsRenderDoes(instance);
      // A display lost while its connection was opened is a window lost at once.
      EditorEnd end = EditorEnd::kEditorLost;
      if (display && !RunEditorWindow(instance, display, &displayLost, answers, &end)) {
        *error = "the plug-in has no editor";
        result = 1;
      } else {
        // The plug-in's state does not live on the display: it is saved whole whichever way the
        // window went.
        bool saved = true;
        if (!options.saveState.empty()) {
          const ProgramOutputWrite ours;
          saved = SaveState(instance, &state, error) && state.Place(error);
        }
        if (!saved) {
          result = 1;
        } else if (end == EditorEnd::kEditorLost) {
          *error = "the editor's window was lost: its connection to the X display closed (killed, or the X server "
                   "went away)";
          if (!options.saveState.empty()) *error += "; the state was saved to " + options.saveState;
          result = 1;
        }
      }
    }
  }
  if (display) XCloseDisplay(display);
  // The earlier handler is put back unless the plug-in's still stands over ours (it passes to it).
  const XIOErrorHandler current = XSetIOErrorHandler(previousIOErrorHandler);
  if (current != ContinueAfterIOError) XSetIOErrorHandler(current);
  return result;
}
