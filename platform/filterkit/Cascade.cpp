#include "platform/filterkit/Cascade.h"

#include <cmath>

namespace Dsp {

void BiquadStage::setPoleZeroPair(const PoleZeroPair& pair) {
  a0 = 1.0;
  b0 = 1.0;
  inputGain = 1.0;
  if (pair.isSinglePole()) {
    a1 = -pair.poles.first.real();
    a2 = 0.0;
    b1 = -pair.zeros.first.real();
    b2 = 0.0;
    return;
  }
  a1 = -(pair.poles.first + pair.poles.second).real();
  a2 = (pair.poles.first * pair.poles.second).real();
  b1 = -(pair.zeros.first + pair.zeros.second).real();
  b2 = (pair.zeros.first * pair.zeros.second).real();
}

complex_t BiquadStage::response(double normalizedFrequency) const {
  const double w = 2.0 * M_PI * normalizedFrequency;
  const complex_t z1 = std::polar(1.0, -w);  // z^-1
  const complex_t z2 = z1 * z1;
  return inputGain * (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

namespace {
void Scale(BiquadStage& s, double k) {
  s.b0 *= k;
  s.b1 *= k;
  s.b2 *= k;
}
bool Usable(double magnitude) { return magnitude > 0.0 && std::isfinite(magnitude); }
}  // namespace

void CascadeBase::setLayout(const LayoutBase& digital) {
  const int pairs = digital.getNumPairs();
  numStages_ = pairs < maxStages() ? pairs : maxStages();
  BiquadStage* s = stages();
  const double normal = digital.getNormalW() / (2.0 * M_PI);
  // Each stage first gets unity gain at the normal frequency: the input gain |A| and the numerator
  // divided by |B| there. Putting the whole scale into one stage instead would, for a low cutoff at a
  // high rate, leave that stage some 1e-60 times the signal and the others 1e8 times their input each:
  // no headroom between them, and any tiny value entering a later stage (rounding, the anti-denormal
  // constant) would be amplified by 1e60.
  const complex_t z1 = std::polar(1.0, -normal * 2.0 * M_PI);
  for (int i = 0; i < numStages_; ++i) {
    BiquadStage& st = s[i];
    st.setPoleZeroPair(digital[i]);
    const double a = std::abs(st.a0 + st.a1 * z1 + st.a2 * z1 * z1);
    const double b = std::abs(st.b0 + st.b1 * z1 + st.b2 * z1 * z1);
    if (Usable(a) && Usable(b)) {
      st.inputGain = a;
      Scale(st, 1.0 / b);
    }
  }
  if (numStages_ == 0) return;

  // A zero exactly on the normal frequency leaves nothing to scale by.
  const double magnitude = std::abs(response(normal));
  if (Usable(magnitude)) Scale(s[0], digital.getNormalGain() / magnitude);
}

complex_t CascadeBase::response(double normalizedFrequency) const {
  complex_t h(1.0, 0.0);
  const BiquadStage* s = stages();
  for (int i = 0; i < numStages_; ++i) h *= s[i].response(normalizedFrequency);
  return h;
}

}  // namespace Dsp
