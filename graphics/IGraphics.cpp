#include "graphics/IGraphics.h"

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mFPS(fps < 1 ? 25 : fps), mPlug(plug), mWidth(width), mHeight(height) {}

IGraphics::~IGraphics() = default;

void IGraphics::CreateDrawBitmaps() {
  mDrawBitmap.reset();
  mDrawBitmap = std::make_unique<LICE_SysBitmap>(mWidth, mHeight);
}
