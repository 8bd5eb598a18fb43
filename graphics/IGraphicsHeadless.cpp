/*
 * Implements the screenless view. The constructor stores the resource folder. OpenCocoaView and
 * CloseView toggle the flag that GetView reports. RunTimerTick plays the platform timer: it runs
 * EditorTick, draws the dirty area, then applies any resize the tick deferred.
 */
#include "graphics/IGraphicsHeadless.h"

#include <utility>

IGraphicsHeadless::IGraphicsHeadless(IPlugBase* plug, int width, int height, int fps, std::string resourceRoot)
    : IGraphics(plug, width, height, fps), mResourceRoot(std::move(resourceRoot)) {}

IGraphicsHeadless::~IGraphicsHeadless() {
  StopWorkerThread();
  mViewOpen = false;
}

bool IGraphicsHeadless::RunTimerTick() {
  mInViewTimer = true;
  IRECT area;
  bool drawn = false;
  if (EditorTick(&area)) {
    Draw(&area);
    drawn = true;
  }
  mInViewTimer = false;
  // This runs after EditorTick has cleared its in-tick flag, so a resize requested by the
  // plug-in's hook is applied now. In that case EditorTick returned false, so nothing was drawn at
  // the old size.
  PerformPendingResize();
  return drawn;
}

void IGraphicsHeadless::SetFolders(const std::string& hostExecutable, const std::string& pluginFolder,
                                   const std::string& desktop, const std::string& appSupport) {
  mHostExecutable = hostExecutable;
  mPluginFolder = pluginFolder;
  mDesktop = desktop;
  mAppSupport = appSupport;
}

void* IGraphicsHeadless::OpenCocoaView(void* parentView) {
  CloseView();
  mViewOpen = true;
  MarkAllControlsDirty(false);
  return GetView();
}

std::string IGraphicsHeadless::PlatformImagePath(int resourceId, const char* name) {
  if (!name || !*name) return std::string();
  // With root "res", the name "a.png" gives "res/a.png"; with an empty root it gives "a.png".
  return mResourceRoot.empty() ? std::string(name) : mResourceRoot + "/" + name;
}

LICE_IBitmap* IGraphicsHeadless::LoadPlatformBitmap(int resourceId, const char* name) {
  const std::string path = PlatformImagePath(resourceId, name);
  if (path.empty()) return nullptr;
  return RasterLoadPNG(path.c_str()).release();  // the caller takes ownership
}
