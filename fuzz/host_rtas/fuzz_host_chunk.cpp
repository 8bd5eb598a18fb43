// A host state chunk as the host hands it to a product instance: first the bytes as a whole chunk
// (the size field and header taken as they come), then the bytes as the payload behind a sound
// header. Either load may be refused; the instance must stay whole, and the saved state afterwards
// must be one the instance itself reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host_rtas/IPlugProcess.h"
#include "host_rtas/IPlugRTAS.h"

namespace {

IPlugProcessRTAS* Instance() {
  static IPlugProcessRTAS* process = [] {
    auto* p = new IPlugProcessRTAS(FourCC("QN35"));
    p->BuildHostControls();
    return p;
  }();
  return process;
}

void PutLE32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  IPlugProcessRTAS* p = Instance();
  const OSType id = FourCC("QN35");

  std::vector<unsigned char> raw(data, data + size);
  PlugInChunk whole{raw.data(), static_cast<int>(raw.size())};
  p->LoadStateChunk(id, &whole);
  bool equal = false;
  p->CompareStateChunk(&whole, &equal);

  std::vector<unsigned char> framed(56 + size, 0);
  PutLE32(framed.data(), static_cast<uint32_t>(framed.size()));
  PutLE32(framed.data() + 20, id);
  if (size > 0) std::memcpy(framed.data() + 56, data, size);
  PlugInChunk payload{framed.data(), static_cast<int>(framed.size())};
  p->LoadStateChunk(id, &payload);

  // Whatever was applied, the instance's own state still goes round.
  int measured = 0;
  if (p->MeasureStateChunk(id, &measured) != 0 || measured < 56) std::abort();
  std::vector<unsigned char> saved(static_cast<size_t>(measured));
  PlugInChunk out{saved.data(), measured};
  if (p->SaveStateChunk(id, &out) != 0) std::abort();
  if (p->LoadStateChunk(id, &out) != 0) std::abort();
  return 0;
}
