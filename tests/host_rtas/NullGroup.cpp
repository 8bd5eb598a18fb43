// A bundle whose group cannot be made: the load entry must refuse it.
#include "platform/rtas_sdk/EffectGroup.h"

CEffectGroup* CreatePlugInGroup() {
  return nullptr;
}
