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
