#pragma once
// The byte buffer in which serialized state travels: host state chunks, preset slot data and XML
// state blocks. Numbers are stored little-endian and unaligned whatever the machine (int32 in 4
// bytes, IEEE 754 double in 8); texts as an int32 length followed by the bytes, no terminator.
// Readers take a position and return the position just behind what they read, or -1 when the
// value does not lie wholly inside the buffer (the output is then left unchanged).

#include <cstdint>
#include <string>
#include <vector>

class IChunkBuffer {
 public:
  int Size() const { return static_cast<int>(bytes_.size()); }
  // The first byte; null when the buffer is empty.
  unsigned char* GetBytes() { return bytes_.empty() ? nullptr : bytes_.data(); }
  const unsigned char* GetBytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  // size := max(n, 0); the first min(old, new) bytes stay. Returns the first byte (null for 0).
  unsigned char* Resize(int n);
  void Clear() { Resize(0); }

  // Appenders return the new size. An append that would take the size past the int range is
  // refused and returns the old size, so callers can check newSize == oldSize + width.
  int PutBytes(const void* src, int n);
  int Put(std::int32_t value);
  int Put(double value);
  // Length word, then the bytes. A negative length or a null text is written as the empty text.
  int PutText(const char* text, int length);

  int Get(std::int32_t* out, int pos) const;
  int Get(double* out, int pos) const;
  // Reads a length word and that many bytes into out, stopping at a zero byte among them, and
  // returns the position after them. A length that runs past the end gives the empty text and that
  // position beyond the size (every read from there fails); -1, with out unchanged, for a position
  // without a whole length word, a negative length, or an end beyond the int range.
  int GetText(std::string* out, int pos) const;

 private:
  std::vector<unsigned char> bytes_;
};
