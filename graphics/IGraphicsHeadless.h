#pragma once
// An IGraphics without a screen: it keeps an "open view" flag, reports folders it was given, and
// reads images as PNG files below a resource folder; every other platform operation keeps the
// core's default (dialogs and menus answer "nothing chosen"). It stands in for a platform view
// wherever no window is wanted, and tests drive it directly: events through the On... handlers,
// the view's timer through RunTimerTick, and the frame is read from the draw bitmap.

#include <string>

#include "graphics/IGraphics.h"

class IGraphicsHeadless : public IGraphics {
 public:
  // resourceRoot: the folder that image names ("resources/img/x.png") are relative to.
  IGraphicsHeadless(IPlugBase* plug, int width, int height, int fps, std::string resourceRoot = std::string());
  // Stops the worker first: the plug-in's tick may call this object's operations.
  ~IGraphicsHeadless() override;

  // What a platform view's timer does on the main thread: the editor tick and a draw of the
  // dirty area; then, as the main loop would once the timer callback has returned, a resize the
  // tick deferred. Returns whether anything was drawn.
  bool RunTimerTick();
  bool InViewTimerCallback() const { return mInViewTimer; }

  // The folders the path operations report (empty: not reported).
  void SetFolders(const std::string& hostExecutable, const std::string& pluginFolder, const std::string& desktop,
                  const std::string& appSupport);

  void GetHostExecutablePath(std::string* out) override { Report(mHostExecutable, out); }
  void GetPluginFolderPath(std::string* out) override { Report(mPluginFolder, out); }
  void GetDesktopPath(std::string* out) override { Report(mDesktop, out); }
  void GetAppSupportPath(std::string* out) override { Report(mAppSupport, out); }
  // Closes an open view, opens a new one and marks every control dirty for its first frame.
  void* OpenCocoaView(void* parentView) override;
  void CloseView() override { mViewOpen = false; }
  void* GetView() override { return mViewOpen ? this : nullptr; }
  LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) override;
  // The name below the resource folder; empty for an empty name.
  std::string PlatformImagePath(int resourceId, const char* name) override;

 private:
  static void Report(const std::string& folder, std::string* out) {
    if (out && !folder.empty()) *out = folder;
  }

  std::string mResourceRoot;
  std::string mHostExecutable, mPluginFolder, mDesktop, mAppSupport;
  bool mViewOpen = false;
  bool mInViewTimer = false;
};
