// The plug-in factory the binding calls, building the fixture with the settings of the moment.
#include <cstdlib>
#include <mutex>

#include "FixturePlug.h"
#include "host_rtas/IPlugRTAS.h"

IPlugRTAS* CreatePluginInstance() {
  static std::recursive_mutex creation;
  std::lock_guard<std::recursive_mutex> lock(creation);
#ifdef VORN_FIXTURE_SETTINGS_FROM_ENVIRONMENT
  // Loaded as a bundle, the fixture takes its latency, its kind of editor and whether its state
  // writer fails from the environment of the test.
  if (const char* latency = std::getenv("VORN_FIXTURE_LATENCY"))
    FixturePlug::NextSettings().latency = std::atoi(latency);
  if (std::getenv("VORN_FIXTURE_PLATFORM_EDITOR")) FixturePlug::NextSettings().platformEditor = true;
  FixturePlug::NextSettings().stateMode =
      std::getenv("VORN_FIXTURE_FAILING_STATE") ? FixturePlug::StateMode::kFailing : FixturePlug::StateMode::kNormal;
#endif
  return new FixturePlug(FixturePlug::NextSettings());
}
