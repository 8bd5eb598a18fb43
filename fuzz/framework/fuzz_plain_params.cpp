// The plain parameter block: a block of any length at any position either applies finite, clamped
// values and returns its end, or applies nothing.
#include <cstdint>
#include <cstdlib>

#include "FuzzPlug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  FuzzPlug plug(false);
  const bool flaggedOnly = data[0] & 1;
  const int pos = (data[0] >> 1) % 16;  // a few bytes of other data in front of the block
  IChunkBuffer chunk;
  chunk.PutBytes(data + 1, static_cast<int>(size - 1));
  const auto before = plug.Values();
  const int end = plug.UnserializeParams(&chunk, pos, flaggedOnly);
  plug.Check();
  if (end == -1) {
    if (plug.Values() != before) std::abort();
  } else if (end != pos + 8 * plug.NParams()) {
    std::abort();
  }
  // The written block reads back into the same values.
  IChunkBuffer out;
  if (!plug.SerializeParams(&out)) std::abort();
  const auto written = plug.Values();
  if (plug.UnserializeParams(&out, 0, false) != out.Size() || plug.Values() != written) std::abort();
  return 0;
}
