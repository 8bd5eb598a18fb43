#pragma once
// The XML state block: an int32 text length, then the text of a preset document, no terminator.
// Host state chunks, preset slots and the A/B store carry their parameters in this form.
#include <string>

#include "framework/state/PresetXml.h"

class IChunkBuffer;

// Appends text as one block. False, with out unchanged, when text is empty or too long for a block.
bool AppendXmlStateBlock(const std::string& text, IChunkBuffer* out);

// Reads the block at pos and checks its whole document against the identity. Returns the end
// position of the block, or 0 on any failure (content then unchanged).
int ReadXmlStateBlock(const IChunkBuffer& in, int pos, const PresetIdentity& identity,
                      PresetXmlContent* content);
