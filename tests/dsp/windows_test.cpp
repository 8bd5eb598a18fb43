#include "dsp/fft/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/TestData.h"

namespace {

using vorn::dsp::MakeWindow;
using vorn::dsp::SharedWindow;
using vorn::dsp::WindowShape;

WindowShape Shape(int s) {
  return static_cast<WindowShape>(s);
}

// Every line of the scipy fixture (tests/dsp/make_window_fixtures.py): shape, count, values.
TEST(MakeWindow, MatchesScipyReferenceValues) {
  std::ifstream in(vorn::test::SourcePath("tests/dsp/data/windows.txt"));
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int windows = 0;
  bool shapeSeen[14] = {};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int shape = 0, count = 0;
    ASSERT_TRUE(fields >> shape >> count) << line;
    std::vector<double> expected(count);
    for (double& v : expected) ASSERT_TRUE(fields >> v) << line;
    const auto w = MakeWindow(count, Shape(shape), false);
    ASSERT_EQ(w.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
      ASSERT_NEAR(w[i], expected[i], 1e-14) << "shape " << shape << " count " << count << " i " << i;
    }
    shapeSeen[shape] = true;
    ++windows;
  }
  EXPECT_GT(windows, 0);
  for (int s = 0; s < 14; ++s) EXPECT_TRUE(shapeSeen[s]) << "no reference for shape " << s;
}

TEST(MakeWindow, NormalisedWindowsSumToOneWithTheSameShape) {
  for (int s = 0; s < 14; ++s) {
    for (int count : {3, 255, 256}) {
      const auto plain = MakeWindow(count, Shape(s), false);
      const auto norm = MakeWindow(count, Shape(s), true);
      const double sum = std::accumulate(plain.begin(), plain.end(), 0.0);
      EXPECT_NEAR(std::accumulate(norm.begin(), norm.end(), 0.0), 1.0, 1e-13) << s << " " << count;
      for (int i = 0; i < count; ++i) ASSERT_NEAR(norm[i], plain[i] / sum, 1e-15) << s << " " << i;
    }
  }
  const auto rect = MakeWindow(100, WindowShape::kRectangle, true);
  for (double v : rect) EXPECT_DOUBLE_EQ(v, 0.01);
  for (double v : MakeWindow(100, WindowShape::kRectangle, false)) EXPECT_EQ(v, 1.0);
}

TEST(MakeWindow, ValuesOutsideTheShapeListGiveHamming) {
  const auto hamming = MakeWindow(64, WindowShape::kHamming, false);
  for (int s : {14, -1, 1000}) EXPECT_EQ(MakeWindow(64, Shape(s), false), hamming) << s;
}

TEST(MakeWindow, EndsAndCentres) {
  const double bh4End = 0.358750287312166 - 0.4882901074726 + 0.141279712970519 - 0.011679892244715;
  const auto bh4 = MakeWindow(257, WindowShape::kBlackmanHarris4, false);
  EXPECT_NEAR(bh4.front(), bh4End, 1e-15);
  EXPECT_NEAR(bh4.back(), bh4End, 1e-15);
  EXPECT_NEAR(bh4[128], 1.0, 1e-15);

  // Kaiser over half its support: 1 at count/2 (rounded down) and I0(beta sqrt(0.75)) / I0(beta) at the
  // start, not the usual small end value.
  const double beta[] = {4, 5, 6, 8};
  for (int s = 2; s <= 5; ++s) {
    for (int count : {256, 257}) {
      const auto w = MakeWindow(count, Shape(s), false);
      EXPECT_DOUBLE_EQ(w[count / 2], 1.0) << s << " " << count;
      const double t = (0 - count / 2) / double(count - 1);
      const double end =
          std::cyl_bessel_i(0.0, beta[s - 2] * std::sqrt(1 - t * t)) / std::cyl_bessel_i(0.0, beta[s - 2]);
      EXPECT_NEAR(w[0], end, 1e-14) << s << " " << count;
      EXPECT_GT(w[0], 0.1) << s;
    }
  }
}

// Windows whose values sum to 0 stay zeros when normalised instead of becoming NaN.
TEST(MakeWindow, NormalisingAnAllZeroWindowKeepsZeros) {
  for (auto shape : {WindowShape::kHann, WindowShape::kHannSquared, WindowShape::kTriangle}) {
    EXPECT_EQ(MakeWindow(2, shape, true), (std::vector<double>{0.0, 0.0})) << int(shape);
  }
}

// One point has no period (count - 1 = 0): the window is {1} rather than NaN; no points give nothing.
TEST(MakeWindow, DegenerateCounts) {
  for (int s = 0; s < 14; ++s) {
    EXPECT_EQ(MakeWindow(1, Shape(s), false), std::vector<double>{1.0}) << s;
    EXPECT_EQ(MakeWindow(1, Shape(s), true), std::vector<double>{1.0}) << s;
    EXPECT_TRUE(MakeWindow(0, Shape(s), true).empty()) << s;
    EXPECT_TRUE(MakeWindow(-5, Shape(s), false).empty()) << s;
  }
}

// The analysers of every instance read one table per size: it must hold exactly what a window of
// their own would (MakeWindow's values times the gain, bit for bit), be built once for each set of
// arguments even when several set-ups ask at the same time, and stay where it is. Built once means
// that a later request builds nothing: it allocates nothing, and the values stay in the storage a
// reader on another thread (an analyser mid-frame) took them from, unchanged.
TEST(SharedWindow, BitIdenticalToAnOwnWindowBuiltOnceAndStable) {
  struct Case {
    int count;
    WindowShape shape;
    bool normalise;
    double gain;
  };
  const Case cases[] = {{8192, WindowShape::kBlackmanHarris7, true, 1.9952623149688795},
                        {8193, WindowShape::kBlackmanHarris4, true, 2.51188643150958},
                        {64, WindowShape::kKaiser6, false, 1.0},
                        {1, WindowShape::kHann, true, 3.0},
                        {0, WindowShape::kHann, true, 3.0}};
  // The first request of the process also makes the map the tables are kept in, on whichever thread
  // gets there first, and that thread need not be the one that builds its table: a table none of the
  // set-ups asks for makes the map here, so that what a set-up allocates is a table it built.
  SharedWindow(2, WindowShape::kHann, false, 1.0);
  std::vector<const std::vector<double>*> first(std::size(cases) * 4);
  std::vector<std::size_t> allocations(first.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < first.size(); ++t) {
    threads.emplace_back([&, t] {
      const Case& c = cases[t % std::size(cases)];
      vorn::test::ScopedAllocationCounter guard;
      first[t] = &SharedWindow(c.count, c.shape, c.normalise, c.gain);
      allocations[t] = guard.Count();
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::vector<double> own = MakeWindow(c.count, c.shape, c.normalise);
    for (double& v : own) v *= c.gain;
    const std::vector<double>& shared = SharedWindow(c.count, c.shape, c.normalise, c.gain);
    EXPECT_EQ(shared, own) << "case " << i;
    int builders = 0;  // none when an earlier test asked for the same table
    for (std::size_t t = i; t < first.size(); t += std::size(cases)) {
      EXPECT_EQ(first[t], &shared) << "case " << i;
      builders += allocations[t] > 0;
    }
    EXPECT_LE(builders, 1) << "case " << i << ": built by more than one of the set-ups asking together";

    const double* values = shared.data();
    vorn::test::ScopedAllocationCounter guard;
    const std::vector<double>& again = SharedWindow(c.count, c.shape, c.normalise, c.gain);
    EXPECT_EQ(guard.Count(), 0u) << "case " << i << ": asked again, built again";
    EXPECT_EQ(&again, &shared) << "case " << i;
    EXPECT_EQ(again.data(), values) << "case " << i << ": the values moved";
    EXPECT_TRUE(again == own) << "case " << i;
  }
  // Any argument that differs is another table, the gain included.
  EXPECT_NE(&SharedWindow(64, WindowShape::kKaiser6, false, 1.0), &SharedWindow(64, WindowShape::kKaiser6, true, 1.0));
  EXPECT_NE(&SharedWindow(64, WindowShape::kKaiser6, false, 1.0), &SharedWindow(64, WindowShape::kKaiser6, false, 2.0));
  EXPECT_NE(&SharedWindow(64, WindowShape::kKaiser6, false, 1.0), &SharedWindow(65, WindowShape::kKaiser6, false, 1.0));
}

}  // namespace
