#pragma once
// Bounded copy that never cuts a UTF-8 character in two. A name cut in the middle of a multi-byte
// character would end in a stray lead byte, which TinyXML reads as swallowing the closing quote of
// the attribute: the whole state written with that name would no longer load.

#include <cstddef>
#include <cstring>

inline void CopyTextWholeChars(char* out, std::size_t capacity, const char* in) {
  if (!out || capacity == 0) return;
  if (!in) in = "";
  std::size_t n = 0;
  while (n + 1 < capacity && in[n] != '\0') ++n;
  if (in[n] != '\0') {
    // Cut: step back over continuation bytes to the start of the character that did not fit.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(in[start]) & 0xC0) == 0x80) --start;
    n = start;
  }
  std::memmove(out, in, n);  // the source may be the field itself
  out[n] = '\0';
}
