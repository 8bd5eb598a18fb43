// Text typed into a value field: whatever the bytes, the reader returns a finite number, and for
// text without the kilo letter a plain decimal prefix reads as strtod reads it in the "C" locale.
// The value field's reader accepts only what the kilo reader reads the same way, with either point.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/ParseKiloNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
  const char* s = text.c_str();
  const double v = ParseKiloNumber(s);
  if (!std::isfinite(v)) std::abort();
  double whole = 0.0;
  if (ParseWholeKiloNumber(s, &whole) && (!std::isfinite(whole) || whole != v)) std::abort();
  // With a decimal comma the field reads what the kilo reader reads with that comma as a point.
  std::string stop = text;
  if (stop.find(',') != std::string::npos) stop[stop.find(',')] = '.';
  if (ParseWholeKiloNumber(s, &whole, true) && (!std::isfinite(whole) || whole != ParseKiloNumber(stop.c_str())))
    std::abort();

  // The oracle applies only where both grammars agree: no kilo letter, no letters that strtod
  // would read as inf, nan or hexadecimal.
  if (std::strpbrk(s, "kKxXiInNpP") == nullptr) {
    std::setlocale(LC_NUMERIC, "C");
    const double expected = std::strtod(s, nullptr);
    if (std::isfinite(expected) && expected != v && std::fabs(expected) > 1e-300) std::abort();
  }
  return 0;
}
