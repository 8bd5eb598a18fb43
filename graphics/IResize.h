#pragma once
// GUI scaling: every control keeps a layout rectangle in unscaled editor units whose coordinates
// say how each follows the scale, and its rectangles are recomputed from that layout on every
// rescale, so repeated rescales never accumulate rounding.

#include "graphics/IGraphicsTypes.h"

class IResize;

// How one layout coordinate v follows the scale (sx, sy) and the reference size (refW, refH).
// Anchor 1 applies to horizontal coordinates only and anchor 2 to vertical ones; on the other
// axis they leave v unscaled. A negative v with anchor 1 or 2 is a distance from the right or
// bottom edge (on a width or height: the reference extent minus |v|).
enum ResizeAnchor : int {
  kAnchorAbsolute = 0,  // v
  kAnchorRight = 1,     // trunc((v + refW) * sx)
  kAnchorBottom = 2,    // trunc((v + refH) * sy)
  kAnchorScaled = 3,    // trunc(v * s)
};

// One coordinate of the x, y, w, h form and of the L, T, R, B form.
struct IRECTp {
  int value = 0;
  int anchor = kAnchorAbsolute;
};
struct IRECTp1 {
  int value = 0;
  int anchor = kAnchorAbsolute;
};

struct IRECTResize {
  enum Mode : int { kModeXYWH = 0, kModeLTRB = 1 };  // any other mode gives the empty rectangle

  IRECTp x, y, w, h;
  IRECTp1 L, T, R, B;
  int mode = kModeXYWH;

  // Mode 0 with all four values scaled: the layout every control of the editor uses.
  static IRECTResize Scaled(int x, int y, int w, int h);

  // The rectangle at the scale and reference size stored in r. Products are computed in double
  // precision and truncated toward zero.
  IRECT ComputeRect(const IResize& r) const;
};

// The scaling part of every control.
class IResize {
 public:
  explicit IResize(const IRECTResize& layout, bool rescalingEnabled = true)
      : mLayout(layout), mRescalingEnabled(rescalingEnabled) {}
  virtual ~IResize() = default;

  // Called by IGraphics::RescaleControls before the rectangles are recomputed; controls that
  // draw scaled resources refetch them here. The default stores the factors.
  virtual void Rescale(double scaleX, double scaleY) {
    mScaleX = scaleX;
    mScaleY = scaleY;
  }

  int GetRefWidth() const { return mRefWidth; }
  int GetRefHeight() const { return mRefHeight; }
  double GetScaleX() const { return mScaleX; }
  double GetScaleY() const { return mScaleY; }
  void SetReference(int refWidth, int refHeight, double scaleX, double scaleY) {
    mRefWidth = refWidth;
    mRefHeight = refHeight;
    mScaleX = scaleX;
    mScaleY = scaleY;
  }
  const IRECTResize& GetLayout() const { return mLayout; }
  IRECTResize& GetLayout() { return mLayout; }
  void SetLayout(const IRECTResize& layout) { mLayout = layout; }
  bool IsRescalingEnabled() const { return mRescalingEnabled; }
  void SetRescalingEnabled(bool enabled) { mRescalingEnabled = enabled; }

 protected:
  int mRefWidth = 100;
  int mRefHeight = 100;
  double mScaleX = 1.0;
  double mScaleY = 1.0;
  IRECTResize mLayout;
  bool mRescalingEnabled = true;
};
