#pragma once
// The single-line text field a view shows over the editor: what it displays and where, and the
// editing model (UTF-8 text, caret, selection) that both the headless and the X11 view use, so a
// typed key edits the same way whichever view runs. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopTypes.h"

struct DesktopTextFieldSpec {
  DesktopRect rect;            // view pixels
  std::string face = "Sans";   // font face name
  int sizePx = 12;
  int align = 0;               // 0 left, 1 centred, 2 right
  std::string initialText;     // shown selected in full
};

class DesktopTextField {
 public:
  // The width in pixels of a UTF-8 text in the field's face and size.
  using Measure = std::function<int(const std::string& utf8)>;
  // Space between the field's edge and a left- or right-aligned text.
  static constexpr int kPadding = 3;

  explicit DesktopTextField(const DesktopTextFieldSpec& spec);

  const DesktopTextFieldSpec& Spec() const { return mSpec; }
  const std::string& Text() const { return mText; }
  // Characters (code points), not bytes.
  size_t Length() const;
  size_t SelectionLength() const;
  // Byte offsets; start <= end. Equal when nothing is selected (the caret).
  size_t SelectionStart() const { return mAnchor < mCaret ? mAnchor : mCaret; }
  size_t SelectionEnd() const { return mAnchor < mCaret ? mCaret : mAnchor; }
  size_t Caret() const { return mCaret; }

  std::string SelectedText() const {
    return mText.substr(SelectionStart(), SelectionEnd() - SelectionStart());
  }

  // The default editing of a key: a printable character replaces the selection, Backspace and
  // Delete remove the selection or one character; the arrows, Home and End move the caret and
  // clear the selection, or with Shift extend it; Control+A selects everything and any other
  // Control+character types nothing (copy, cut and paste are the view's, which owns the
  // selections). Other keys do nothing. True when the key was one of these.
  bool ApplyKey(const DesktopKeyEvent& key);
  void Insert(const std::string& utf8);
  void SelectAll();
  void EraseSelection();
  // Moves the caret to the character boundary at or before byteOffset; extend keeps the other end
  // of the selection where it is.
  void SetCaret(size_t byteOffset, bool extend = false);

  // Where the text starts, in view pixels, for the field's alignment; drawing and hit testing
  // both use it so a click lands where the text is shown.
  int TextLeft(const Measure& measure) const;
  // The caret position nearest to view x: the boundary between the two characters around x.
  size_t OffsetAt(int viewX, const Measure& measure) const;

 private:
  size_t PrevBoundary(size_t pos) const;
  size_t NextBoundary(size_t pos) const;

  DesktopTextFieldSpec mSpec;
  std::string mText;
  size_t mAnchor = 0;
  size_t mCaret = 0;
};

// The UTF-8 form of a code point (surrogates and values above U+10FFFF give U+FFFD).
std::string Utf8FromCodePoint(uint32_t cp);
// Code points in a UTF-8 string (a stray continuation byte is not counted).
size_t Utf8Length(const std::string& s);
// The code points of a UTF-8 string; each byte that starts no well-formed sequence (a bad or
// missing continuation byte, an overlong form, a surrogate, a value above U+10FFFF) gives U+FFFD.
std::vector<uint32_t> Utf8CodePoints(const std::string& s);
