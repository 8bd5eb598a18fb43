// The bundle's group, asked for by the load entry. Kept apart so that a test bundle can give its own.
#include <new>

#include "host_rtas/IPlugGroup.h"

CEffectGroup* CreatePlugInGroup() {
  return new (std::nothrow) IPlugGroup();
}
