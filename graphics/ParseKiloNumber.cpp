#include "graphics/ParseKiloNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double ReadDecimalNumber(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');

  // The accepted characters without the sign; std::from_chars reads them in the C notation
  // whatever the locale.
  const char* start = p;
  int mantissaDigits = 0;
  while (IsDigit(*p)) ++p, ++mantissaDigits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }

  double value = 0.0;
  const std::from_chars_result r = std::from_chars(start, p, value, std::chars_format::general);
  // Overflow reports result_out_of_range and leaves value alone; underflow to zero is harmless.
  if (r.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

double ParseKiloNumber(const char* text) {
  if (!text) return 0.0;
  std::string copy(text);
  std::string::size_type k = copy.find('k');
  if (k == std::string::npos) k = copy.find('K');
  if (k == std::string::npos) return ReadDecimalNumber(copy.c_str());
  copy[k] = '.';
  const double value = ReadDecimalNumber(copy.c_str()) * 1000.0;
  return std::isfinite(value) ? value : 0.0;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Digits with at most one '.' from p up to end; counts the digits, tells whether a point came.
// The position where the run stops.
const char* SkipMantissa(const char* p, const char* end, int* digits, bool* point) {
  *digits = 0;
  *point = false;
  for (; p < end; ++p) {
    if (IsDigit(*p)) {
      ++*digits;
    } else if (*p == '.' && !*point) {
      *point = true;
    } else {
      break;
    }
  }
  return p;
}

}  // namespace

bool ParseWholeKiloNumber(const char* text, double* value) {
  if (!text || !value) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  if (p < end && (*p == '+' || *p == '-')) ++p;

  // The number without its sign and kilo letter, as std::from_chars reads it.
  std::string plain;
  bool kilo = false;
  int digits = 0;
  bool point = false;
  const char* q = SkipMantissa(p, end, &digits, &point);
  if (q < end && (*q == 'k' || *q == 'K')) {
    // The kilo letter: only digits may follow it, and only when it stands for the decimal point.
    int after = 0;
    bool secondPoint = false;
    const char* r = SkipMantissa(q + 1, end, &after, &secondPoint);
    if (r != end || secondPoint || (point && after > 0) || digits + after == 0) return false;
    kilo = true;
    plain.assign(p, q);
    if (!point) plain += '.';
    plain.append(q + 1, end);
  } else {
    if (digits == 0) return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
      const char* e = q + 1;
      if (e < end && (*e == '+' || *e == '-')) ++e;
      if (e == end || !IsDigit(*e)) return false;
      while (e < end && IsDigit(*e)) ++e;
      q = e;
    }
    if (q != end) return false;
    plain.assign(p, end);
  }
  // A number beyond the range of a double (either way) is refused rather than read as the 0
  // ParseKiloNumber gives it.
  double magnitude = 0.0;
  const std::from_chars_result r =
      std::from_chars(plain.data(), plain.data() + plain.size(), magnitude, std::chars_format::general);
  const bool read = r.ec == std::errc() && r.ptr == plain.data() + plain.size();
  if (!read || !std::isfinite(kilo ? magnitude * 1000.0 : magnitude)) return false;
  *value = ParseKiloNumber(text);
  return true;
}
