#include "platform/rtas_host/EditorSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The window the host gives the plug-in's editor: a top-level window of the editor's size.
class HostEditorWindow {
 public:
  explicit HostEditorWindow(Display* d) : mDisplay(d) {}
  ~HostEditorWindow() {
    if (mWindow) XDestroyWindow(mDisplay, mWindow);
  }
  void Create(int width, int height) {
    mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(mDisplay, mWindow, "VORNMono");
    mDelete = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(mDisplay, mWindow, &mDelete, 1);
    // Presses and keys arrive here when the editor passes on what it does not use.
    XSelectInput(mDisplay, mWindow, StructureNotifyMask | ButtonPressMask | KeyPressMask);
    XMapWindow(mDisplay, mWindow);
    for (XEvent e;;) {  // wait until it is on screen
      XNextEvent(mDisplay, &e);
      if (e.type == MapNotify) break;
    }
  }
  void Resize(int width, int height) {
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(mDisplay, False);
  }
  // Handles the window's own events; false once the user closed it. An automation click (Control
  // with the right button, or Control and Super with the left) goes to onAutomationClick with its
  // place in the window.
  bool Events(const std::function<void(int x, int y)>& onAutomationClick) {
    while (XPending(mDisplay)) {
      XEvent e;
      XNextEvent(mDisplay, &e);
      if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == mDelete) return false;
      if (e.type == DestroyNotify && e.xdestroywindow.window == mWindow) {
        mWindow = 0;  // destroyed from outside: not destroyed again
        return false;
      }
      if (e.type == ButtonPress && (e.xbutton.state & ControlMask) &&
          (e.xbutton.button == Button3 || (e.xbutton.button == Button1 && (e.xbutton.state & Mod4Mask)))) {
        onAutomationClick(e.xbutton.x, e.xbutton.y);
      }
    }
    return true;
  }
  bool SavePng(const std::string& path, int width, int height, std::string* error) {
    XSync(mDisplay, False);
    XImage* image = XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
      *error = "cannot read the editor window";
      return false;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        unsigned char* o =
            &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        o[0] = static_cast<unsigned char>(p >> 16);
        o[1] = static_cast<unsigned char>(p >> 8);
        o[2] = static_cast<unsigned char>(p);
      }
    XDestroyImage(image);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    const std::string temp = path + ".part";
    if (!png_image_write_to_file(&png, temp.c_str(), 0, rgb.data(), 0, nullptr) ||
        std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      *error = "cannot write \"" + path + "\"";
      return false;
    }
    return true;
  }
  unsigned long Id() const { return mWindow; }

 private:
  Display* mDisplay;
  Window mWindow = 0;
  Atom mDelete = 0;
};

}  // namespace

int RunEditor(PlugInBundle& bundle, const EditorOptions& options, std::string* error) {
  CEffectTypeRTAS* type = bundle.Group() ? bundle.Group()->EffectTypeAt(0) : nullptr;
  if (!type) {
    *error = "the plug-in registers no effect type";
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    *error = "no X display: set DISPLAY, or run under xvfb-run";
    return 1;
  }
  int result = 0;
  {
    HostInstance instance(type, HostInstance::Setup());
    if (!instance.Valid()) {
      *error = "the plug-in could not make an instance";
      result = 1;
    } else if (!ApplySettings(instance, options.settings, error)) {
      result = 1;
    } else {
      Rect16 bounds;
      instance.Process()->GetEditorBounds(&bounds);
      HostEditorWindow window(display);
      if (bounds.right > 0 && bounds.bottom > 0) window.Create(bounds.right, bounds.bottom);
      HostWindow hostWindow;
      hostWindow.x11Window = window.Id();
      if (bounds.right <= 0 || bounds.bottom <= 0 || !instance.OpenEditor(&hostWindow)) {
        *error = "the plug-in has no editor";
        result = 1;
      } else {
        // A person closes the window; a picture is taken after a second of idle passes.
        const auto start = std::chrono::steady_clock::now();
        for (bool running = true; running;) {
          if (instance.Idle() > 0)
            window.Resize(instance.EditorBounds().right, instance.EditorBounds().bottom);
          running = window.Events([&](int x, int y) {
            // The host's automation gesture: which control, and may it be automated.
            const HostInstance::AutomationTarget target =
                instance.AutomationClick(Point16{static_cast<int16_t>(y), static_cast<int16_t>(x)});
            if (target.control > 0) {
              std::printf("automation click: control %d \"%s\"%s\n", target.control, target.name.c_str(),
                          target.automatable ? "" : " (not automatable)");
              std::fflush(stdout);
            }
          });
          if (!options.png.empty() && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
            if (!window.SavePng(options.png, instance.EditorBounds().right, instance.EditorBounds().bottom,
                                error))
              result = 1;
            running = false;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        instance.CloseEditor();
        if (result == 0 && !options.saveState.empty()) {
          std::vector<unsigned char> chunk;
          int32_t code = 0;
          if (!instance.SaveChunk(&chunk, &code)) {
            *error = "the plug-in could not save its state (code " + std::to_string(code) + ")";
            result = 1;
          } else if (!WriteStateFile(options.saveState, chunk, error)) {
            result = 1;
          }
        }
      }
    }
  }
  XCloseDisplay(display);
  return result;
}
