#pragma once
// One preset kept by the plug-in base: an initialised flag (false while the slot is free), a name
// of at most 255 characters, the serialized parameter state, and whether the slot was appended
// after construction.

#include "framework/IChunkBuffer.h"
#include "framework/TextCopy.h"

struct IPresetSlot {
  static constexpr int kNameCapacity = 256;  // terminator included

  bool initialised = false;
  char name[kNameCapacity] = {};
  IChunkBuffer chunk;
  bool addedAtRunTime = false;

  // Longer names are cut at 255 characters; null gives the empty name.
  void SetName(const char* text) { CopyText(name, text); }
};
