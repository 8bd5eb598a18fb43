#pragma once
// IControl: the base of every element of the editor. It holds the control's rectangles, its
// binding to a plug-in parameter, its normalised value and default, its text style and blend, its
// state flags and tooltip, and it implements the two directions of value flow: a value from the
// parameter side (ApplyParamValue) is only shown; a value from the user (ApplyUserValue) is clamped
// to 0..1 and sent to the plug-in through IPlugBase::SetParameterFromGUI.
//
// Threads: ApplyParamValue, SetAuxValue and the visibility operations may run on the host's
// thread, and the plug-in grays controls from its worker thread. Pushed through IGraphics they run
// under the editor lock, which drawing holds too, so a push never meets a draw of the same control;
// the value, the default, the state flags and the blend weight are atomics besides, for the
// main-thread event handlers that read them without the lock. A change shows at the latest in the
// next frame. The blend record that drawing uses takes the weight on the main thread (GetBlend, and
// IGraphics::Draw before each control draws). Draw, OnIdle, Rescale and ApplyParamValue run under
// the editor lock and must not take the plug-in mutex (see IGraphics). Everything else runs on the
// main thread.

#include <atomic>
#include <string>
#include <vector>

#include "graphics/IGraphicsTypes.h"
#include "graphics/IMouseMod.h"
#include "graphics/IResize.h"

class IGraphics;
class IParam;
class IPlugBase;

class IControl : public IResize {
 public:
  // A further parameter a control follows besides its own.
  struct AuxParam {
    double value;
    int paramIdx;
  };

  static constexpr int kDefaultTextEntryLength = 7;
  static constexpr int kMaxTooltipLength = 79;

  // The rectangles start as {x, y, x + w, y + h} of the layout's values (unscaled, anchors and
  // mode not looked at) until the first rescale. A bound parameter gives the default: its default
  // value normalised; without one there is no default until the first ApplyParamValue.
  IControl(IPlugBase* plug, const IRECTResize& layout, int paramIdx = -1, IChannelBlend blend = IChannelBlend());
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  ~IControl() override;

  // ---- Virtual operations ----
  // Rescale (from IResize) stores the factors.
  // Right button: PromptForValue; otherwise nothing.
  virtual void OnMouseDown(int x, int y, IMouseMod* mod);
  virtual void OnMouseUp(int x, int y, IMouseMod* mod) {}
  virtual void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {}
  // With a default: value := default, sent to the plug-in.
  virtual void OnMouseDoubleClick(int x, int y, IMouseMod* mod);
  virtual void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {}
  virtual bool OnKeyDown(int x, int y, int keyCode) { return false; }
  virtual void OnMouseOver(int x, int y, IMouseMod* mod) {}
  virtual void OnMouseOut() {}
  virtual void OnFileDrop(const char* path) {}
  virtual bool Draw(IGraphics* graphics) = 0;
  // A value from the plug-in or the host, not sent back. The first value a control without a
  // default receives becomes value and default; afterwards a different value marks it dirty
  // with one more redraw pending.
  virtual void ApplyParamValue(double normalized);
  virtual double GetValue() const { return mValue.load(); }
  // A value the user made: when it differs, store it, SetDirty(true) (clamps and sends), and
  // one more redraw pending.
  virtual void ApplyUserValue(double normalized);
  virtual void SetDefaultValue(double normalized) { mDefaultValue.store(normalized); }
  virtual void SetRECTs(const IRECT& rect) {
    mRECT = rect;
    mTargetRECT = rect;
  }
  // Text committed in a value field of a control without parameter.
  virtual void OnTextEntered(const char* text) {}
  virtual void Hide(bool hide);
  virtual void SetNoDraw(bool noDraw);
  // Grayed: drawn at weight 0.25 and not hit. Dimmed: drawn at 0.25 and still live.
  virtual void SetGrayed(bool grayed);
  virtual void SetDimmed(bool dimmed);
  virtual bool IsHit(int x, int y) { return mTargetRECT.Contains(x, y); }
  // Clamps the value to 0..1 (NaN gives 0) and marks the control dirty; with pushToPlugin, a
  // plug-in and a parameter, also IPlugBase::SetParameterFromGUI (parameter, value).
  virtual void SetDirty(bool pushToPlugin = true);
  // dirty := redraw pending, redraw pending := false: a changed control draws in two frames.
  virtual void ClearDirty();
  virtual bool IsDirty() { return mDirty.load(); }
  // Called on the 21st consecutive clean editor tick.
  virtual void OnIdle() {}
  virtual void SetAuxValue(int auxIndex, double normalized);
  // Whether the control's drawing covers every pixel of area with opaque pixels, so that nothing
  // drawn below it there can show: the graphics core then skips the controls below. Called on the
  // main thread after GetBlend. Default: no.
  virtual bool PaintsOpaquely(const IRECT& area) const { return false; }

  // ---- Value prompting ----
  // Ask the user for a new value of the bound parameter: over the draw rectangle when the
  // parameter has value texts, otherwise in a 40 x 16 box on its centre. Nothing without a
  // parameter or with prompting disabled.
  void PromptForValue();
  void PromptForValueAt(IRECT* area);
  // The box PromptForValue uses for a parameter without value texts.
  static IRECT PromptBoxAround(const IRECT& rect);

  // ---- Auxiliary parameters ----
  int FindAuxParam(int paramIdx) const;  // index of the first entry for paramIdx, or -1
  void AddAuxParam(int paramIdx, double normalized = 0.0) { mAuxParams.push_back({normalized, paramIdx}); }
  int NAuxParams() const { return static_cast<int>(mAuxParams.size()); }
  const AuxParam* GetAuxParam(int auxIndex) const;  // null outside the list

  // ---- State ----
  IPlugBase* GetPlug() const { return mPlug; }
  int ParamIdx() const { return mParamIdx; }
  IParam* GetParam() const;  // null without a parameter
  const IRECT& GetRECT() const { return mRECT; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& rect) { mTargetRECT = rect; }
  double GetDefaultValue() const { return mDefaultValue.load(); }
  bool HasDefault() const { return mDefaultValue.load() >= 0.0; }
  bool IsHidden() const { return mHidden.load(); }
  bool IsNoDraw() const { return mNoDraw.load(); }
  bool IsGrayed() const { return mGrayed.load(); }
  bool IsRedrawPending() const { return mRedrawPending.load(); }
  void SetRedrawPending() { mRedrawPending.store(true); }
  bool IsPromptingDisabled() const { return mDisablePrompt; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  IText* GetText() { return &mText; }
  void SetText(const IText& text) { mText = text; }
  // Main thread: the blend record with the latest weight.
  IChannelBlend* GetBlend() {
    mBlend.weight = mBlendWeight.load();
    return &mBlend;
  }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  // Kept to at most 79 characters; null clears it.
  void SetTooltip(const char* tooltip);

 protected:
  int mTextEntryLength = kDefaultTextEntryLength;
  IText mText;
  IPlugBase* mPlug;
  IRECT mRECT;
  IRECT mTargetRECT;
  int mParamIdx;
  std::vector<AuxParam> mAuxParams;
  std::atomic<double> mValue{0.0};
  std::atomic<double> mDefaultValue{-1.0};  // negative: none
  std::atomic<bool> mDirty{true};
  std::atomic<bool> mHidden{false};
  std::atomic<bool> mNoDraw{false};
  std::atomic<bool> mGrayed{false};
  std::atomic<bool> mRedrawPending{false};
  bool mDisablePrompt = true;
  IChannelBlend mBlend;
  std::atomic<float> mBlendWeight;  // written by SetGrayed/SetDimmed on any thread
  std::string mTooltip;
};

// A plain colour filling its draw rectangle; IGraphics::AddBackgroundPanel makes one as control 0.
class IPanelControl : public IControl {
 public:
  IPanelControl(IPlugBase* plug, const IRECT& rect, const IColor& color, IChannelBlend blend = IChannelBlend());
  bool Draw(IGraphics* graphics) override;
  const IColor& GetColor() const { return mColor; }

 protected:
  IColor mColor;
};
