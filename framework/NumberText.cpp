#include "framework/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

namespace {

// Built once, thread-safely, then only read.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

std::string FormatFixed(double value, int precision) {
  // std::to_chars never consults the locale; fixed notation prints what "%.*f" prints in "C".
  // 310 integer digits for the largest double, the point, 17 decimals and a sign fit in 340.
  if (precision < 0) precision = 0;
  if (precision > 17) precision = 17;
  char buf[340];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return std::string();
  return std::string(buf, r.ptr);
}

bool ParseFiniteDouble(const char* text, double* out) {
  if (text == nullptr) return false;
  const locale_t c = CLocale();
  if (c == static_cast<locale_t>(0)) return false;
  char* end = nullptr;
  const double v = strtod_l(text, &end, c);
  if (end == text || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

double KeptAsFixed6(double value) {
  char buf[341];
  const auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return value;
  *r.ptr = '\0';
  double kept = value;
  return ParseFiniteDouble(buf, &kept) ? kept : value;
}
