/*
 * Turns a custom threshold spectrum into two byte forms and back: a record carried as hex text in
 * presets, and the ".cth" file. The writers put every word and double little-endian through PutU32
 * and PutDouble. The readers decode to bytes, check each offset against the real size, and copy
 * values into local arrays. Those arrays must pass IsValidThresholdSpectrum before anything
 * reaches the caller. File reading fills a fixed buffer and hands it to ParseCthBytes; file
 * writing builds the whole byte image in memory before ReplaceFileWithText touches the disk.
 */
#include "plugin/CustomThreshold.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/state/PresetXml.h"

namespace {

// Least significant byte first: 0x01020304 appends 04 03 02 01.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// memcpy copies the bit pattern without breaking aliasing rules, so every double, NaN included,
// round-trips bit for bit through GetDouble.
void PutDouble(std::vector<unsigned char>& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

// The inverse of PutU32. The caller must already have checked that four bytes lie inside the
// buffer.
uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

double GetDouble(const unsigned char* p) {
  uint64_t bits = 0;
  // Runs from p[7] down, so p[0] ends in the low byte, mirroring PutDouble.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Returns -1 for any other character; DecodeHex then drops the whole pair. Both cases are
// accepted, although the writer emits only uppercase.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One record byte per pair of hexadecimal digits; a pair that is not two digits adds nothing, and a
// last single digit of an odd-length text counts on its own.
std::vector<unsigned char> DecodeHex(const std::string& text) {
  std::vector<unsigned char> bytes;
  bytes.reserve(text.size() / 2 + 1);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]);
    // The text "ABC" yields 0xAB, then 0x0C from the lone last digit.
    if (i + 1 >= text.size()) {
      if (hi >= 0) bytes.push_back(static_cast<unsigned char>(hi));
      break;
    }
    const int lo = HexDigit(text[i + 1]);
    if (hi >= 0 && lo >= 0) bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return bytes;
}

// Gives 12 + 16n bytes, so 2156 (kCthFileSize) for n = 134. Unlike the record, it has no name, no
// repeated counts and no trailing magic.
std::vector<unsigned char> BuildCthFile(int n, const double* frequencies, const double* levels) {
  std::vector<unsigned char> out;
  out.reserve(12 + 16 * static_cast<std::size_t>(n));
  PutU32(out, kCthMagic);
  PutU32(out, kCthVersion);
  PutU32(out, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) PutDouble(out, frequencies[i]);
  for (int i = 0; i < n; ++i) PutDouble(out, levels[i]);
  return out;
}

}  // namespace

bool IsValidThresholdSpectrum(int n, const double* frequencies, const double* levels) {
  // n must be exactly 134, so any count the record reader lets through below 134 still fails here.
  if (n != kCustomThresholdBands || !frequencies || !levels) return false;
  for (int i = 0; i < n; ++i) {
    const double f = frequencies[i];
    const double l = levels[i];
    if (!std::isfinite(f) || !(f > 0.0) || !std::isfinite(l) || l < 0.0) return false;
    // Only a decrease fails, so equal neighbouring frequencies pass.
    if (i > 0 && f < frequencies[i - 1]) return false;
  }
  return true;
}

bool HoldsSignal(int n, const double* levels) {
  // False for null levels, n <= 0 or all zeros. A NaN level compares false, so it never counts as
  // signal.
  return levels && n > 0 && std::any_of(levels, levels + n, [](double l) { return l > 0.0; });
}

int WriteCustomThresholdHex(std::string* out, const std::string& name, int n, const double* frequencies,
                            const double* levels) {
  // n = 0 with null arrays is accepted and writes a record of only 28 + a bytes.
  if (!out || n < 0 || n > kCustomThresholdBands || (n > 0 && (!frequencies || !levels))) return 0;
  if (name.size() > 0x7fffffffu - 64) return 0;
  std::vector<unsigned char> rec;
  rec.reserve(28 + name.size() + 16 * static_cast<std::size_t>(n));
  PutU32(rec, kCthMagic);
  PutU32(rec, kCthVersion);
  PutU32(rec, static_cast<uint32_t>(name.size()));
  rec.insert(rec.end(), name.begin(), name.end());
  // The first n is the count word; the second is the frequency array's own count. A third copy
  // precedes the levels, and the reader requires all three to be equal.
  PutU32(rec, static_cast<uint32_t>(n));
  PutU32(rec, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) PutDouble(rec, frequencies[i]);
  PutU32(rec, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) PutDouble(rec, levels[i]);
  PutU32(rec, kCthMagic);
  static const char kDigits[] = "0123456789ABCDEF";
  out->reserve(out->size() + 2 * rec.size());
  // High nibble first: byte 0x3C appends "3C".
  for (unsigned char b : rec) {
    out->push_back(kDigits[b >> 4]);
    out->push_back(kDigits[b & 15]);
  }
  // An empty name with 134 bands gives 2172 bytes, that is 4344 characters appended.
  return static_cast<int>(rec.size());
}

bool ReadCustomThresholdHex(const std::string& text, std::string* name, int* n, double* frequencies,
                            double* levels) {
  if (text.empty()) return false;
  const std::vector<unsigned char> rec = DecodeHex(text);
  const uint64_t size = rec.size();
  const unsigned char* p = rec.data();
  // Every word is checked to lie inside the record before it is read; sizes in 64 bits.
  if (size < 4 || GetU32(p) != kCthMagic) return false;
  if (size < 8 || GetU32(p + 4) != kCthVersion) return false;
  if (size < 12) return false;
  const uint64_t a = GetU32(p + 8);  // a name length above 2^31 is as wrong as a negative one
  // 16 + a <= size guarantees that the count word at 12 + a lies inside the record.
  if (a > 0x7fffffffu || 16 + a > size) return false;
  const uint32_t countWord = GetU32(p + 12 + a);
  // Capping the count at 134 before using it bounds every offset below and keeps f and l from
  // overrunning.
  if (countWord > static_cast<uint32_t>(kCustomThresholdBands)) return false;
  const uint64_t count = countWord;
  const uint64_t freqCountAt = 16 + a;
  if (freqCountAt + 4 > size || GetU32(p + freqCountAt) != countWord) return false;
  const uint64_t freqAt = freqCountAt + 4;
  const uint64_t levelCountAt = freqAt + 8 * count;
  if (levelCountAt + 4 > size || GetU32(p + levelCountAt) != countWord) return false;
  const uint64_t levelAt = levelCountAt + 4;
  // With a = 0 and n = 134: freqAt 20, levelCountAt 1092, levelAt 1096, magicAt 2168, for a total
  // of 2172 bytes. Bytes after the trailing magic are ignored.
  const uint64_t magicAt = levelAt + 8 * count;
  if (magicAt + 4 > size || GetU32(p + magicAt) != kCthMagic) return false;

  double f[kCustomThresholdBands];
  double l[kCustomThresholdBands];
  for (uint64_t i = 0; i < count; ++i) {
    f[i] = GetDouble(p + freqAt + 8 * i);
    l[i] = GetDouble(p + levelAt + 8 * i);
  }
  if (!IsValidThresholdSpectrum(static_cast<int>(count), f, l)) return false;
  // The output pointers are checked only after full validation; a null one still returns false,
  // and nothing is written.
  if (!name || !n || !frequencies || !levels) return false;
  const char* nameBytes = reinterpret_cast<const char*>(p + 12);
  // The name stops at the first NUL within the a name bytes.
  name->assign(nameBytes, static_cast<std::size_t>(strnlen(nameBytes, static_cast<std::size_t>(a))));
  *n = static_cast<int>(count);
  std::memcpy(frequencies, f, sizeof(double) * count);
  std::memcpy(levels, l, sizeof(double) * count);
  return true;
}

const char* CthStatusMessage(CthStatus status) {
  switch (status) {
    case CthStatus::kWrongType: return "Wrong File Type";
    case CthStatus::kWrongVersion: return "Wrong File Version";
    case CthStatus::kWrongLen: return "Wrong File Len";
    default: return "";
  }
}

CthStatus ParseCthBytes(const unsigned char* data, std::size_t size, double* frequencies, double* levels) {
  // A null data pointer is reported as the wrong type, like a foreign file.
  if (!data || size < 4 || GetU32(data) != kCthMagic) return CthStatus::kWrongType;
  if (size < 8 || GetU32(data + 4) != kCthVersion) return CthStatus::kWrongVersion;
  if (size < 12 || GetU32(data + 8) != static_cast<uint32_t>(kCustomThresholdBands)) return CthStatus::kWrongLen;
  // Both arrays must be there whole: a cut file would otherwise mix new and old bands.
  if (size < kCthFileSize) return CthStatus::kWrongLen;
  double f[kCustomThresholdBands];
  double l[kCustomThresholdBands];
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    f[i] = GetDouble(data + 12 + 8 * i);
    // The levels start right after the frequencies, at 12 + 8 * 134 = 1084.
    l[i] = GetDouble(data + 12 + 8 * (kCustomThresholdBands + i));
  }
  // Values the engine cannot use are reported as kWrongType, as the status enum documents.
  if (!IsValidThresholdSpectrum(kCustomThresholdBands, f, l)) return CthStatus::kWrongType;
  if (!frequencies || !levels) return CthStatus::kWrongType;
  std::memcpy(frequencies, f, sizeof f);
  std::memcpy(levels, l, sizeof l);
  return CthStatus::kOk;
}

CthStatus ReadCthFileInto(const char* path, double* frequencies, double* levels) {
  if (!path) return CthStatus::kCannotOpen;
  FILE* file = std::fopen(path, "rb");
  if (!file) return CthStatus::kCannotOpen;
  // A valid file is 2156 bytes; one byte more tells a longer file from a complete one, and the
  // header checks only ever need the first 12.
  unsigned char bytes[kCthFileSize];
  // A short file passes its real byte count, so ParseCthBytes reports the cut. Bytes past
  // kCthFileSize are never read.
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  return ParseCthBytes(bytes, got, frequencies, levels);
}

CthStatus WriteCthFileFrom(const char* path, int n, const double* frequencies, const double* levels) {
  if (!path || !*path || n < 0 || n > kCustomThresholdBands || !frequencies || !levels) {
    // Sets errno so the caller can report bad arguments the same way as a failed write.
    errno = EINVAL;
    return CthStatus::kWriteFailed;
  }
  const std::vector<unsigned char> bytes = BuildCthFile(n, frequencies, levels);
  // Through a temporary beside the target: a failed export never leaves a short file behind.
  return ReplaceFileWithText(path, std::string(bytes.begin(), bytes.end())) ? CthStatus::kOk
                                                                             : CthStatus::kWriteFailed;
}
