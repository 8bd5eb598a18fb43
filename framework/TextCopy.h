#pragma once
// Bounded copy into a fixed text field: never writes past the field, always terminates, and takes
// a null source as the empty text. Longer texts are cut at the field's capacity.

#include <cstddef>
#include <cstring>

inline void CopyText(char* out, std::size_t capacity, const char* in) {
  if (!out || capacity == 0) return;
  if (!in) in = "";
  std::size_t n = 0;
  while (n + 1 < capacity && in[n] != '\0') ++n;
  std::memcpy(out, in, n);
  out[n] = '\0';
}

template <std::size_t N>
inline void CopyText(char (&out)[N], const char* in) {
  CopyText(out, N, in);
}
