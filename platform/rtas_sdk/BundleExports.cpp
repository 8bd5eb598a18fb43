// The bundle's load and unload entries, the only symbols a plug-in library exports. Compiled into
// each plug-in shared library (not into the library archive, whose symbols stay hidden).
#include "platform/rtas_sdk/EffectGroup.h"

extern "C" __attribute__((visibility("default"))) int32_t NewMachOPlugIn(const HostFunctions* host,
                                                                          CEffectGroup** group) {
  return LoadBundle(host, group);
}

extern "C" __attribute__((visibility("default"))) void CloseMachOPlugIn() { UnloadBundle(); }
