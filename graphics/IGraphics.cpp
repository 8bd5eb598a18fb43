#include "graphics/IGraphics.h"

#include "graphics/IControl.h"

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mFPS(fps < 1 ? 25 : fps), mPlug(plug), mWidth(width), mHeight(height) {}

IGraphics::~IGraphics() {
  // The worker goes first: nothing it reaches may be torn down under a running tick.
  StopWorkerThread();
  DeleteControls();
  mDrawBitmap.reset();
}

void IGraphics::CreateDrawBitmaps() {
  std::lock_guard<std::recursive_mutex> lock(mEditorMutex);
  mDrawBitmap.reset();
  mDrawBitmap = std::make_unique<LICE_SysBitmap>(mWidth, mHeight);
}

IPopupMenu* IGraphics::ShowPopupMenu(IPopupMenu* menu, IRECT* area) {
  ClearMouseCapture();
  return nullptr;
}

void IGraphics::ShowFileDialog(std::string* file, int action, std::string* folder, const char* extensions) {
  if (file) file->clear();
}
