/*
 * Builds each style's IText in one switch. Every style except the peak readout goes through Bold
 * (centred both ways, ClearType quality), so those styles differ only in size and colour.
 */
#include "editor/EditorTextStyles.h"

#include "graphics/IColorPalette.h"

namespace {

IText Bold(int size, const IColor& color) {
  return IText(size, color, "Verdana", IText::kStyleBold, IText::kAlignCenter, IText::kVAlignMiddle, 0,
               IText::kQualityClearType);
}

}  // namespace

IText MakeEditorText(EditorTextStyle style) {
  // IColor takes alpha first. This colour is shared by the left column's buttons and the knob
  // value.
  const IColor sand(255, 195, 185, 114);
  switch (style) {
    case EditorTextStyle::kPresetName: return Bold(14, IColor(255, 159, 160, 161));
    case EditorTextStyle::kValueWhite: return Bold(13, ColorWhite);
    case EditorTextStyle::kValueSand: return Bold(13, sand);
    case EditorTextStyle::kKnobValue: return Bold(15, sand);
    case EditorTextStyle::kValueGray: return Bold(13, ColorGray);
    case EditorTextStyle::kMenuLabel: return Bold(13, IColor(255, 195, 196, 197));
    // Normal weight, aligned to the far side, default quality.
    case EditorTextStyle::kPeakValue:
      return IText(13, ColorWhite, "Verdana", IText::kStyleNormal, IText::kAlignFar, IText::kVAlignMiddle, 0,
                   IText::kQualityDefault);
  }
  // Reached only by a value outside the enumeration; it gives a default IText.
  return IText();
}
