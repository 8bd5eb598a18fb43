#pragma once
// Image controls: one frame of a film strip chosen by the control's value, and the switches,
// buttons, level bar, marker line and background built on it.
//
// Every class keeps two handles: the image as loaded, and the copy it draws, which is the loaded
// image until the first rescale and afterwards the scaled copy from the editor's scaled-bitmap
// cache, fetched again on every Rescale (a cache clear leaves the old handle dangling until then).
// The rectangle is always one frame of the strip at the given position, scaled with the GUI.
//
// Buttons that are not parameter edits send a command id to IPlugBase::HandleParamChange; the
// plug-in handles it synchronously inside the call. A negative id sends nothing.
//
// Threads: events, drawing and rescaling run on the main thread; the value may be set from the
// host's thread through IGraphics (it is an atomic of IControl) and shows at the next frame.

#include "graphics/IControl.h"

class IBitmapControlExt : public IControl {
 public:
  // Without a parameter; the value starts at 0 and there is no default value.
  IBitmapControlExt(IPlugBase* plug, int x, int y, IBitmap* bitmap, BlendKind blend = kBlendCopyAlpha);
  // Bound to a parameter.
  IBitmapControlExt(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap,
                    BlendKind blend = kBlendCopyAlpha);

  // Stores the factors and takes the scaled copy of the whole strip.
  void Rescale(double scaleX, double scaleY) override;
  // The frame that shows the value.
  bool Draw(IGraphics* graphics) override;
  // A one-frame image without a transparent pixel, drawn as a full-weight copy, over area.
  bool PaintsOpaquely(const IRECT& area) const override;

  const IBitmap& GetBitmap() const { return mBitmap; }
  const IBitmap& GetLoadedBitmap() const { return mLoadedBitmap; }

 protected:
  IBitmap mBitmap;
  IBitmap mLoadedBitmap;
};

// A switch of N positions over its parameter: every click, double-click included, moves one frame
// on and wraps from the last to the first. A one-frame image alternates between 0 and 1.
class ISwitchControl_Ext : public IBitmapControlExt {
 public:
  ISwitchControl_Ext(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override;

 private:
  void Step();
};

// The editor's background image at (0, 0); never edited.
class IBackgroundControl : public IBitmapControlExt {
 public:
  IBackgroundControl(IPlugBase* plug, IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override {}
  void OnMouseUp(int x, int y, IMouseMod* mod) override {}
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
};

// Momentary button: shows the pressed frame (value 1) from its mouse-down to its mouse-up and
// sends its command on the press. The value never reaches a parameter.
class IClickControl : public IBitmapControlExt {
 public:
  IClickControl(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override;
  int GetCommandId() const { return mCommandId; }

 private:
  int mCommandId;
};

// Sends its command on mouse-down and on double-click; the frame shows the value the plug-in
// sets. Drags and the wheel are ignored.
class IClickControl1 : public IBitmapControlExt {
 public:
  IClickControl1(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override;
  int GetCommandId() const { return mCommandId; }

 private:
  int mCommandId;
};

// Sends its command on mouse-down only: a fast second click arrives as a double-click, which does
// nothing, so it is not a second command. The frame shows the value the plug-in sets.
class IClickControl3 : public IBitmapControlExt {
 public:
  IClickControl3(IPlugBase* plug, int x, int y, int commandId, IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
  int GetCommandId() const { return mCommandId; }

 private:
  int mCommandId;
};

// A level bar: the background image, and over it the part of the fill image the value covers,
// from the top or from the bottom. Meters set the value every frame; the blits are the cost.
class IBitmapControlClick1 : public IBitmapControlExt {
 public:
  IBitmapControlClick1(IPlugBase* plug, int x, int y, IBitmap* fill, IBitmap* background, int commandId,
                       bool fillFromBottom);
  // Both images.
  void Rescale(double scaleX, double scaleY) override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;

  const IBitmap& GetBackgroundBitmap() const { return mBackground; }
  // Where the last draw put the fill.
  const IRECT& GetClipRECT() const { return mClipRECT; }

 private:
  int mCommandId;
  IRECT mClipRECT;
  IBitmap mBackground;
  IBitmap mLoadedBackground;
  bool mFillFromBottom;
};

// A horizontal marker line in the colour given, as long as the image is wide, travelling over the
// image's height with the value (the image itself is not drawn). Mouse-down, drags and the wheel
// send the command; the value is the plug-in's to set.
class IBitmapControlSlider2 : public IBitmapControlExt {
 public:
  IBitmapControlSlider2(IPlugBase* plug, int x, int y, IBitmap* bitmap, int commandId,
                        const IColor& markerColor);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  void OnMouseDoubleClick(int x, int y, IMouseMod* mod) override {}
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool Draw(IGraphics* graphics) override;

 private:
  int mCommandId;
  IColor mMarkerColor;
};
