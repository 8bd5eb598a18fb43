/*
 * Builds a plug-in's document identity from its preset texts and looks up a parameter's index by
 * its name.
 */
#include "framework/state/PresetState.h"

#include <cstring>

#include "framework/IPlugBase.h"

PresetIdentity PresetIdentityOf(const IPlugBase& plug) {
  return {plug.GetPresetVendor(), plug.GetPresetName(), plug.GetPresetVersion()};
}

int FindParamByName(const IPlugBase& plug, const std::string& name) {
  for (int i = 0; i < plug.NParams(); ++i) {
    // The comparison is exact std::string equality, so case and spacing must match.
    if (name == plug.GetParam(i)->GetName()) return i;
  }
  return -1;
}
