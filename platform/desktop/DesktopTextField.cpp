#include "platform/desktop/DesktopTextField.h"

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string Utf8FromCodePoint(uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

DesktopTextField::DesktopTextField(const DesktopTextFieldSpec& spec) : mSpec(spec), mText(spec.initialText) {
  SelectAll();
}

size_t DesktopTextField::Length() const { return Utf8Length(mText); }

size_t DesktopTextField::SelectionLength() const {
  return Utf8Length(mText.substr(SelectionStart(), SelectionEnd() - SelectionStart()));
}

void DesktopTextField::SelectAll() {
  mAnchor = 0;
  mCaret = mText.size();
}

void DesktopTextField::SetCaret(size_t byteOffset) {
  if (byteOffset > mText.size()) byteOffset = mText.size();
  while (byteOffset > 0 && byteOffset < mText.size() && IsContinuation(mText[byteOffset])) --byteOffset;
  mAnchor = mCaret = byteOffset;
}

size_t DesktopTextField::PrevBoundary(size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && IsContinuation(mText[pos])) --pos;
  return pos;
}

size_t DesktopTextField::NextBoundary(size_t pos) const {
  if (pos >= mText.size()) return mText.size();
  ++pos;
  while (pos < mText.size() && IsContinuation(mText[pos])) ++pos;
  return pos;
}

void DesktopTextField::EraseSelection() {
  const size_t start = SelectionStart();
  mText.erase(start, SelectionEnd() - start);
  mAnchor = mCaret = start;
}

void DesktopTextField::Insert(const std::string& utf8) {
  EraseSelection();
  mText.insert(mCaret, utf8);
  mCaret += utf8.size();
  mAnchor = mCaret;
}

bool DesktopTextField::ApplyKey(const DesktopKeyEvent& key) {
  const bool selected = SelectionStart() != SelectionEnd();
  switch (key.key) {
    case DesktopKey::kCharacter:
    case DesktopKey::kSpace: {
      const uint32_t ch = key.key == DesktopKey::kSpace ? ' ' : key.character;
      if (ch < 32 || ch == 127) return false;
      Insert(Utf8FromCodePoint(ch));
      return true;
    }
    case DesktopKey::kBackspace:
      if (!selected) mAnchor = PrevBoundary(mCaret);
      EraseSelection();
      return true;
    case DesktopKey::kDelete:
      if (!selected) mAnchor = NextBoundary(mCaret);
      EraseSelection();
      return true;
    case DesktopKey::kLeft:
      SetCaret(selected ? SelectionStart() : PrevBoundary(mCaret));
      return true;
    case DesktopKey::kRight:
      SetCaret(selected ? SelectionEnd() : NextBoundary(mCaret));
      return true;
    case DesktopKey::kUp:
    case DesktopKey::kHome:
      SetCaret(0);
      return true;
    case DesktopKey::kDown:
    case DesktopKey::kEnd:
      SetCaret(mText.size());
      return true;
    default:
      return false;
  }
}
