// A preset file the user picks, loaded through the preset bar's action: whatever the file holds,
// the plug-in ends with parameters in range and a usable custom threshold, and nothing crashes.
#include <cstdint>
#include <cstdio>

#include "FuzzPluginInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  VORNMono& plug = fuzzplug::Plug();
  static const fuzzplug::Bytes base = fuzzplug::Save(plug);
  const std::string path = fuzzplug::Folder() + "/in.vrx";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  plug.presetFilePath = path;
  plug.HandleGUIAction(kCmdLoadPreset);
  fuzzplug::CheckSound(plug);
  fuzzplug::Restore(plug, base);
  return 0;
}
