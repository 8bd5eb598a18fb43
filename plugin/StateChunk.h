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
// Reading follows the sections in their fixed order and stops at the first tag that is not the
// next one expected, or after the other side's section: what was read before the stop is applied,
// the rest is left alone. So a chunk from a version that writes more (another section, bytes after
// the last one) loads everything this version knows; a chunk of another chunk version applies
// nothing. A threshold section of another section version is not read, nor are the arrays of one
// with another band count (its name and folder still are); the next tag test follows its version
// word or its count word. The next tag is looked for where the content read ends, not where a
// section's length says it ends: a zero length marks an empty section, and only a partial read
// skips a section (the A/B block) by its length.
// Broken chunks are refused whole, checked before anything is applied: a length word, a section's
// declared payload or data that runs past the end of the chunk (the reader answers -1), an XML
// document that does not read, or a spectrum the engine cannot use (the reader answers 0).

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
  kCut,      // a length word, a section or data runs past the end of the chunk (the reader answers -1)
  kDamaged,  // an XML document that does not read, an unusable spectrum (the reader answers 0)
};

// What one threshold section asks to apply.
struct ThresholdSectionPlan {
  bool read = false;    // name and folder were read (the section was there, non-empty, version 1)
  bool arrays = false;  // and its band count matched: both arrays are taken
  std::string name, folder;
  double frequencies[kCustomThresholdBands] = {};
  double levels[kCustomThresholdBands] = {};
};

// What a state or preset chunk asks to apply, up to where reading stopped.
struct StateChunkPlan {
  int paramsAt = -1;  // the parameters' XML block; -1: the parameters were not reached
  int abAt = -1;      // the A/B store's XML block; -1: not reached, empty, or skipped by a partial read
  ThresholdSectionPlan current, other;
  int end = 0;  // where reading stopped (> 0)
};

// Checks the chunk that starts (with its magic) at pos and fills plan; changes nothing else.
StateChunkStatus PlanStateChunk(const IChunkBuffer& in, int pos, const PresetIdentity& identity, bool partial,
                                StateChunkPlan* plan);
