#pragma once
// Value buttons and the stepped film-strip knob: a parameter's value as text, edited by dragging
// up and down, by the wheel, by typing after a right-click (or choosing from its value texts), and
// reset to the default by an Alt-click or a double-click.
//
// Gestures shared by every class here (Alt before the right button, Shift before Control):
//   Alt-click          the default value, sent; nothing when there is no default
//   right-click        the value prompt over the entry rectangle (the knob: its text rectangle)
//   plain click        the unchanged value, sent once more
//   vertical drag      value += -dY / height / g, g = gearing (x 10 with Shift, x 0.5 with Control)
//   double-click       the default value, sent
//   wheel              +-0.01 per step (0.001 with Shift, 0.05 with Control), or for the stepped
//                      kinds whole steps in the parameter's own units from the nearest step
// Wheel pushes are marked as a user gesture for the plug-in's handling while they are sent.
//
// The text shows the value stored in the parameter, not the control's own value (which a drag
// moves off the parameter's steps). Drawing reads it without the plug-in mutex, which the editor
// lock forbids there; IParam keeps the value in an atomic for that reason.
//
// Threads: main thread only. Values reach the plug-in through IControl::SetDirty (true).

#include "graphics/IControl.h"

class IKnobControlExt : public IControl {
 public:
  // direction 0 drags vertically; any other value horizontally over the width, where a drag to
  // the right raises the value.
  IKnobControlExt(IPlugBase* plug, const IRECTResize& layout, int paramIdx, int direction, double gearing);

  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;

  int GetDirection() const { return mDirection; }
  double GetGearing() const { return mGearing; }

 protected:
  // The mouse-down of every class here, with the rectangle its prompt opens over.
  void MouseDownAt(int x, int y, IMouseMod* mod, IRECT* promptArea);
  // value += delta x 0.01 (0.001 with Shift, 0.05 with Control), sent.
  void WheelNormalized(IMouseMod* mod, int delta);
  // The plain value of param moved to its nearest whole step (halves upwards), then delta steps
  // on (fineStep with Shift, coarseStep with Control), limited to the parameter's range and sent.
  void WheelStepped(IMouseMod* mod, int delta, IParam* param, double step, double fineStep,
                    double coarseStep);
  // Draws text in rect with the working style, at half its alpha when the control is grayed.
  // An empty text draws nothing and counts as drawn.
  bool DrawValueText(IGraphics* graphics, const char* text, IRECT* rect);
  // The working style: the unscaled style with its size scaled by sy.
  void ScaleTextStyle(double scaleY);

  int mDirection;
  double mGearing;
  IText mUnscaledText;
};

// The shown parameter's display text in the text rectangle.
class IParameterButtonExt : public IKnobControlExt {
 public:
  // The text and entry rectangles are the control's rectangle; the shown parameter is the bound
  // one. Prompting is enabled with at most 8 characters of text entry.
  IParameterButtonExt(IPlugBase* plug, IRECT rect, int paramIdx, IText* style, int direction, double gearing);

  // The rectangles scale with the editor's GUI scale, the text size with sy.
  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool Draw(IGraphics* graphics) override;

  const IRECT& GetTextRECT() const { return mTextRECT; }
  const IRECT& GetEntryRECT() const { return mEntryRECT; }
  int GetDisplayParam() const { return mDisplayParam; }

 protected:
  // The shown parameter, or null.
  IParam* DisplayParam() const;
  // The display text of the shown parameter's plain value ("" without one).
  void FormatDisplayText(char* out, int capacity) const;

  IRECT mTextRECT;
  IRECT mEntryRECT;
  IRECT mUnscaledTextRECT;
  IRECT mUnscaledEntryRECT;
  int mDisplayParam;
};

// The plain value as a number without unit: three decimals below 100, two below 1000, one below
// 10000, none above ("50.000", "440.00", "5000.0", "12000").
class IParameterButtonExtHz : public IParameterButtonExt {
 public:
  using IParameterButtonExt::IParameterButtonExt;
  bool Draw(IGraphics* graphics) override;
};

// The display text behind "x " ("x 2.0").
class IParameterButtonExtFactor : public IParameterButtonExt {
 public:
  using IParameterButtonExt::IParameterButtonExt;
  bool Draw(IGraphics* graphics) override;
};

// The display text; the wheel moves whole steps of the shown parameter.
class IParameterButtonExtStepped : public IParameterButtonExt {
 public:
  IParameterButtonExtStepped(IPlugBase* plug, IRECT rect, int paramIdx, IText* style, int direction,
                             double gearing, double step, double fineStep, double coarseStep);
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;

 private:
  double mStep, mFineStep, mCoarseStep;
};

// A film-strip knob showing its value and, below it in its own rectangle, the bound parameter's
// display text; the wheel moves whole steps. The text rectangle spans the control's width from
// T + textOffset - 4, one and a half text heights high; the prompt opens over it.
class IKnobMultiControlTextStepped : public IKnobControlExt {
 public:
  IKnobMultiControlTextStepped(IPlugBase* plug, IRECT rect, int paramIdx, IBitmap* knob, IText* style,
                               int textOffset, int direction, double gearing, double step, double fineStep,
                               double coarseStep);

  // The knob image as the image controls rescale theirs, then both rectangles and the text size.
  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool Draw(IGraphics* graphics) override;

  const IRECT& GetTextRECT() const { return mTextRECT; }
  const IRECT& GetKnobRECT() const { return mKnobRECT; }
  const IBitmap& GetBitmap() const { return mBitmap; }

 private:
  IRECT mTextRECT;
  IRECT mUnscaledTextRECT;
  IRECT mKnobRECT;
  IRECT mUnscaledKnobRECT;
  IBitmap mBitmap;
  IBitmap mLoadedBitmap;
  double mStep, mFineStep, mCoarseStep;
};
