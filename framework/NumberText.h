#pragma once
// Numbers as text in preset documents. Both directions ignore the process locale: a host that runs
// with a decimal-comma locale must still write "0.500000" and read it back as one half.
#include <string>

// "%.*f" in the C locale: fixed notation with precision digits after the point (0 to 17).
std::string FormatFixed(double value, int precision);

// "%f" in the C locale: fixed notation, six digits after the point.
inline std::string FormatFixed6(double value) { return FormatFixed(value, 6); }

// Reads a double from the start of text the way "%lf" would in the C locale (leading blanks, sign,
// decimal, exponent, hex and the words inf/nan). Returns false when text is null or does not start
// with a number, and also when the number is not finite: such a value must never reach a parameter.
bool ParseFiniteDouble(const char* text, double* out);

// The value a preset document gives back for value: printed like "%f" and read again. Allocates
// nothing. A value the text cannot carry (not finite) comes back unchanged.
double KeptAsFixed6(double value);
