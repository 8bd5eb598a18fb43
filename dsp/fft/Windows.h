#pragma once
// The window factory of the analysers and the spectral processor. Every shape is symmetric: it is
// computed with the period count - 1, so the first and last values are equal. Set-up only (allocates).

#include <vector>

namespace vorn::dsp {

enum class WindowShape : int {
  kHamming = 0,  // 0.53836 - 0.46164 cos; also what any value outside 0..13 gives
  kBlackman = 1,
  kKaiser4 = 2,  // Kaiser shapes over half their support: they do not fall to the usual end values
  kKaiser5 = 3,
  kKaiser6 = 4,
  kKaiser8 = 5,
  kRectangle = 6,
  kHann = 7,
  kTriangle = 8,
  kBlackmanHarris4 = 9,
  kFlatTop = 10,
  kHannSquared = 11,
  kSinc = 12,
  kBlackmanHarris7 = 13,
};

// count values of the shape (empty for count <= 0, {1} for count = 1); with normalise the values are
// scaled to sum to 1.
std::vector<double> MakeWindow(int count, WindowShape shape, bool normalise);

// MakeWindow's values, each multiplied by gain, built once per process for each set of arguments and
// shared read-only by every owner (the analysers of all instances use the same few tables). Safe to
// call from several threads at once; the reference stays valid, unchanged, until the process ends.
// Allocates on the first call for a set of arguments: set-up only.
const std::vector<double>& SharedWindow(int count, WindowShape shape, bool normalise, double gain);

}  // namespace vorn::dsp
