#pragma once
// The one direction type of every transform in dsp/fft. What "forward" means (the exponent's sign
// and the scaling) is stated by each transform; the direction only picks between its two halves.

namespace vorn::dsp {

enum class FftDirection { kForward, kInverse };

}  // namespace vorn::dsp
