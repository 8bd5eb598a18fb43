#pragma once
// Shared helpers of the band filter tests: the committed scipy fixtures, and poles of sections.

#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace vorn::test {

// Rows of numbers from a fixture in tests/dsp/data/ ('#' lines skipped). Fails the test when the file
// is missing or empty.
inline std::vector<std::vector<double>> ReadFixtureRows(const std::string& name) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(SourcePath("tests/dsp/data/" + name));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    s.imbue(std::locale::classic());
    std::vector<double> row;
    double v;
    while (s >> v) row.push_back(v);
    rows.push_back(row);
  }
  EXPECT_FALSE(rows.empty()) << "missing fixture " << name;
  return rows;
}

// The probe frequencies (fractions of the sample rate) the fixtures were made at.
inline const std::vector<double>& FixtureProbes() {
  static const std::vector<double> probes = {0.0005, 0.002, 0.01, 0.03, 0.08, 0.15, 0.25, 0.35, 0.45, 0.499};
  return probes;
}

// Roots of z^2 + a1 z + a2 (first order when a2 == 0 and the pair is single).
inline std::vector<std::complex<double>> QuadraticRoots(double a1, double a2, bool firstOrder) {
  if (firstOrder) return {std::complex<double>(-a1, 0.0)};
  const std::complex<double> d = std::sqrt(std::complex<double>(a1 * a1 - 4.0 * a2, 0.0));
  return {(-a1 + d) / 2.0, (-a1 - d) / 2.0};
}

}  // namespace vorn::test
