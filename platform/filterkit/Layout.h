#pragma once
// Pole/zero layouts: the analog prototypes and the digital filters the kit designs are described as a
// list of pole/zero pairs, each pair becoming one second-order stage (or a first-order one for a single
// real pole), plus a "normal" point: the angular frequency (radians per sample for digital layouts) at
// which the finished cascade is scaled to the normal gain.
//
// Analog layouts use the same normal convention in digital terms: 0 names DC and pi names the point at
// infinity, which the bilinear low-pass transform sends to the Nyquist frequency.

#include <cmath>
#include <complex>
#include <limits>

namespace Dsp {

using complex_t = std::complex<double>;

// The point at infinity: the zeros of an all-pole prototype.
inline complex_t infinity() { return complex_t(std::numeric_limits<double>::infinity(), 0.0); }
inline bool isInfinite(const complex_t& c) { return std::isinf(c.real()) || std::isinf(c.imag()); }

struct ComplexPair {
  complex_t first{0.0, 0.0};
  complex_t second{0.0, 0.0};
};

// The poles and zeros of one stage. A single pole (first only, second unused) makes a first-order stage.
struct PoleZeroPair {
  ComplexPair poles;
  ComplexPair zeros;
  bool single = false;
  bool isSinglePole() const { return single; }
};

// Storage-independent view of a layout; the capacity lives in Layout<MaxPoles>.
class LayoutBase {
public:
  virtual ~LayoutBase() = default;

  // No poles; normal (0 rad, gain 1).
  void reset();
  int getNumPoles() const { return numPoles_; }
  int getNumPairs() const { return (numPoles_ + 1) / 2; }
  int getMaxPoles() const { return maxPoles(); }

  // A single real pole and zero (a first-order stage). Ignored when the layout is full or when a
  // single pole is already present: a single pole is always the last entry.
  void add(const complex_t& pole, const complex_t& zero);
  // A pole and a zero together with their complex conjugates.
  void addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero);
  // Two arbitrary poles and two zeros as one stage (e.g. two real poles).
  void add(const ComplexPair& poles, const ComplexPair& zeros);

  const PoleZeroPair& operator[](int pairIndex) const { return pairs()[pairIndex]; }

  double getNormalW() const { return normalW_; }
  double getNormalGain() const { return normalGain_; }
  void setNormal(double w, double gain) {
    normalW_ = w;
    normalGain_ = gain;
  }

protected:
  virtual PoleZeroPair* pairs() = 0;
  virtual const PoleZeroPair* pairs() const = 0;
  virtual int maxPoles() const = 0;

private:
  bool canAddPair() const;
  int numPoles_ = 0;
  double normalW_ = 0.0;
  double normalGain_ = 1.0;
};

template <int MaxPoles>
class Layout final : public LayoutBase {
public:
  static_assert(MaxPoles > 0, "a layout holds at least one pole");

protected:
  PoleZeroPair* pairs() override { return pairs_; }
  const PoleZeroPair* pairs() const override { return pairs_; }
  int maxPoles() const override { return MaxPoles; }

private:
  PoleZeroPair pairs_[(MaxPoles + 1) / 2];
};

}  // namespace Dsp
