#pragma once
// IGraphicsMac: the graphics core on a Linux desktop. It opens the editor's view (a real X11
// window, top-level or inside a host's window, or a headless view that tests drive), puts the draw
// bitmap on screen, delegates popup menus and the value field to the view logic (IGraphicsCarbon),
// handles the cursor, loads the editor's images from the plug-in bundle's resource folder, and
// reaches the desktop for message boxes, file dialogs, the colour chooser, links and folders
// through PlatformServices.
//
// Views: at most one is open; every open closes the current one first. A view closed from inside
// one of its own callbacks (the plug-in's timer work, a value the user committed) is detached at
// once and freed when control is back outside it.
//
// Threads: everything runs on the main thread, except ShowMessageDialog, which any thread may call
// (the worker thread reports analysis results): it never touches the view and blocks only its
// caller.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IGraphics.h"
#include "platform/desktop/PlatformServices.h"

class DesktopView;
class DesktopViewClient;
class HeadlessView;
class IGraphicsCarbon;
class X11View;

// Where OpenView puts the editor.
struct DesktopViewParent {
  enum class FrontEnd { kHeadless, kX11 };
  FrontEnd frontEnd = FrontEnd::kHeadless;
  unsigned long x11Parent = 0;  // X11: the host's window; 0 for a top-level window of our own
  const char* title = "VORNMono";
  const char* displayName = nullptr;  // X11: null for $DISPLAY
  // Headless: a view of the host's own making in place of the plain headless one (a window the host
  // keeps in memory). It is built for the given client, size and frame rate.
  std::function<std::unique_ptr<DesktopView>(DesktopViewClient* client, int width, int height, int fps)> makeView;
};

class IGraphicsMac : public IGraphics {
 public:
  IGraphicsMac(IPlugBase* plug, int width, int height, int fps);
  // Stops the worker (its tick may call this object), closes the view.
  ~IGraphicsMac() override;

  // The plug-in bundle's identifier: its resource folder is looked up from it (UserFolders.h).
  void SetBundleID(const char* id);
  const char* GetBundleID() const { return mBundleID.c_str(); }

  // ---- views ----
  // Opens the editor (closing any open view first): headless for a null parent. x, y: the view's
  // place inside a host window. Returns the view, or null when it could not be opened.
  void* OpenView(const DesktopViewParent* parent, int x = 0, int y = 0);
  // The host binding's open: window is a DesktopViewParent* (null: headless); parentControl unused.
  void* OpenCarbonView(void* window, void* parentControl, int x, int y) override;
  void* OpenCocoaView(void* parentView) override;
  void AttachChildWindow(void* hostWindow) override {}  // no second window to attach on Linux
  void DetachChildWindow() override {}
  void CloseView() override;
  bool IsWindowOpen() override;
  const char* GetWindowingAPIName() override;
  // No platform view object is handed out (the host binding never asks for one); the desktop view
  // is GetDesktopView's.
  void* GetView() override { return nullptr; }
  void* GetPlatformHook() override { return nullptr; }
  DesktopView* GetDesktopView() const;
  HeadlessView* GetHeadlessView() const;
  X11View* GetX11View() const;
  IGraphicsCarbon* GetCarbonView() const { return mGraphicsCarbon.get(); }
  // Runs the open view's events, timer and repaints for up to maxWaitMs; the host's idle call.
  // False when no view is open or the user asked to close the window.
  bool PumpViewEvents(int maxWaitMs);
  // The view is still open here but its window is gone: its connection to the display was lost,
  // or the window was destroyed from outside. Nothing will show it again; it is for closing.
  bool ViewLost() const;

  // ---- drawing and the view's services ----
  bool BlitToScreen(IRECT* area) override;
  bool MeasureText(IText* text, char* str, IRECT* rect) override;
  LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) override;
  // The image's PNG file in the bundle's resources; empty when the bundle or the name is unusable.
  std::string PlatformImagePath(int resourceId, const char* name) override;
  void EndUserInput() override;
  // The core's resize, then the view follows. Returns false (true when deferred to after a tick).
  bool Resize(int w, int h, bool keepControls) override;
  IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* area) override;
  void ShowTextEntry(IControl* control, IText* text, IRECT* area, const char* initialText, IParam* param) override;
  // Restarts the view's timer at fps and makes it the core's rate; the same rate does nothing.
  void SetFrameRate(int fps) override;
  // 0 the arrow, 1 the diagonal resize cursor; other shapes nothing.
  void SetCursorShape(int shape) override;
  void SetWindowAlpha(int alpha) override {}
  void HideCursor() override;
  void RestoreCursor() override;
  void RefreshTooltips() override {}  // tooltips come from the view's countdown
  bool IsCursorHidden() const { return mCursorHidden; }

  // ---- dialogs and folders ----
  int ShowMessageDialog(const char* text, const char* caption, int type) override;
  void ShowFileDialog(std::string* file, int action, std::string* folder, const char* extensions) override;
  bool ShowColorPicker(IColor* color) override;
  bool OpenLink(const char* target) override;
  void GetHostExecutablePath(std::string* out) override;
  void GetPluginFolderPath(std::string* out) override;
  void GetDesktopPath(std::string* out) override;
  void GetAppSupportPath(std::string* out) override;

  // The services this object uses; by default the process-wide ones.
  void SetPlatformServices(std::shared_ptr<PlatformServices> services);
  PlatformServices* Services() const;
  // Process-wide services for objects without their own: the desktop's tools, or, when
  // $VORN_DIALOG_ANSWERS names an answer file, scripted answers from it. Any thread.
  static void SetDefaultPlatformServices(std::shared_ptr<PlatformServices> services);
  static std::shared_ptr<PlatformServices> DefaultPlatformServices();

 protected:
  // A stop of the worker ends the message boxes it may wait in (PlatformServices' owner cancel).
  void CancelMessageDialogs() override;
  void ResumeMessageDialogs() override;

 private:
  void FreeRetiredViews();

  std::unique_ptr<IGraphicsCarbon> mGraphicsCarbon;
  std::vector<std::unique_ptr<IGraphicsCarbon>> mRetired;  // closed inside their own callbacks
  int mPumpDepth = 0;
  std::string mBundleID;
  std::shared_ptr<PlatformServices> mServices;
  bool mCursorHidden = false;
  int mCursorX = 0, mCursorY = 0;
};

// The user's folder for application data (no trailing "/"); out unchanged when there is none.
void QueryAppSupportPath(std::string* out);
// Creates the folder's last component (mode 0755; the umask is left alone). True when the path is
// a folder afterwards.
bool CreateFolderIfMissing(std::string* path);

// The button titles and the results of a message box type (MessageDialogType).
std::vector<std::string> MessageDialogButtons(int type);
int MessageDialogResult(int buttonIndex);  // 0 -> 1, 1 -> 7, 2 -> 2, none -> 0
