#pragma once
// Plain types shared by the host's plug-in library, the binding and the host: four-character
// codes, editor rectangles, the host's graphics port and the library's result codes.

#include <cstdint>

// A four-character code: the first character in the most significant byte.
using OSType = uint32_t;

constexpr OSType FourCC(const char (&c)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(c[3]));
}

// Editor bounds as the host asks for them.
struct Rect16 {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};

// The area of a draw request, in view coordinates.
struct ViewRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Point16 {
  int16_t v = 0, h = 0;
};

class HostMemoryWindow;

// The host's window for a plug-in editor: an X11 window on a display, a window the host keeps in
// memory (HostMemoryWindow.h), or neither, where the editor draws for nobody.
struct HostWindow {
  unsigned long x11Window = 0;
  const char* displayName = nullptr;  // null: $DISPLAY
  HostMemoryWindow* memory = nullptr;  // used when x11Window is 0
};

// What the host hands over with an editor window; GetWindowFromPort gives the HostWindow.
struct HostGraphicsPort {
  HostWindow* window = nullptr;
};

// Result codes at the library boundary.
constexpr int32_t kLibraryNoErr = 0;
constexpr int32_t kLibraryNoGroup = -7003;      // the bundle gave no group at load
constexpr int32_t kLibraryUnsupported = -7000;  // a hook the plug-in does not fill
