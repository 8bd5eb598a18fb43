/*
 * Out-of-line members of the effect type and the group: process creation through the registered
 * factory, the view-name lookup, and bounds-checked access to the types.
 */
#include "platform/rtas_sdk/EffectGroup.h"

#include "platform/rtas_sdk/Process.h"
#include "platform/rtas_sdk/Views.h"

CEffectTypeRTAS::CEffectTypeRTAS(OSType typeId, OSType pluginId, int category)
    : mTypeID(typeId), mPlugInID(pluginId), mCategory(category) {}

CEffectProcess* CEffectTypeRTAS::CreateProcess() {
  return mFactory ? mFactory() : nullptr;
}

bool CEffectGroup::HasViewCreator(const char* className) const {
  return IsViewCreatorRegistered(className);
}

CEffectTypeRTAS* CEffectGroup::EffectTypeAt(int i) const {
  // Indices outside 0 .. count - 1 give null rather than touching the vector.
  return (i >= 0 && i < CountEffectTypes()) ? mTypes[static_cast<size_t>(i)].get() : nullptr;
}
