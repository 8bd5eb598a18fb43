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
// present, XML documents parsed, every section read whole within its length, spectra usable, no
// bytes left over) before anything is applied. A chunk ends after its A/B section (a preset chunk)
// or after the other side's threshold section; a threshold section of length 0 carries nothing.

#include <cstdint>
#include <string>

#include "framework/IChunkBuffer.h"
#include "framework/state/PresetXml.h"
#include "plugin/CustomThreshold.h"

enum StateChunkTag : uint32_t {
  kStateChunkMagic = 0xF0E1D2C3u,
  kParamsSectionTag = 0xF0E1D2C4u,
  kABStoreSectionTag = 0xF0E1D2C5u,
  kCustomThresholdSectionTag = 0xF0E1D2C6u,
  kCustomThresholdBSectionTag = 0xF0E1D2C7u,
};

constexpr int32_t kStateChunkVersion = 4;
constexpr int32_t kCustomThresholdSectionVersion = 1;

enum class StateChunkStatus {
  kOk,
  kCut,      // a section runs past the end of the chunk (the reader answers -1)
  kDamaged,  // anything else that is not a chunk this plug-in wrote (the reader answers 0)
};

// What one threshold section asks to apply.
struct ThresholdSectionPlan {
  bool present = false;  // false: the section was empty
  std::string name, folder;
  double frequencies[kCustomThresholdBands] = {};
  double levels[kCustomThresholdBands] = {};
};

// What a whole state or preset chunk asks to apply.
struct StateChunkPlan {
  int paramsAt = 0;         // the parameters' XML block
  int abAt = -1;            // the A/B store's XML block; -1: empty, or skipped by a partial read
  bool thresholds = false;  // the chunk has its threshold sections (not a preset chunk)
  ThresholdSectionPlan current, other;
  int end = 0;  // the position after the chunk
};

// Checks the chunk that starts (with its magic) at pos and fills plan; changes nothing else.
StateChunkStatus PlanStateChunk(const IChunkBuffer& in, int pos, const PresetIdentity& identity, bool partial,
                                StateChunkPlan* plan);
