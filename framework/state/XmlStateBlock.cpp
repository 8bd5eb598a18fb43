/*
 * Writes and reads the length-prefixed XML state block. A short append rolls the buffer back to
 * its old size. The reader returns 0 unless the whole document parses and matches the identity, so
 * callers apply nothing on failure.
 */
#include "framework/state/XmlStateBlock.h"

#include <climits>

#include "framework/IChunkBuffer.h"

bool AppendXmlStateBlock(const std::string& text, IChunkBuffer* out) {
  if (!out || text.empty()) return false;
  const int before = out->Size();
  // This keeps before, the 4-byte length word and the text within int, so the end position
  // compared below cannot overflow.
  if (text.size() > static_cast<size_t>(INT_MAX - 4 - before)) return false;
  const int length = static_cast<int>(text.size());
  if (out->PutText(text.data(), length) != before + 4 + length) {
    out->Resize(before);
    return false;
  }
  return true;
}

int ReadXmlStateBlock(const IChunkBuffer& in, int pos, const PresetIdentity& identity,
                      PresetXmlContent* content) {
  std::string text;
  const int end = in.GetText(&text, pos);
  // A length word of 0 (or a block cut short) leaves no document to read.
  if (end <= 0 || text.empty()) return 0;
  if (ReadPresetXml(text.c_str(), identity.vendor, identity.name, content) != PresetXmlStatus::kOk) return 0;
  return end;
}
