#pragma once
// Arithmetic and look-ups shared by the generic controls: the size of one film-strip frame, the
// frame that shows a value, the size a strip is scaled to, rectangles scaled by the GUI scale, and
// the editor a control's plug-in has attached.

#include "graphics/IGraphicsTypes.h"

class IGraphics;
class IPlugBase;

// Width and height of one frame in editor units: the image's pixels divided by its density, then
// shared among the frames along the strip (integer division). A handle without pixels, a frame
// count below 1 or a density that is not positive count as 0 x 0, one frame and density 1.
struct FrameSize {
  int w = 0, h = 0;
};
FrameSize FrameSizeOf(const IBitmap& bitmap);

// The whole strip in editor units at the scale (sx, sy): trunc(trunc(W / dx) * sx) and likewise
// for the height. Sizes that would not fit an int, or a non-finite scale, give 0.
FrameSize ScaledStripSize(const IBitmap& bitmap, double scaleX, double scaleY);

// The frame (from 1) of a strip of `frameCount` frames that shows a normalised value:
// trunc((N - 1) * v + 0.5) + 1 with v limited to 0..1 (NaN counts as 0), so every value gives a
// frame of the strip. Fewer than two frames always give frame 1.
int FrameForValue(int frameCount, double value);

// v limited to 0..1; NaN gives 0.
double ClampUnit(double v);

// r with L and R multiplied by sx and T and B by sy, each truncated toward zero.
IRECT ScaleRect(const IRECT& r, double scaleX, double scaleY);

// The editor attached to the plug-in, or null (no plug-in, no editor, or another kind of editor).
IGraphics* EditorOf(IPlugBase* plug);

// The scaled copy of a loaded strip for the scale (sx, sy) from the editor's scaled-bitmap cache,
// or the loaded strip itself when there is no editor to scale it.
IBitmap ScaledCopyOf(IPlugBase* plug, IBitmap* loaded, double scaleX, double scaleY);

// Sends a command to the plug-in's HandleParamChange. Negative ids mean "no command": they are
// never sent, since the plug-in's handler may index its parameter tables with the id.
void SendCommand(IPlugBase* plug, int commandId);
