// The A/B store block: a failed read stores nothing; a successful one stores only finite values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzPlug.h"
#include "framework/state/CMABStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  FuzzPlug plug(true);
  CMABStore store;
  store.SetOwner(&plug);
  for (int i = 1; i < plug.NParams(); ++i) store.AddParam(i);
  IChunkBuffer chunk;
  if (data[0] & 1) {
    chunk.PutText(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  } else {
    chunk.PutBytes(data + 1, static_cast<int>(size - 1));
  }
  std::vector<double> before;
  for (int k = 0; k < store.NEntries(); ++k) before.push_back(store.GetStoredValue(k));
  const int end = store.CMABStore_UnSerialize(&chunk, 0);
  for (int k = 0; k < store.NEntries(); ++k) {
    if (!std::isfinite(store.GetStoredValue(k))) std::abort();
    if (end == 0 && store.GetStoredValue(k) != before[static_cast<size_t>(k)]) std::abort();
  }
  if (end != 0) {
    // Swapping an unclamped stored value in still leaves the parameters in range.
    store.SwapWithCurrent();
    plug.Check();
  }
  return 0;
}
