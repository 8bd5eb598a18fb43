#pragma once
// The plug-in's state chunk and preset chunk.
//
// State chunk (integers 32-bit little-endian, doubles binary64 little-endian, no padding):
//   magic, version 4, then four sections, each: tag, payload length N (bytes of payload only), payload
//     parameters         one XML state block (every parameter, preset name = slot 0's name)
//     A/B store          one XML state block named "AB", or nothing (N = 0)
//     current threshold  version 1, name (text), audio folder (text), n, n frequencies, n levels
//     other threshold    the same for the spectrum of the other A/B side (same folder text)
//   A text is a 32-bit length and that many bytes, no terminator; a threshold payload is
//   16 + name + folder + 16n bytes.
// Preset chunk: magic, 4, the parameters section, an empty A/B section (tag, 0): 24 + N bytes.
//
// Reading is all-or-nothing: the whole chunk is checked (lengths in 64 bits against the bytes
// present, XML documents parsed, spectra finite, positive and ascending) before anything is
// applied. Reading stops normally at a section tag that is not the next expected one and after
// the A/B section (the end of a preset chunk); everything before such a stop is applied.

#include <cstdint>

enum StateChunkTag : uint32_t {
  kStateChunkMagic = 0xF0E1D2C3u,
  kParamsSectionTag = 0xF0E1D2C4u,
  kABStoreSectionTag = 0xF0E1D2C5u,
  kCustomThresholdSectionTag = 0xF0E1D2C6u,
  kCustomThresholdBSectionTag = 0xF0E1D2C7u,
};

constexpr int32_t kStateChunkVersion = 4;
constexpr int32_t kCustomThresholdSectionVersion = 1;
