#pragma once
// The factory preset bank as the plug-in class reads it: a name and typed (parameter index, value)
// pairs per preset. Values of bool, int and enum parameters are whole numbers; the preset makers
// convert them by the parameter's kind.

#include <vector>

#include "framework/IPlugBase.h"

struct FactoryPreset {
  const char* name;
  NamedParamList params;
};

// The bank, in the order the presets are offered.
const std::vector<FactoryPreset>& FactoryPresetBank();
