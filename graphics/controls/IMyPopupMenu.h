#pragma once
// An image over an enumerated parameter: a click opens a menu of all the parameter's value texts
// with the current one checked, the wheel moves the choice, and the image shows the frame of the
// value (or, with "show open frame", frame 2 while the menu is open and frame 1 otherwise).
//
// The menu is modal. While it is open the platform swallows the mouse-up of the click that
// opened it, so the control sets the editor's mouse-down mark and left button itself around the
// push that follows: the plug-in handles a menu choice as a mouse gesture.
//
// The parameter's plain values are taken to be the indexes of its value texts (0..count - 1).
// A control without a parameter, or over fewer than two value texts, ignores clicks and the
// wheel (the value of item i is i / (count - 1)).
//
// Threads: main thread.

#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"

class IMyPopupMenu : public IControl {
 public:
  // One frame of the image at (x, y), bound to paramIdx; the menu holds one item per value.
  IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, IBitmap* bitmap, bool drawBitmap = true,
               bool showOpenFrame = false, bool leftButtonOnly = false);

  void Rescale(double scaleX, double scaleY) override;
  // Opens the menu (with "left button only", only for the left button) and sends the value once,
  // chosen or not.
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  // A step away from the user selects the item above (the lower value).
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool OnKeyDown(int x, int y, int keyCode) override { return false; }
  bool Draw(IGraphics* graphics) override;

  const IPopupMenu& GetMenu() const { return mMenu; }
  int GetItemCount() const { return mItemCount; }
  bool IsMenuOpen() const { return mMenuOpen; }
  const IBitmap& GetBitmap() const { return mBitmap; }

 private:
  IBitmap mBitmap;
  IBitmap mLoadedBitmap;
  int mItemCount = 0;
  IPopupMenu mMenu;
  bool mDrawBitmap;
  bool mShowOpenFrame;
  bool mMenuOpen = false;
  bool mLeftButtonOnly;
};
