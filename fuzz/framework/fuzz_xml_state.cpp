// The XML state block. The first byte chooses the framing: odd wraps the rest as a text with the
// right length word (so the fuzzer works on the document), even reads the rest as a raw chunk.
// A failed read changes no value and no slot name; a successful one leaves finite, clamped values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzPlug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  FuzzPlug plug(true);
  IChunkBuffer chunk;
  if (data[0] & 1) {
    chunk.PutText(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  } else {
    chunk.PutBytes(data + 1, static_cast<int>(size - 1));
  }
  const bool flaggedOnly = data[0] & 2;
  const auto before = plug.Values();
  const int end = plug.UnserializeParams(&chunk, 0, flaggedOnly);
  plug.Check();
  if (end == 0) {
    if (plug.Values() != before || std::string(plug.GetPresetSlotName(0)) != "start") std::abort();
    return 0;
  }
  if (end < 4 || end > chunk.Size()) std::abort();
  // What was read writes out as a state that reads back, and writing again gives the same text
  // (values printed with six decimals and names made well-formed UTF-8 settle after one write).
  IChunkBuffer first;
  if (!plug.SerializeParams(&first)) std::abort();
  plug.SetPresetSlotName(0, "other");
  if (plug.UnserializeParams(&first, 0, false) != first.Size()) std::abort();
  plug.Check();
  IChunkBuffer second;
  if (!plug.SerializeParams(&second) || second.Size() != first.Size()) std::abort();
  if (std::memcmp(first.GetBytes(), second.GetBytes(), static_cast<size_t>(first.Size())) != 0) std::abort();
  return 0;
}
