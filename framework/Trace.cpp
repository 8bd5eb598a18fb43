#include "framework/Trace.h"

#include <cstdio>
#include <cstdlib>

void Trace(const char* /*function*/, int /*line*/, const char* /*format*/, ...) {}

const char* FormatLocalTimestamp(std::time_t now) {
  static thread_local char text[48];
  std::tm local{};
  std::tm utc{};
  if (!localtime_r(&now, &local) || !gmtime_r(&now, &utc)) {
    text[0] = '\0';
    return text;
  }
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d %H:%M ", &local) == 0) stamp[0] = '\0';

  // The two broken-down times differ by at most a day; across a year boundary the day numbers
  // are not comparable, so the difference is taken as one day either way.
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  const int offsetMinutes = days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  const int magnitude = std::abs(offsetMinutes);
  std::snprintf(text, sizeof text, "%s%c%02d%02d", stamp, offsetMinutes >= 0 ? '+' : '-', magnitude / 60,
                magnitude % 60);
  return text;
}
