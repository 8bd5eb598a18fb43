#pragma once
// The custom threshold spectrum and its two outside forms: the binary record that preset files carry
// as hex text, and the ".cth" file.
//
// Record (little-endian, unaligned): magic, version 1, name length a, a name bytes, n, n,
// n frequencies, n, n levels, magic; 28 + a + 16n bytes. ".cth" file: magic, version 1, n,
// n frequencies, n levels; 12 + 16n bytes. Doubles are IEEE 754 binary64.
//
// Every reader here checks each size against the bytes actually present (in 64 bits) before it
// reads, reads into temporaries, and hands values out only when the whole input is valid: band
// count 134, frequencies finite, positive and ascending, levels finite and not negative. Levels
// that are all 0 (a threshold recorded from silence) are valid: the engine takes such a spectrum
// as flat, and whatever the plug-in can hold it must read back.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kCustomThresholdBands = 134;
constexpr uint32_t kCthMagic = 0x43544820;  // the bytes 20 48 54 43
constexpr uint32_t kCthVersion = 1;
// -18 dB as a linear factor. Written out, not computed: files and records must stay byte-exact,
// and 10^(-18/20) rounds to a neighbouring double.
constexpr double kFlatThresholdLevel = 0.1258925411794219;
constexpr std::size_t kCthFileSize = 12 + 16 * static_cast<std::size_t>(kCustomThresholdBands);  // 2156

// One side's threshold. The arrays have fixed addresses for the life of the plug-in, so the display
// and the audio-file analysis may keep pointers to them; every loader overwrites them in place.
struct CustomThresholdSpectrum {
  bool loaded = false;
  int32_t count = 0;
  double frequencies[kCustomThresholdBands] = {};
  double levels[kCustomThresholdBands] = {};
};

// True when n values of each array pass the checks above (n must be 134).
bool IsValidThresholdSpectrum(int n, const double* frequencies, const double* levels);
// True when some level is above 0: a spectrum measured from a signal rather than from silence.
bool HoldsSignal(int n, const double* levels);

// Appends the hex text ("%02X" per byte) of the record to out and returns the record's length in
// bytes; 0 (out unchanged) for a count outside 0 .. 134 or a name too long for a record.
int WriteCustomThresholdHex(std::string* out, const std::string& name, int n, const double* frequencies,
                            const double* levels);
// Decodes hex text into a record and checks it. frequencies and levels have room for 134 values.
// On success name, n and both arrays are written; on failure nothing is written.
bool ReadCustomThresholdHex(const std::string& text, std::string* name, int* n, double* frequencies,
                            double* levels);

enum class CthStatus {
  kOk,
  kCannotOpen,    // no message: the caller shows the path
  kWrongType,     // "Wrong File Type": short, foreign, or values the engine cannot use
  kWrongVersion,  // "Wrong File Version"
  kWrongLen,      // "Wrong File Len": count other than 134, or the arrays are cut short
  kWriteFailed,
};
// The message a failed read shows ("" for kOk, kCannotOpen and kWriteFailed).
const char* CthStatusMessage(CthStatus status);

// Parses the bytes of a ".cth" file; on kOk both arrays (134 values each) are written, otherwise
// nothing is.
CthStatus ParseCthBytes(const unsigned char* data, std::size_t size, double* frequencies, double* levels);
CthStatus ReadCthFileInto(const char* path, double* frequencies, double* levels);
// Writes the file through a temporary beside it, checking every write, the flush and the close,
// then renames it into place; on failure the temporary is removed, an existing file is untouched and
// errno tells why.
CthStatus WriteCthFileFrom(const char* path, int n, const double* frequencies, const double* levels);
