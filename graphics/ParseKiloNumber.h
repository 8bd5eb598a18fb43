#pragma once
// Reading numbers the user types into a value field. The reader never depends on the process
// locale (the decimal point is '.'; a value field may also take the comma of a user whose locale
// writes one, which the caller asks for), accepts only plain decimal notation (no "nan", "inf"
// or hexadecimal) and never returns a non-finite value, so typed text cannot put NaN or Inf into
// a parameter.

// Leading blanks, an optional sign, digits with at most one '.', then an optional exponent
// ('e' or 'E', optional sign, at least one digit). Reading stops at the first character that
// cannot continue the number. No number, or a result too large for a double, reads as 0.
double ReadDecimalNumber(const char* text);

// As ReadDecimalNumber, but the first 'k' (else the first 'K') marks both the decimal point and
// a factor of 1000: "2k" is 2000, "1k5" is 1500, "10 kHz" is 10000. Null reads as 0.
double ParseKiloNumber(const char* text);

// The reading of a value field's text: true when the text holds a number as ParseKiloNumber reads
// it, and nothing after that number that would read as more of one, and then *value := that
// number. What follows may name a unit ("10 kHz" is 10000, "1k2K" 1200), but no digit, point, comma
// or sign: "1.2.3", "12,5", "1 2" and "2.5k3" are refused, as are "", "-", ".", "--5", "k", "nan",
// "0x10", an unfinished exponent ("1e") and a number too large for a double. False leaves *value
// untouched: a field keeps its value on such text instead of taking 0.
// With decimalComma (the user's locale writes 12,5) a comma may stand for the number's point:
// "12,5" is 12.5, "2,5k" 2500. The full stop stays a point as well, so "12.5" and the field's own
// prefilled "1000.000" read the same under every locale; a number still has one point at most
// ("1.2,5" and "1,2,5" are refused).
bool ParseWholeKiloNumber(const char* text, double* value, bool decimalComma = false);

// Whether the user's numeric locale writes its decimal point as a comma: LC_NUMERIC as the
// environment gives it (LC_ALL, else LC_NUMERIC, else LANG), looked up without changing the
// process's locale, which stays "C" for everything the plug-in reads and writes. An unknown or
// uninstalled locale counts as "C" (a full stop).
bool UserLocaleHasDecimalComma();
