/*
 * Implements the UTF-8 helpers and the text field's editing model: the text is kept as UTF-8
 * bytes, and caret and anchor are byte offsets that the boundary helpers keep on character starts.
 * ApplyKey turns each edit into a selection and then calls EraseSelection or Insert, while
 * TextLeft and OffsetAt map between view pixels and offsets through the caller's Measure.
 */
#include "platform/desktop/DesktopTextField.h"

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::string Utf8FromCodePoint(uint32_t cp) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so they are encoded as U+FFFD
  // instead.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Example: U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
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
  // Only lead bytes are counted, so "é" (C3 A9) counts as 1.
  for (unsigned char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

std::vector<uint32_t> Utf8CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char lead = s[i];
    // The sequence length comes from the lead byte's high bits; a continuation byte or 0xF8 and
    // above gives 0, which fails the check below.
    const int n = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
    uint32_t cp = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    // A sequence cut short by the end of the string fails here.
    bool ok = n > 0 && i + static_cast<size_t>(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const unsigned char c = s[i + static_cast<size_t>(k)];
      ok = IsContinuation(c);
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Each entry is the smallest value that needs n bytes; anything below it is an overlong form,
    // so C0 80 decodes to 0 and fails.
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kSmallest[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    out.push_back(ok ? cp : 0xFFFD);
    // After a failure only one byte is skipped, so the next byte is decoded afresh and each bad
    // byte gives one U+FFFD.
    i += ok ? static_cast<size_t>(n) : 1;
  }
  return out;
}

DesktopTextField::DesktopTextField(const DesktopTextFieldSpec& spec) : mSpec(spec), mText(spec.initialText) {
  // Selecting the initial text makes the first typed character replace it.
  SelectAll();
}

size_t DesktopTextField::Length() const { return Utf8Length(mText); }

size_t DesktopTextField::SelectionLength() const {
  // Selection offsets are bytes, so the selected substring is counted in code points.
  return Utf8Length(mText.substr(SelectionStart(), SelectionEnd() - SelectionStart()));
}

void DesktopTextField::SelectAll() {
  mAnchor = 0;
  mCaret = mText.size();
}

void DesktopTextField::SetCaret(size_t byteOffset, bool extend) {
  if (byteOffset > mText.size()) byteOffset = mText.size();
  while (byteOffset > 0 && byteOffset < mText.size() && IsContinuation(mText[byteOffset])) --byteOffset;
  mCaret = byteOffset;
  if (!extend) mAnchor = mCaret;
}

int DesktopTextField::TextLeft(const Measure& measure) const {
  const int w = mSpec.rect.Width();
  // Centred text gets no padding; text wider than the field starts left of rect.left.
  if (mSpec.align == 1) return mSpec.rect.left + (w - measure(mText)) / 2;
  if (mSpec.align == 2) return mSpec.rect.left + w - kPadding - measure(mText);
  return mSpec.rect.left + kPadding;
}

size_t DesktopTextField::OffsetAt(int viewX, const Measure& measure) const {
  const int left = TextLeft(measure);
  size_t pos = 0;
  int before = 0;
  while (pos < mText.size()) {
    const size_t next = NextBoundary(pos);
    const int after = measure(mText.substr(0, next));
    // Past the middle of this character: the caret goes after it.
    if (viewX - left < (before + after + 1) / 2) return pos;
    pos = next;
    before = after;
  }
  return mText.size();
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
  const bool extend = key.mods.shift;
  switch (key.key) {
    case DesktopKey::kCharacter:
    case DesktopKey::kSpace: {
      const uint32_t ch = key.key == DesktopKey::kSpace ? ' ' : key.character;
      if (key.mods.control) {
        if (ch == 'a' || ch == 'A') SelectAll();
        return true;
      }
      // Control characters and DEL insert nothing and report the key as unhandled.
      if (ch < 32 || ch == 127) return false;
      Insert(Utf8FromCodePoint(ch));
      return true;
    }
    case DesktopKey::kBackspace:
      // With no selection, the anchor moves one character back so a single EraseSelection removes
      // it; at offset 0 nothing is erased.
      if (!selected) mAnchor = PrevBoundary(mCaret);
      EraseSelection();
      return true;
    case DesktopKey::kDelete:
      // Delete does the same forward; at the end of the text nothing is erased.
      if (!selected) mAnchor = NextBoundary(mCaret);
      EraseSelection();
      return true;
    case DesktopKey::kLeft:
      // Without Shift, an existing selection collapses to its start rather than moving by a
      // character.
      SetCaret(extend || !selected ? PrevBoundary(mCaret) : SelectionStart(), extend);
      return true;
    case DesktopKey::kRight:
      SetCaret(extend || !selected ? NextBoundary(mCaret) : SelectionEnd(), extend);
      return true;
    // The field has one line, so Up acts as Home and Down as End.
    case DesktopKey::kUp:
    case DesktopKey::kHome:
      SetCaret(0, extend);
      return true;
    case DesktopKey::kDown:
    case DesktopKey::kEnd:
      SetCaret(mText.size(), extend);
      return true;
    default:
      return false;
  }
}
