#pragma once
// A control that holds the place of an editor control whose class comes with another part of the
// editor (the analyser display, its option menu, the help menu, the custom-threshold menu, the
// preset bar): it covers the same rectangle, draws the images and the label the real control
// draws in its idle state, and does nothing when clicked. The layout makes one only when no maker
// for the real control is given (EditorLayoutSettings).

#include <string>
#include <vector>

#include "graphics/IControl.h"

class EditorPlaceholder : public IControl {
 public:
  // A rectangle {L, T, R, B} in editor units, all four values scaled; no parameter.
  EditorPlaceholder(IPlugBase* plug, const IRECT& rect);

  // Frame 1 of the image at (x, y), scaled with the editor.
  void AddImage(const IBitmap& image, int x, int y);
  // A line of text in the rectangle, scaled with the editor.
  void SetLabel(const IRECT& rect, const IText& style, const std::string& text);
  const std::string& GetLabel() const { return mLabel; }

  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override {}
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
  bool Draw(IGraphics* graphics) override;

 private:
  struct Part {
    IBitmap loaded;
    IBitmap drawn;
    int x, y;  // unscaled
  };
  std::vector<Part> mParts;
  IRECT mLabelRect;  // unscaled
  IText mLabelStyle;
  std::string mLabel;
};
