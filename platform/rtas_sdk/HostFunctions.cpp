/*
 * Holds the host's function table in one pointer and forwards each Fic call to it. When the table
 * or the matching entry is missing, the call gives the do-nothing answer instead.
 */
#include "platform/rtas_sdk/HostFunctions.h"

namespace {
const HostFunctions* gHost = nullptr;
}

void InstallHostFunctions(const HostFunctions* table) {
  gHost = table;
}
const HostFunctions* InstalledHostFunctions() {
  return gHost;
}

int16_t FicGetVersion() {
  return (gHost && gHost->getVersion) ? gHost->getVersion() : 0;
}

int FicGestalt(OSType selector, int32_t* answer) {
  if (gHost && gHost->gestalt) return gHost->gestalt(selector, answer);
  // Zeroes the caller's answer, when one is given, so it is not left unset when the host has no
  // gestalt.
  if (answer) *answer = 0;
  return kLibraryUnsupported;
}

int FicGetMaximumRTASQuantum() {
  return (gHost && gHost->getMaximumRTASQuantum) ? gHost->getMaximumRTASQuantum() : 0;
}

int FicSDSDispatchToken(void* token) {
  return (gHost && gHost->dispatchToken) ? gHost->dispatchToken(token) : kLibraryUnsupported;
}

void FicUnRegisterDirectMIDIClient(void* client) {
  if (gHost && gHost->unregisterDirectMidiClient) gHost->unregisterDirectMidiClient(client);
}
