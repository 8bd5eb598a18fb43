// The chunk buffer's readers at every position an input can name: a result is -1 or lies inside
// the buffer (a text whose length runs past the end: its end, with the empty text), and a text never
// holds more than its length word announced.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/IChunkBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  IChunkBuffer chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  // Walk the buffer the way a state reader does, each step's kind chosen by the byte at pos.
  int pos = 0;
  for (int step = 0; step < 64 && pos >= 0 && pos < chunk.Size(); ++step) {
    const int kind = data[pos] % 3;
    int next;
    if (kind == 0) {
      std::int32_t v = 0;
      next = chunk.Get(&v, pos + 1);
      if (next != -1 && next != pos + 5) std::abort();
    } else if (kind == 1) {
      double v = 0;
      next = chunk.Get(&v, pos + 1);
      if (next != -1 && next != pos + 9) std::abort();
    } else {
      std::string text;
      std::int32_t length = 0;
      const bool hasWord = chunk.Get(&length, pos + 1) > 0;
      next = chunk.GetText(&text, pos + 1);
      if (next != -1) {
        if (!hasWord || length < 0 || text.size() > static_cast<size_t>(length)) std::abort();
        // An end beyond the size comes only with the empty text of a length that did not fit.
        if (next > chunk.Size() && !text.empty()) std::abort();
      }
    }
    pos = next;
  }
  // Positions no walk reaches: before the start and near the int range's end.
  for (int p : {-1, -4, -8, INT_MIN, INT_MAX, INT_MAX - 3, INT_MAX - 7, chunk.Size(), chunk.Size() - 3}) {
    std::int32_t i = 0;
    double d = 0;
    std::string t;
    const int a = chunk.Get(&i, p), b = chunk.Get(&d, p), c = chunk.GetText(&t, p);
    if ((a != -1 && a > chunk.Size()) || (b != -1 && b > chunk.Size()) || (c > chunk.Size() && !t.empty()))
      std::abort();
  }
  return 0;
}
