#include "framework/IChunkBuffer.h"

#include <climits>
#include <cstring>

namespace {

void StoreLE(std::uint64_t bits, int width, unsigned char* out) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::uint64_t LoadLE(const unsigned char* in, int width) {
  std::uint64_t bits = 0;
  for (int i = 0; i < width; ++i) bits |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return bits;
}

}  // namespace

unsigned char* IChunkBuffer::Resize(int n) {
  bytes_.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return GetBytes();
}

int IChunkBuffer::PutBytes(const void* src, int n) {
  const int size = Size();
  if (!src || n <= 0 || n > INT_MAX - size) return size;
  const auto* p = static_cast<const unsigned char*>(src);
  bytes_.insert(bytes_.end(), p, p + n);
  return Size();
}

int IChunkBuffer::Put(std::int32_t value) {
  unsigned char raw[4];
  StoreLE(static_cast<std::uint32_t>(value), 4, raw);
  return PutBytes(raw, 4);
}

int IChunkBuffer::Put(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  unsigned char raw[8];
  StoreLE(bits, 8, raw);
  return PutBytes(raw, 8);
}

int IChunkBuffer::PutText(const char* text, int length) {
  if (!text || length < 0) length = 0;
  Put(static_cast<std::int32_t>(length));
  return PutBytes(text, length);
}

int IChunkBuffer::Get(std::int32_t* out, int pos) const {
  // pos > size - width rather than pos + width > size: no overflow near INT_MAX.
  if (pos < 0 || pos > Size() - 4) return -1;
  if (out) *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(LoadLE(bytes_.data() + pos, 4)));
  return pos + 4;
}

int IChunkBuffer::Get(double* out, int pos) const {
  if (pos < 0 || pos > Size() - 8) return -1;
  if (out) {
    const std::uint64_t bits = LoadLE(bytes_.data() + pos, 8);
    std::memcpy(out, &bits, sizeof bits);
  }
  return pos + 8;
}

int IChunkBuffer::GetText(std::string* out, int pos) const {
  std::int32_t length = 0;
  const int start = Get(&length, pos);
  if (start < 0 || length < 0) return -1;
  // In 64 bits: a huge length word must not wrap around into a position that looks valid.
  const long long end = static_cast<long long>(start) + length;
  if (end > Size()) {
    // A length that does not fit gives the empty text and the end it announces, beyond the size:
    // nothing past the size is read, every later read from there fails, and a state reader leaves
    // the text it reads into empty. An end past the int range cannot be told and is refused.
    if (end > INT_MAX) return -1;
    if (out) out->clear();
    return static_cast<int>(end);
  }
  if (out) {
    const char* text = reinterpret_cast<const char*>(bytes_.data() + start);
    out->assign(text, strnlen(text, static_cast<size_t>(length)));
  }
  return static_cast<int>(end);
}
