#pragma once
// Small numeric helpers the whole engine shares, defined once here.

namespace vorn::dsp {

inline constexpr double kPi = 3.14159265358979323846;

// True for 1, 2, 4, ...; false for zero and negative numbers.
constexpr bool IsPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace vorn::dsp
