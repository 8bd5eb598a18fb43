// The plug-in factory the binding calls, building the fixture with the settings of the moment.
#include <mutex>

#include "FixturePlug.h"

IPlugRTAS* CreatePluginInstance() {
  static std::recursive_mutex creation;
  std::lock_guard<std::recursive_mutex> lock(creation);
  return new FixturePlug(FixturePlug::NextSettings());
}
