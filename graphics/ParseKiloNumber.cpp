#include "graphics/ParseKiloNumber.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of text (after blanks): true with its value and the position
// after it when it has at least one digit and is finite.
bool ReadDecimalPrefix(const char* text, double* value, const char** after) {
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
  if (mantissaDigits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      p = e;
    }
  }

  double v = 0.0;
  const std::from_chars_result r = std::from_chars(start, p, v, std::chars_format::general);
  // Overflow reports result_out_of_range and leaves v alone; underflow to zero is harmless.
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  *value = negative ? -v : v;
  *after = p;
  return true;
}

}  // namespace

double ReadDecimalNumber(const char* text) {
  if (!text) return 0.0;
  double value = 0.0;
  const char* after = nullptr;
  return ReadDecimalPrefix(text, &value, &after) ? value : 0.0;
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

bool ParseWholeKiloNumber(const char* text, double* value, bool decimalComma) {
  if (!text || !value) return false;
  std::string copy(text);
  std::string::size_type k = copy.find('k');
  if (k == std::string::npos) k = copy.find('K');
  if (k != std::string::npos) copy[k] = '.';
  // The first comma as a point: where it is not the number's point the number ends before it, and
  // the comma, still in the text's rest, refuses the text below.
  if (decimalComma) {
    const std::string::size_type comma = copy.find(',');
    if (comma != std::string::npos) copy[comma] = '.';
  }
  double read = 0.0;
  const char* after = nullptr;
  if (!ReadDecimalPrefix(copy.c_str(), &read, &after)) return false;
  // What follows the number may name a unit ("10 kHz", "5 dB"), but nothing that reads as more of a
  // number: "1.2.3", "12,5" or "1 2" hold a second number the reading would silently drop, and
  // "1e" an exponent left unfinished.
  const char* rest = text + (after - copy.c_str());
  if (*rest == 'e' || *rest == 'E') return false;
  for (const char* p = rest; *p; ++p) {
    if (IsDigit(*p) || *p == '.' || *p == ',' || *p == '+' || *p == '-') return false;
  }
  if (k != std::string::npos) read *= 1000.0;
  if (!std::isfinite(read)) return false;
  *value = read;
  return true;
}

bool UserLocaleHasDecimalComma() {
  // newlocale with "" reads the environment as setlocale would, but only into this object.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const char* point = nl_langinfo_l(RADIXCHAR, user);
  const bool comma = point && point[0] == ',' && point[1] == '\0';
  freelocale(user);
  return comma;
}
