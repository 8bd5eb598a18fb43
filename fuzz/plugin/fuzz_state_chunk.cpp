// State chunks from a host or a preset slot: whatever the bytes, a read either stops inside the
// chunk and leaves a sound state (parameters in range, usable spectra) or reports failure and
// changes nothing at all.
#include <cstdint>

#include "FuzzPluginInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  VORNMono& plug = fuzzplug::Plug();
  static const fuzzplug::Bytes base = fuzzplug::Save(plug);
  for (bool partial : {false, true}) {
    IChunkBuffer chunk = fuzzplug::ChunkOf(data, size);
    const int end = partial ? plug.UnserializeStatePartial(&chunk, 0, true) : plug.UnserializeState(&chunk, 0);
    if (end > static_cast<int>(size)) std::abort();  // a stop lies inside the chunk
    if (end <= 0) {
      if (fuzzplug::Save(plug) != base) std::abort();  // a failed read changed something
      continue;
    }
    fuzzplug::CheckSound(plug);
    fuzzplug::Restore(plug, base);
  }
  return 0;
}
