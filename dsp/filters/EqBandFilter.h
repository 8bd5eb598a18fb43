#pragma once
// One band of the pre-filter board: a mono, per-sample filter of any EqFilterType.
//
// Two families. The "A-" types are built from CBiquadSection records (matched second-order designs,
// the prescribed-Nyquist notch, cookbook shelves, one-poles, gain) run in direct form I. The "D-" types
// are Butterworth designs of order up to 16 from the filter kit (namespace Dsp), run as direct-form-II
// cascades; D-Peak, D-Low Cut, D-High Cut and D-Band Pass use the geometric band designs of
// LogBandPassDesigns.h.
//
// Real-time contract: ProcessSample and GetResponseDb allocate nothing, take no lock and are safe on the
// audio thread; Design computes trigonometry per section and pole and belongs to parameter changes. The
// object holds every design inline (no heap). A redesign changes coefficients only: every state carries
// over, so a running signal continues without a click. Reset clears the states, not the design. A band
// must not be designed, reset or processed concurrently with itself. Every recursive state is kept out
// of the denormal range by 1e-24 offsets, so silence costs what signal costs.

#include <cstdint>

#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/LogBandPassDesigns.h"
#include "platform/filterkit/Butterworth.h"
#include "platform/filterkit/FilterDesign.h"

namespace vorn::dsp {

// The order in which the board's values are stored: never renumber.
enum EqFilterType : int32_t {
  kEqAPeak = 0,
  kEqALowCut = 1,
  kEqAHighCut = 2,
  kEqALowShelf = 3,
  kEqAHighShelf = 4,
  kEqATiltShelf = 5,
  kEqAFlatTilt = 6,
  kEqABandPass = 7,
  kEqANotch = 8,
  kEqDPeak = 9,
  kEqDLowCut = 10,
  kEqDHighCut = 11,
  kEqDLowShelf = 12,
  kEqDHighShelf = 13,
  kEqDTiltShelf = 14,
  kEqDBandPass = 15,
  kEqGain = 16,
};
constexpr int kEqFilterTypeCount = 17;
constexpr int kEqMaxSections = 16;
constexpr int kEqMaxSlopeIndex = 15;  // order n = slope index + 1, 6 dB per octave per order

class CEqBandFilter {
public:
  static constexpr int kMaxOrder = 16;
  using BandShelfDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::BandShelf1<kMaxOrder>, 1, Dsp::DirectFormII>;
  using HighPassDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass<kMaxOrder>, 1, Dsp::DirectFormII>;
  using LowPassDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<kMaxOrder>, 1, Dsp::DirectFormII>;
  using HighShelfDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::HighShelf<kMaxOrder>, 1, Dsp::DirectFormII>;
  using LowShelfDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::LowShelf<kMaxOrder>, 1, Dsp::DirectFormII>;
  using BandPassDesign = Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass1<kMaxOrder>, 1, Dsp::DirectFormII>;

  CEqBandFilter();

  // Stores the parameters and designs the band. A type outside 0..16 designs as A-Peak; the frequency
  // is held within [10 Hz, 0.99 * fs / 2] and the slope index within 0..15. compensationOff = false
  // lets A-Peak add the Nyquist compensation (for designs at the host rate).
  void Design(EqFilterType type, double frequency, double gainDb, double q, int slopeIndex, double sampleRate,
              bool compensationOff);

  double ProcessSample(double x);

  // Magnitude in dB of the current design at a frequency (answered at fs/2 - 1 Hz above that); the
  // rate passed must be the one the band was designed for. The sum over exactly the sections that
  // ProcessSample runs.
  double GetResponseDb(double frequency, double sampleRate) const;

  // Clears every state (sections, one-pole, compensation, kit designs); the design stays.
  void Reset();
  // Every state (sections, one-pole, compensation, kit designs) taken from another band, or compared
  // with it bit for bit; the design is neither copied nor compared. Two bands designed alike whose
  // states are the same give the same output for the same input, so an owner that feeds two such bands
  // the same signal may run one and bring the other level with it before it runs again.
  void CopyStateFrom(const CEqBandFilter& other);
  bool SameStateAs(const CEqBandFilter& other) const;
  // The owner's set-up drops a stale compensation before a redesign.
  void ClearCompensation() {
    compensationActive_ = false;
    UpdatePlan();
  }

  EqFilterType GetType() const { return type_; }
  double GetFrequency() const { return frequency_; }
  double GetGainDb() const { return gainDb_; }  // A-Peak with compensation: the corrected gain
  double GetQ() const { return q_; }
  int GetSlopeIndex() const { return slopeIndex_; }
  double GetSampleRate() const { return sampleRate_; }
  bool UsesKit() const { return kitFlag_ != 0; }
  int GetSectionCount() const { return sectionCount_; }
  bool IsCompensationActive() const { return compensationActive_; }
  double GetOutputGainDb() const { return outputGainDb_; }
  // Number of second-order (or first-order) sections processing runs for an A type, including the
  // one-pole and the compensation section; 0 for the D family.
  int CountRunSections() const;

  const CBiquadSection& Section(int i) const { return sections_[i]; }
  const CBiquadSection& OnePoleSection() const { return onePole_; }
  const CBiquadSection& CompensationSection() const { return compensation_; }
  // The kit designs, for tests and diagnostics.
  const BandShelfDesign& MainBandShelf() const { return bandShelf_; }
  const HighPassDesign& MainHighPass() const { return highPass_; }
  const LowPassDesign& MainLowPass() const { return lowPass_; }
  const HighShelfDesign& MainHighShelf() const { return highShelf_; }
  const LowShelfDesign& MainLowShelf() const { return lowShelf_; }
  const BandPassDesign& MainBandPass() const { return bandPass_; }
  const BandShelfDesign& FollowUpBandShelf() const { return bandShelf2_; }
  const HighShelfDesign& FollowUpHighShelf() const { return highShelf2_; }

private:
  enum KitMain : int32_t { kKitBandShelf, kKitHighPass, kKitLowPass, kKitHighShelf, kKitLowShelf, kKitBandPass };
  enum KitFollowUp : int32_t { kKitNone, kKitFollowBandShelf, kKitFollowHighShelf };

  void SetupSections(EqFilterType type, double frequency, double gainDb, double q, int slopeIndex,
                     double sampleRate);
  void DesignNyquistCompensation();
  void UpdatePlan();
  double KitMainSample(double x);
  Dsp::complex_t KitMainResponse(double normalizedFrequency) const;

  EqFilterType type_ = kEqAPeak;
  double frequency_ = 1000.0;
  double gainDb_ = 0.0;
  double q_ = 0.7071;
  int slopeIndex_ = 0;
  double sampleRate_ = 44100.0;
  int32_t kitFlag_ = 0;
  int32_t firstDesign_ = kBiquadMatchedPeak;  // BiquadDesign (A) or KitMain (D)
  int32_t secondDesign_ = kKitNone;           // BiquadDesign of the one-pole / tilt low shelf, or KitFollowUp
  int32_t thirdDesign_ = kBiquadLowShelf;
  int32_t fourthDesign_ = kBiquadHighShelf;
  int sectionCount_ = 0;
  bool evenOrder_ = false;
  double outputGain_ = 1.0;
  double outputGainDb_ = 0.0;
  // What processing runs for the A family, fixed at design time.
  bool runOnePole_ = false;
  int runSections_ = 0;
  bool applyOutputGain_ = false;
  // The same, with the kit flag, the follow-up kit design and the compensation, packed into one word
  // for ProcessSample: the low byte counts the sections, the bits above say what else runs. A board
  // calls twelve bands per sample and channel, and one load instead of six matters there.
  enum : uint32_t {
    kPlanSectionMask = 0xff,
    kPlanKit = 1u << 8,
    kPlanOnePole = 1u << 9,
    kPlanCompensation = 1u << 10,
    kPlanOutputGain = 1u << 11,
    kPlanFollowBandShelf = 1u << 12,
    kPlanFollowHighShelf = 1u << 13,
  };
  uint32_t plan_ = 0;

  CBiquadSection sections_[kEqMaxSections];
  CBiquadSection compensation_;
  bool compensationActive_ = false;
  CBiquadSection onePole_;

  BandShelfDesign bandShelf_;
  HighPassDesign highPass_;
  LowPassDesign lowPass_;
  HighShelfDesign highShelf_;
  LowShelfDesign lowShelf_;
  BandPassDesign bandPass_;
  BandShelfDesign bandShelf2_;
  HighShelfDesign highShelf2_;
};

// Inline: a board runs twelve bands per sample and channel, and the call would cost as much as a
// section.
inline double CEqBandFilter::KitMainSample(double x) {
  switch (firstDesign_) {
    case kKitBandShelf: return bandShelf_.processSample(x);
    case kKitHighPass: return highPass_.processSample(x);
    case kKitLowPass: return lowPass_.processSample(x);
    case kKitHighShelf: return highShelf_.processSample(x);
    case kKitLowShelf: return lowShelf_.processSample(x);
    default: return bandPass_.processSample(x);
  }
}

inline double CEqBandFilter::ProcessSample(double x) {
  const uint32_t plan = plan_;
  if (plan == 1) return sections_[0].TickDirectFormI(x);  // one section and nothing else: most bands
  if (plan & kPlanKit) {
    double y = KitMainSample(x);
    if (plan & kPlanFollowBandShelf)
      y = bandShelf2_.processSample(y);
    else if (plan & kPlanFollowHighShelf)
      y = highShelf2_.processSample(y);
    return y;
  }
  // The A family as one plan (see UpdatePlan): the odd-order one-pole, sections 0 .. n - 1, the
  // compensation shelf, the output gain. Flags rather than a switch per type keep the branches the
  // same from sample to sample.
  double y = x;
  if (plan & kPlanOnePole) y = onePole_.Tick(y);
  const int n = int(plan & kPlanSectionMask);
  for (int i = 0; i < n; ++i) y = sections_[i].TickDirectFormI(y);
  if (plan & kPlanCompensation) y = compensation_.TickDirectFormI(y);
  if (plan & kPlanOutputGain) y *= outputGain_;
  return y;
}

// Runs every sample of x through the listed bands in order, in place. Each band is a recurrence bound
// by its latency; taking the bands one after the other per sample lets the processor overlap one
// band's next sample with the next band's current one. Each band sees the same samples in the same
// order as when it runs over the whole block alone, so the result is the same.
inline void RunBandsPerSample(CEqBandFilter* const* bands, int count, double* x, int n) {
  if (count <= 0) return;
  for (int i = 0; i < n; ++i) {
    double y = x[i];
    for (int k = 0; k < count; ++k) y = bands[k]->ProcessSample(y);
    x[i] = y;
  }
}

}  // namespace vorn::dsp
