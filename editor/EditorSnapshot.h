#pragma once
// Pictures of the editor without a window: draw every control into the off-screen draw bitmap and
// write that bitmap as a PNG. For the render tool (tools/render_editor) and for tests that keep
// their renders as build artefacts.

#include <string>

class IGraphics;
class LICE_IBitmap;

// Marks every control dirty and draws the whole editor into its draw bitmap; false when there is no
// draw bitmap. Whether a view then puts the frame on screen is the view's affair (a desktop view
// only accepts frames in the repaints it asks for), so it does not count here.
bool RenderEditorFrame(IGraphics* graphics);

// Writes the bitmap as an 8-bit RGB PNG, the colours a window shows (written beside the path, then
// renamed over it). The draw bitmap's alpha is left out: blending translucent colours lowers it, a
// window ignores it, and a picture viewer would mix the viewer's own backdrop into those pixels.
// False when the bitmap is empty or the file cannot be written; an existing file is then left
// unchanged.
bool WriteBitmapPng(const LICE_IBitmap& bitmap, const std::string& path);
