#pragma once
// Text controls: a label or readout drawn in its rectangle, and one that sends a command when
// clicked. The plug-in rewrites readouts with SetText, which redraws only when the text changed.
//
// Threads: main thread (the plug-in's readout updates run in its editor-timer hook).

#include <string>

#include "graphics/IControl.h"

class ITextControlExt : public IControl {
 public:
  // Without a parameter. A null style gives the default style, a null text the empty text.
  ITextControlExt(IPlugBase* plug, IRECT rect, IText* style, const char* text);

  // The working style: the unscaled style with its size scaled by sy.
  void Rescale(double scaleX, double scaleY) override;
  // An empty text draws nothing and counts as drawn. Text takes no blend: a grayed label draws as
  // it always does.
  bool Draw(IGraphics* graphics) override;

  using IControl::SetText;  // the style
  // Replaces the text and marks the control dirty when it differs; null counts as "".
  void SetText(const char* text);
  const char* GetTextString() const { return mString.c_str(); }

 protected:
  std::string mString;
  IText mUnscaledText;
};

// A text that sends its command id to IPlugBase::HandleParamChange on a mouse-down with any
// button and modifiers (a negative id sends nothing), and draws at half alpha when grayed.
class ITextControlClick : public ITextControlExt {
 public:
  ITextControlClick(IPlugBase* plug, IRECT rect, IText* style, const char* text, int commandId);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;
  int GetCommandId() const { return mCommandId; }

 private:
  int mCommandId;
};
