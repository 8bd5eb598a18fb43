/*
 * Keeps each added image twice: as loaded, and as a copy scaled to the editor's current factor.
 * The label's font size follows the vertical scale. Rescale refreshes both, and Draw paints frame
 * 1 of each copy and then the label at their scaled positions.
 */
#include "editor/EditorPlaceholder.h"

#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

EditorPlaceholder::EditorPlaceholder(IPlugBase* plug, const IRECT& rect)
    : IControl(plug, IRECTResize::Scaled(rect.L, rect.T, rect.R - rect.L, rect.B - rect.T)) {}

// Both copies are the loaded image until the first Rescale replaces the drawn one.
void EditorPlaceholder::AddImage(const IBitmap& image, int x, int y) { mParts.push_back({image, image, x, y}); }

void EditorPlaceholder::SetLabel(const IRECT& rect, const IText& style, const std::string& text) {
  mLabelRect = rect;
  mLabelStyle = style;
  mLabel = text;
  SetText(style);
}

void EditorPlaceholder::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  for (Part& part : mParts) part.drawn = ScaledCopyOf(mPlug, &part.loaded, scaleX, scaleY);
  IText scaled = mLabelStyle;
  scaled.size = static_cast<int>(mLabelStyle.size * scaleY);
  // The cached font belongs to the old size, so it is dropped along with the size change.
  scaled.cachedFont = nullptr;
  SetText(scaled);
}

bool EditorPlaceholder::Draw(IGraphics* graphics) {
  const double sx = GetScaleX(), sy = GetScaleY();
  for (Part& part : mParts) {
    // The drawn copy is in screen pixels: one frame is its width by its height over the frames.
    const int frames = part.drawn.frameCount > 0 ? part.drawn.frameCount : 1;
    const int x = static_cast<int>(part.x * sx), y = static_cast<int>(part.y * sy);
    // One frame high: a 2-frame copy 60 pixels tall gives a rectangle 30 pixels high.
    IRECT dest(x, y, x + part.drawn.width, y + part.drawn.height / frames);
    graphics->DrawBitmapFrame(&part.drawn, &dest, 1, GetBlend());
  }
  if (!mLabel.empty()) {
    IRECT r = ScaleRect(mLabelRect, sx, sy);
    graphics->DrawTextInRect(GetText(), mLabel.c_str(), &r);
  }
  return true;
}
