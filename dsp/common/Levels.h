#pragma once
// Level conversions shared by the whole engine. A level at or below -144 dB is silence, and
// response queries never report below that floor.

#include <cmath>

namespace vorn::dsp {

constexpr double kAmpToDbFactor = 8.685889638065037;     // 20 / ln(10)
constexpr double kDbToAmpFactor = 0.11512925464970228;   // ln(10) / 20
constexpr double kSilenceDb = -144.0;

// ln(x) * 20/ln(10); 0 and negative amplitudes give the silence floor rather than -inf or NaN.
inline double AmpToDb(double amp) {
  if (!(amp > 0.0)) return kSilenceDb;
  const double db = std::log(amp) * kAmpToDbFactor;
  return db < kSilenceDb ? kSilenceDb : db;
}

// exp(dB * ln(10)/20); a level at or below the floor is exact silence.
inline double DbToAmp(double db) {
  if (!(db > kSilenceDb)) return 0.0;
  return std::exp(db * kDbToAmpFactor);
}

}  // namespace vorn::dsp
