// A second translation unit whose static objects read the palette and the default text style
// while the program is still being initialised, as controls built at load time would.
#include "graphics/IGraphicsTypes.h"

namespace palettetest {

// Copied during dynamic initialisation of this unit, whose order relative to the others is not
// defined: only constant-initialised colours are guaranteed to be in place already.
extern const IText kStaticText;
const IText kStaticText;
extern const IColor kCopiedAmber;
const IColor kCopiedAmber = [] { return ColorAmber; }();
extern const IColor kCopiedTextColor;
const IColor kCopiedTextColor = [] { return IText().color; }();

}  // namespace palettetest
