#pragma once
// One preset kept by the plug-in base: an initialised flag (false while the slot is free), a name
// of at most 255 characters, the serialized parameter state, and whether the slot was appended
// after construction.

#include "framework/IChunkBuffer.h"
#include "framework/Utf8Text.h"

struct IPresetSlot {
  static constexpr int kNameCapacity = 256;  // terminator included

  bool initialised = false;
  char name[kNameCapacity] = {};
  IChunkBuffer chunk;
  bool addedAtRunTime = false;

  // Longer names are cut to at most 255 bytes, never inside a UTF-8 character; null gives "".
  void SetName(const char* text) { CopyTextWholeChars(name, kNameCapacity, text); }
};
