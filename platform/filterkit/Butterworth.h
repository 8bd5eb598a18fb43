#pragma once
// Butterworth designs: analog prototypes (low-pass and low-shelf), the bilinear low-pass and high-pass
// transforms that turn them into digital layouts, and the design classes that set a cascade from a
// parameter array. Every design here is computed on parameter changes only.

#include "platform/filterkit/Cascade.h"
#include "platform/filterkit/Layout.h"

namespace Dsp {

// Bilinear transform with the cutoff pre-warped (tan(pi fc / fs)): the prototype's unit frequency
// lands exactly on the cutoff. Zeros at infinity go to Nyquist. The normal point is kept (0 stays DC,
// pi stays Nyquist).
void LowPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog);
// s -> 1/s followed by the same bilinear transform: zeros at infinity go to DC, and the normal point
// moves to the other end of the band (w -> pi - w).
void HighPassTransform(double normalizedCutoff, LayoutBase& digital, const LayoutBase& analog);

namespace Butterworth {

// Poles evenly on the left half of the unit circle, all zeros at infinity, unity gain at DC.
struct AnalogLowPass {
  static void design(int numPoles, LayoutBase& analog);
};

// Butterworth low shelf of gain G = 10^(gainDb/20): the low-pass poles pulled in to radius
// G^(-1/2n) and zeros on the same rays at radius G^(1/2n), so that
//   |H(jW)|^2 = (W^2n + G) / (W^2n + 1/G).
// DC gain G, high-frequency gain 1, and exactly half the gain in dB (sqrt(G)) at W = 1, so the corner
// frequency is the shelf's midpoint whatever the gain, and a cut is the exact inverse of the same
// boost. The order sets the steepness of the transition. Normal: infinity (pi) with gain 1.
struct AnalogLowShelf {
  static void design(int numPoles, double gainDb, LayoutBase& analog);
};

// What every pole/zero design holds: an analog prototype, the digital layout made from it, and the
// cascade set from that layout. Set-up code works through this view; processing reads the cascade of
// the concrete class directly.
class PoleDesignBase {
public:
  virtual ~PoleDesignBase() = default;
  virtual LayoutBase& analogLayout() = 0;
  virtual const LayoutBase& analogLayout() const = 0;
  virtual LayoutBase& digitalLayout() = 0;
  virtual const LayoutBase& digitalLayout() const = 0;
  virtual CascadeBase& cascade() = 0;
  virtual const CascadeBase& cascade() const = 0;

  // Complex response at a frequency in cycles per sample.
  complex_t response(double normalizedFrequency) const { return cascade().response(normalizedFrequency); }
  int getNumStages() const { return cascade().getNumStages(); }
};

template <int MaxAnalogPoles, int MaxDigitalPoles>
class PoleDesign : public PoleDesignBase {
public:
  static constexpr int MaxStages = (MaxDigitalPoles + 1) / 2;

  LayoutBase& analogLayout() override { return analog_; }
  const LayoutBase& analogLayout() const override { return analog_; }
  LayoutBase& digitalLayout() override { return digital_; }
  const LayoutBase& digitalLayout() const override { return digital_; }
  CascadeBase& cascade() override { return cascade_; }
  const CascadeBase& cascade() const override { return cascade_; }
  const CascadeStages<MaxStages>& stages() const { return cascade_; }

private:
  Layout<MaxAnalogPoles> analog_;
  Layout<MaxDigitalPoles> digital_;
  CascadeStages<MaxStages> cascade_;
};

// The order from a parameter array entry: its integer part, kept within 1..maxOrder so that no
// parameter can overrun a layout.
int OrderFromParam(double value, int maxOrder);

void SetupLowPass(PoleDesignBase& d, int order, double sampleRate, double cutoff);
void SetupHighPass(PoleDesignBase& d, int order, double sampleRate, double cutoff);
void SetupLowShelf(PoleDesignBase& d, int order, double sampleRate, double cutoff, double gainDb);
void SetupHighShelf(PoleDesignBase& d, int order, double sampleRate, double cutoff, double gainDb);

namespace Design {

// A design whose parameter array is {sample rate, order, cutoff}.
template <int MaxOrder, void (*Setup)(PoleDesignBase&, int, double, double)>
struct CutoffDesign : PoleDesign<MaxOrder, MaxOrder> {
  static constexpr int NumParams = 3;
  void setup(int order, double sampleRate, double cutoff) { Setup(*this, order, sampleRate, cutoff); }
  void setParamArray(const double* p) { setup(OrderFromParam(p[1], MaxOrder), p[0], p[2]); }
};

// A design whose parameter array is {sample rate, order, cutoff, gain dB}; the cutoff is the shelf's
// midpoint.
template <int MaxOrder, void (*Setup)(PoleDesignBase&, int, double, double, double)>
struct ShelfDesign : PoleDesign<MaxOrder, MaxOrder> {
  static constexpr int NumParams = 4;
  void setup(int order, double sampleRate, double cutoff, double gainDb) {
    Setup(*this, order, sampleRate, cutoff, gainDb);
  }
  void setParamArray(const double* p) { setup(OrderFromParam(p[1], MaxOrder), p[0], p[2], p[3]); }
};

template <int MaxOrder>
using LowPass = CutoffDesign<MaxOrder, SetupLowPass>;
template <int MaxOrder>
using HighPass = CutoffDesign<MaxOrder, SetupHighPass>;
template <int MaxOrder>
using LowShelf = ShelfDesign<MaxOrder, SetupLowShelf>;
template <int MaxOrder>
using HighShelf = ShelfDesign<MaxOrder, SetupHighShelf>;

}  // namespace Design
}  // namespace Butterworth
}  // namespace Dsp
