/*
 * Keeps one group per load: LoadBundle installs the host table, deletes any earlier group, then
 * creates and initialises a new one; UnloadBundle deletes it.
 */
#include "platform/rtas_sdk/EffectGroup.h"
#include "platform/rtas_sdk/Views.h"

namespace {
CEffectGroup* gGroup = nullptr;
}

int32_t LoadBundle(const HostFunctions* host, CEffectGroup** group) {
  if (group) *group = nullptr;
  InstallHostFunctions(host);
  UnloadBundle();
  gGroup = CreatePlugInGroup();
  if (!gGroup) return kLibraryNoGroup;
  gGroup->InitGroup();
  if (group) *group = gGroup;
  return kLibraryNoErr;
}

void UnloadBundle() {
  delete gGroup;
  gGroup = nullptr;
  ClearViewCreators();
}
