// Averaging a spectrum into bands whose frequencies came from outside (an imported threshold file):
// no frequency, however wrong, may index outside the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/analysis/CMFFT.h"

namespace {

TEST(AverageBinsIntoBands, HostileBandFrequenciesStayInsideTheSpectrum) {
  const int bins = 513;
  std::vector<double> spectrum(bins, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> grids = {
      {-1e300, -5.0, 0.0, 100.0, 1e300},
      {nan, 50.0, nan, 1000.0, nan},
      {20000.0, 100.0, 5000.0, 10.0, 3.0},  // descending
      {-inf, 10.0, 100.0, 1000.0, inf},
      {1e-300, 2e-300, 3e-300, 4e-300, 5e-300},
  };
  for (const auto& grid : grids) {
    std::vector<double> out(grid.size(), -7.0);
    // AddressSanitizer turns any read outside `spectrum` into a failure.
    vorn::dsp::AverageBinsIntoBands(spectrum.data(), bins, grid.data(), int(grid.size()), out.data(), 48000.0);
    for (double v : out) EXPECT_TRUE(v == -7.0 || v == 1.0) << v;  // untouched, or an average of ones
  }
}

}  // namespace
