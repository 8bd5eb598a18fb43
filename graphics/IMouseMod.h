#pragma once
// The records that the platform view hands to the graphics core with every mouse and key event.

// Mouse buttons and modifier keys of one event. The views set R also for a left click made with
// Command held. wheel is set by IGraphics::OnMouseWheel before a control sees the record and is
// false for every other event, so a view must not reuse a wheel event's record for a later event.
struct IMouseMod {
  bool L = false;
  bool R = false;
  bool S = false;  // Shift
  bool C = false;  // Control
  bool A = false;  // Alt (Option)
  bool W = false;  // wheel event

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool left, bool right = false, bool shift = false, bool control = false,
                      bool alt = false, bool wheel = false)
      : L(left), R(right), S(shift), C(control), A(alt), W(wheel) {}
};

// The key codes of IGraphics::OnKeyDown. Views deliver no other keys.
enum KeyCode : int {
  KEY_SPACE = 0,
  KEY_UPARROW = 1,
  KEY_DOWNARROW = 2,
  KEY_LEFTARROW = 3,
  KEY_RIGHTARROW = 4,
  KEY_DIGIT_0 = 5,  // '0'..'9' are 5..14
  KEY_DIGIT_9 = 14,
  KEY_ALPHA_A = 15,  // 'A'..'Z' in either case are 15..40
  KEY_ALPHA_Z = 40,
};

// The key code of an ASCII character, or -1 for a key that is not delivered.
constexpr int KeyCodeForChar(char c) {
  if (c == ' ') return KEY_SPACE;
  if (c >= '0' && c <= '9') return KEY_DIGIT_0 + (c - '0');
  if (c >= 'A' && c <= 'Z') return KEY_ALPHA_A + (c - 'A');
  if (c >= 'a' && c <= 'z') return KEY_ALPHA_A + (c - 'a');
  return -1;
}
