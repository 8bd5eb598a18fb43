/*
 * Appends poles and zeros into the layout's pair storage, with the pole count making numPoles_ / 2
 * the next free pair. Two-pole stages are accepted while the count is even and fits. A single pole
 * fills half a pair and leaves the count odd, so no later add succeeds until reset.
 */
#include "platform/filterkit/Layout.h"

namespace Dsp {

void LayoutBase::reset() {
  numPoles_ = 0;
  normalW_ = 0.0;
  normalGain_ = 1.0;
}

bool LayoutBase::canAddPair() const {
  // An odd count means the last entry is a single pole; nothing may follow it.
  return (numPoles_ % 2) == 0 && numPoles_ + 2 <= maxPoles();
}

void LayoutBase::add(const complex_t& pole, const complex_t& zero) {
  // For example, with maxPoles() 3 and 2 poles held, 2 + 1 <= 3 passes, so the pole goes to pair 1
  // and the count becomes 3.
  if ((numPoles_ % 2) != 0 || numPoles_ + 1 > maxPoles()) return;
  PoleZeroPair& p = pairs()[numPoles_ / 2];
  p.poles = ComplexPair{pole, complex_t(0.0, 0.0)};
  p.zeros = ComplexPair{zero, complex_t(0.0, 0.0)};
  p.single = true;
  ++numPoles_;
}

void LayoutBase::addPoleZeroConjugatePairs(const complex_t& pole, const complex_t& zero) {
  add(ComplexPair{pole, std::conj(pole)}, ComplexPair{zero, std::conj(zero)});
}

void LayoutBase::add(const ComplexPair& poles, const ComplexPair& zeros) {
  if (!canAddPair()) return;
  PoleZeroPair& p = pairs()[numPoles_ / 2];
  p.poles = poles;
  p.zeros = zeros;
  p.single = false;
  numPoles_ += 2;
}

}  // namespace Dsp
