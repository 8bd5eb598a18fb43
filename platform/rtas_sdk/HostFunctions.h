#pragma once
// The host functions the plug-in reaches by name. The host hands the table over when it loads the
// bundle (or a test installs it); without a table each function answers as a host that supports
// nothing: version 0, no gestalt, no quantum, tokens ignored.

#include <cstdint>

#include "platform/rtas_sdk/LibraryTypes.h"

struct HostFunctions {
  int16_t (*getVersion)() = nullptr;
  int (*gestalt)(OSType selector, int32_t* answer) = nullptr;
  int (*getMaximumRTASQuantum)() = nullptr;
  int (*dispatchToken)(void* token) = nullptr;
  void (*unregisterDirectMidiClient)(void* client) = nullptr;
};

// The table stays owned by the host; null removes it. Not thread-safe: called at load.
void InstallHostFunctions(const HostFunctions* table);
const HostFunctions* InstalledHostFunctions();

int16_t FicGetVersion();
int FicGestalt(OSType selector, int32_t* answer);
int FicGetMaximumRTASQuantum();
int FicSDSDispatchToken(void* token);
void FicUnRegisterDirectMIDIClient(void* client);

// The gestalt selector that enables the quantum query.
constexpr OSType kGestaltQuantumSelector = FourCC("vqta");
