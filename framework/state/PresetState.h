#pragma once
// Pieces shared by the plug-in base's preset, state and file code and the A/B store.
#include <string>

#include "framework/state/PresetXml.h"

class IPlugBase;

// The vendor, plug-in name and version texts the plug-in writes into and checks in documents.
PresetIdentity PresetIdentityOf(const IPlugBase& plug);

// The first parameter, in index order, whose name is name; -1 when none has it.
int FindParamByName(const IPlugBase& plug, const std::string& name);
