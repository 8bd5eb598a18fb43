// The bank is empty until the factory presets are written; the plug-in class already makes one
// preset slot per entry.
#include "plugin/FactoryPresets.h"

const std::vector<FactoryPreset>& FactoryPresetBank() {
  static const std::vector<FactoryPreset> bank;
  return bank;
}
