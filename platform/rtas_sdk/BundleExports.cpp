// The bundle's load and unload entries, the only symbols a plug-in library exports. Compiled into
// each plug-in shared library (not into the library archive, whose symbols stay hidden there).
#include "platform/rtas_sdk/EffectGroup.h"
#include "platform/rtas_sdk/Views.h"

namespace {
CEffectGroup* gGroup = nullptr;

void DeleteGroup() {
  delete gGroup;
  gGroup = nullptr;
  ClearViewCreators();
}
}  // namespace

// Installs the host functions, then makes, stores and initialises the group: 0 with *group set,
// or -7003 when the bundle gives no group.
extern "C" __attribute__((visibility("default"))) int32_t NewMachOPlugIn(const HostFunctions* host,
                                                                         CEffectGroup** group) {
  if (group) *group = nullptr;
  InstallHostFunctions(host);
  DeleteGroup();
  gGroup = CreatePlugInGroup();
  if (!gGroup) return kLibraryNoGroup;
  gGroup->InitGroup();
  if (group) *group = gGroup;
  return kLibraryNoErr;
}

// Deletes the stored group (and with it the types).
extern "C" __attribute__((visibility("default"))) void CloseMachOPlugIn() {
  DeleteGroup();
}
