// The level helpers are inline; this unit keeps the engine library non-empty until its
// processors arrive, and checks at compile time the constants the helpers rely on.
#include "dsp/common/Levels.h"

static_assert(vorn::dsp::kAmpToDbFactor * vorn::dsp::kDbToAmpFactor > 0.999999999 &&
                  vorn::dsp::kAmpToDbFactor * vorn::dsp::kDbToAmpFactor < 1.000000001,
              "dB factors must be reciprocal");
