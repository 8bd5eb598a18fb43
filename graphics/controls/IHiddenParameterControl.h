#pragma once
// A hidden 1 x 1 control bound to a parameter that has no visible control, so that the parameter
// still has one: IGraphics::ApplyUserValueToControls reaches it (the plug-in changes such a
// parameter as a user edit, reported to the host), and host changes reach it through
// ApplyParamValue. It is hidden for its whole life, so it is never drawn or hit.

#include "graphics/IControl.h"

class IHiddenParameterControl : public IControl {
 public:
  IHiddenParameterControl(IPlugBase* plug, int paramIdx);
  void OnMouseDown(int x, int y, IMouseMod* mod) override {}
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
  bool Draw(IGraphics* graphics) override { return true; }
};
