// Preset files: the bytes are written to a file and handed to the three loaders. A failed load
// changes no value and leaves the target slot as it was.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzPlug.h"
#include "tests/support/TempDir.h"

namespace {

// One folder per process, removed at exit. Plain arrays: no destructor runs before the cleanup.
char gFolder[4096];
char gFile[4112];

void RemoveFolder() {
  std::remove(gFile);
  rmdir(gFolder);
}

std::string Folder() {
  if (gFolder[0] == '\0') {
    std::string tmpl = vorn::test::TempPattern("vorn_fuzz_preset_XXXXXX");
    if (tmpl.size() + 1 >= sizeof gFolder || !mkdtemp(tmpl.data())) std::abort();
    std::snprintf(gFolder, sizeof gFolder, "%s/", tmpl.c_str());
    std::snprintf(gFile, sizeof gFile, "%sin.vrx", gFolder);
    std::atexit(RemoveFolder);
  }
  return gFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string folder = Folder();
  if (FILE* f = std::fopen((folder + "in.vrx").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  FuzzPlug plug(true);
  const auto before = plug.Values();
  std::string presetName = "unset", dataText = "unset";
  plug.IsPresetXMLFileLoadable("V", "N", "1.0", folder, "in", ".vrx");
  const bool loaded = plug.LoadPresetXMLFileWithData("V", "N", "1.0", folder, "in", ".vrx", &presetName,
                                                     size % 2, true, &dataText);
  plug.Check();
  if (!loaded && (plug.Values() != before || presetName != "unset" || dataText != "unset")) std::abort();

  IPresetSlot* slot = plug.GetPresetSlot(1);
  if (plug.LoadPresetXMLFile("V", "N", "1.0", slot, folder, "in", ".vrx", false)) {
    // The slot holds a preset that applies cleanly, clamped.
    if (!slot->initialised || !plug.LoadPresetSlot(1, false)) std::abort();
    plug.Check();
  } else if (slot->initialised || slot->chunk.Size() != 0) {
    std::abort();
  }
  return 0;
}
