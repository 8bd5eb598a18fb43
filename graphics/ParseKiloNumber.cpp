#include "graphics/ParseKiloNumber.h"

#include <charconv>
#include <cmath>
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
