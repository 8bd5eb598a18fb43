#pragma once
// Reading numbers the user types into a value field. The reader never depends on the process
// locale (the decimal point is always '.'), accepts only plain decimal notation (no "nan", "inf"
// or hexadecimal) and never returns a non-finite value, so typed text cannot put NaN or Inf into
// a parameter.

// Leading blanks, an optional sign, digits with at most one '.', then an optional exponent
// ('e' or 'E', optional sign, at least one digit). Reading stops at the first character that
// cannot continue the number. No number, or a result too large for a double, reads as 0.
double ReadDecimalNumber(const char* text);

// As ReadDecimalNumber, but the first 'k' (else the first 'K') marks both the decimal point and
// a factor of 1000: "2k" is 2000, "1k5" is 1500, "10 kHz" is 10000. Null reads as 0.
double ParseKiloNumber(const char* text);

// The reading of a value field's text: true when the whole text, blanks around it aside, is one
// number in the notation above, and then *value := ParseKiloNumber(text). A number is an optional
// sign and digits with at most one '.', with an exponent only when there is no kilo letter; the
// kilo letter appears once, and digits follow it only when no '.' comes before it ("1k5", "2.5k",
// "k5"). False, *value untouched, for anything else: "", "-", ".", "1.2.3", "--5", "1k2K", "10 kHz"
// or a number too large for a double. A field keeps its value on such text instead of taking 0.
bool ParseWholeKiloNumber(const char* text, double* value);
