#include "dsp/filters/EqBandFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/common/Levels.h"

namespace vorn::dsp {
namespace {

constexpr double kMinDesignHz = 10.0;
constexpr double kKitSilenceMagnitude = 6.309e-8;  // -144 dB

// A kit design's magnitude in dB with the silence floor.
double KitDb(const Dsp::complex_t& h) {
  const double m = std::abs(h);
  return m <= kKitSilenceMagnitude ? kSilenceDb : std::log(m) * kAmpToDbFactor;
}

}  // namespace

CEqBandFilter::CEqBandFilter() {
  compensationActive_ = false;
  Reset();
}

void CEqBandFilter::Reset() {
  for (auto& s : sections_) s.ResetState();
  compensation_.ResetState();
  onePole_.ResetState();
  bandShelf_.reset();
  highPass_.reset();
  lowPass_.reset();
  highShelf_.reset();
  lowShelf_.reset();
  bandPass_.reset();
  bandShelf2_.reset();
  highShelf2_.reset();
}

namespace {

void CopySectionState(CBiquadSection& to, const CBiquadSection& from) {
  to.x1 = from.x1, to.x2 = from.x2, to.x0 = from.x0;
  to.y1 = from.y1, to.y2 = from.y2, to.y0 = from.y0;
}

bool SameSectionState(const CBiquadSection& a, const CBiquadSection& b) {
  const double sa[6] = {a.x1, a.x2, a.x0, a.y1, a.y2, a.y0};
  const double sb[6] = {b.x1, b.x2, b.x0, b.y1, b.y2, b.y0};
  return std::memcmp(sa, sb, sizeof sa) == 0;
}

}  // namespace

void CEqBandFilter::CopyStateFrom(const CEqBandFilter& o) {
  for (int i = 0; i < kEqMaxSections; ++i) CopySectionState(sections_[i], o.sections_[i]);
  CopySectionState(compensation_, o.compensation_);
  CopySectionState(onePole_, o.onePole_);
  bandShelf_.copyStateFrom(o.bandShelf_);
  highPass_.copyStateFrom(o.highPass_);
  lowPass_.copyStateFrom(o.lowPass_);
  highShelf_.copyStateFrom(o.highShelf_);
  lowShelf_.copyStateFrom(o.lowShelf_);
  bandPass_.copyStateFrom(o.bandPass_);
  bandShelf2_.copyStateFrom(o.bandShelf2_);
  highShelf2_.copyStateFrom(o.highShelf2_);
}

bool CEqBandFilter::SameStateAs(const CEqBandFilter& o) const {
  for (int i = 0; i < kEqMaxSections; ++i)
    if (!SameSectionState(sections_[i], o.sections_[i])) return false;
  return SameSectionState(compensation_, o.compensation_) && SameSectionState(onePole_, o.onePole_) &&
         bandShelf_.sameStateAs(o.bandShelf_) && highPass_.sameStateAs(o.highPass_) &&
         lowPass_.sameStateAs(o.lowPass_) && highShelf_.sameStateAs(o.highShelf_) &&
         lowShelf_.sameStateAs(o.lowShelf_) && bandPass_.sameStateAs(o.bandPass_) &&
         bandShelf2_.sameStateAs(o.bandShelf2_) && highShelf2_.sameStateAs(o.highShelf2_);
}

void CEqBandFilter::Design(EqFilterType type, double frequency, double gainDb, double q, int slopeIndex,
                           double sampleRate, bool compensationOff) {
  // Negative values are as unknown as values above 16: both design as A-Peak.
  type_ = (type >= 0 && type < kEqFilterTypeCount) ? type : kEqAPeak;
  gainDb_ = gainDb;
  q_ = q;
  // The section arrays hold order 16; a slope index beyond that would run past them.
  slopeIndex_ = slopeIndex < 0 ? 0 : (slopeIndex > kEqMaxSlopeIndex ? kEqMaxSlopeIndex : slopeIndex);
  sampleRate_ = sampleRate;
  frequency_ = std::max(std::min(frequency, 0.99 * sampleRate / 2.0), kMinDesignHz);

  compensationActive_ = false;
  if (type_ == kEqAPeak && !compensationOff) DesignNyquistCompensation();
  SetupSections(type_, frequency_, gainDb_, q_, slopeIndex_, sampleRate_);
  UpdatePlan();
}

void CEqBandFilter::UpdatePlan() {
  uint32_t plan = uint32_t(runSections_) & kPlanSectionMask;
  if (kitFlag_ != 0) plan |= kPlanKit;
  if (runOnePole_) plan |= kPlanOnePole;
  if (compensationActive_) plan |= kPlanCompensation;
  if (applyOutputGain_) plan |= kPlanOutputGain;
  if (kitFlag_ != 0 && secondDesign_ == kKitFollowBandShelf) plan |= kPlanFollowBandShelf;
  if (kitFlag_ != 0 && secondDesign_ == kKitFollowHighShelf) plan |= kPlanFollowHighShelf;
  plan_ = plan;
}

// A matched peaking section follows the analog prototype up to Nyquist, where the analog curve still
// goes on; at the host rate a bell near Nyquist is thereby cut short compared with the same bell at a
// higher rate. The compensation measures how far the design at fs falls short of the design at 4 fs
// at 0.99 Nyquist, splits that difference between a lowered bell gain and a wide (Q 0.3) high shelf of
// the full difference, so the band keeps exactly its gain at f0 and approaches the analog curve near
// Nyquist.
void CEqBandFilter::DesignNyquistCompensation() {
  const double fs = sampleRate_;
  const double fN = 0.99 * fs / 2.0;
  const double f = std::min(frequency_, fN);
  CBiquadSection atRate, atFourTimes;
  atRate.Design(kBiquadMatchedPeak, f, gainDb_, q_, fs);
  atFourTimes.Design(kBiquadMatchedPeak, f, gainDb_, q_, 4.0 * fs);
  const double r1 = atRate.GetResponseDb(fN, fs);
  const double r2 = atFourTimes.GetResponseDb(fN, 4.0 * fs);
  gainDb_ = gainDb_ - (r2 - r1) / 2.0;
  compensation_.Design(kBiquadHighShelf, f, r2 - r1, 0.3, fs);  // state carries over
  compensationActive_ = true;
}

void CEqBandFilter::SetupSections(EqFilterType type, double f, double gainDb, double q, int s, double fs) {
  const int n = s + 1;
  evenOrder_ = (n % 2) == 0;
  outputGain_ = 1.0;
  outputGainDb_ = 0.0;
  sectionCount_ = 0;
  kitFlag_ = 0;
  secondDesign_ = kKitNone;
  runOnePole_ = false;
  runSections_ = 0;
  applyOutputGain_ = false;

  switch (type) {
    case kEqAPeak: firstDesign_ = kBiquadMatchedPeak; break;
    case kEqALowCut:
      firstDesign_ = kBiquadMatchedHighPass;
      secondDesign_ = kBiquadOnePoleHighPass;
      sectionCount_ = n / 2;
      break;
    case kEqAHighCut:
      firstDesign_ = kBiquadMatchedLowPass;
      secondDesign_ = kBiquadHalfRateOnePoleLowPass;
      sectionCount_ = n / 2;
      break;
    case kEqALowShelf: firstDesign_ = kBiquadLowShelf; break;
    case kEqAHighShelf: firstDesign_ = kBiquadHighShelf; break;
    case kEqATiltShelf:
      firstDesign_ = kBiquadHighShelf;
      secondDesign_ = kBiquadLowShelf;
      break;
    case kEqAFlatTilt:
      firstDesign_ = kBiquadHighShelf;
      secondDesign_ = kBiquadLowShelf;
      thirdDesign_ = kBiquadLowShelf;
      fourthDesign_ = kBiquadHighShelf;
      break;
    case kEqABandPass:
      firstDesign_ = kBiquadMatchedBandPass;
      sectionCount_ = n;
      break;
    case kEqANotch:
      firstDesign_ = kBiquadNyquistNotch;
      sectionCount_ = n;
      break;
    case kEqGain: firstDesign_ = kBiquadGain; break;

    case kEqDPeak: {
      kitFlag_ = 1;
      firstDesign_ = kKitBandShelf;
      const double p[] = {fs, double(n), f, q / 0.7, gainDb};
      bandShelf_.setParams(p);
      return;
    }
    case kEqDLowCut:
    case kEqDHighCut: {
      kitFlag_ = 1;
      const double p[] = {fs, double(n), f};
      if (type == kEqDLowCut) {
        firstDesign_ = kKitHighPass;
        highPass_.setParams(p);
      } else {
        firstDesign_ = kKitLowPass;
        lowPass_.setParams(p);
      }
      // The resonance: a first-order band shelf at the cutoff, flat at Q 0.7, raising a peak above
      // and (from the second order on) cutting a dip below.
      secondDesign_ = kKitFollowBandShelf;
      const double c = s == 0 ? std::max(0.7, q) : q;
      const double width = (s > 0 ? s : 1) * std::sqrt(c);
      const double ratio = std::fabs(c / 0.7);
      const double resonanceDb = ratio <= kKitSilenceMagnitude ? kSilenceDb : std::log(ratio) * kAmpToDbFactor;
      const double r[] = {fs, 1.0, f, width, resonanceDb};
      bandShelf2_.setParams(r);
      return;
    }
    case kEqDLowShelf: {
      kitFlag_ = 1;
      firstDesign_ = kKitLowShelf;
      const double p[] = {fs, double(n), f, gainDb};
      lowShelf_.setParams(p);
      return;
    }
    case kEqDHighShelf: {
      kitFlag_ = 1;
      firstDesign_ = kKitHighShelf;
      const double p[] = {fs, double(n), f, gainDb};
      highShelf_.setParams(p);
      return;
    }
    case kEqDTiltShelf: {
      kitFlag_ = 1;
      firstDesign_ = kKitLowShelf;
      const double low[] = {fs, double(n), f, -gainDb};
      lowShelf_.setParams(low);
      secondDesign_ = kKitFollowHighShelf;
      const double high[] = {fs, double(n), f, gainDb};
      highShelf2_.setParams(high);
      return;
    }
    case kEqDBandPass: {
      kitFlag_ = 1;
      firstDesign_ = kKitBandPass;
      const double p[] = {fs, double(n), f, q};
      bandPass_.setParams(p);
      return;
    }
  }

  // A family: identical sections share one design, copied rather than recomputed.
  sections_[0].Design(static_cast<BiquadDesign>(firstDesign_), f, gainDb, q, fs);
  const int copies = (type == kEqABandPass || type == kEqANotch) ? kEqMaxSections : 8;
  for (int i = 1; i < copies; ++i) sections_[i].CopyDesign(sections_[0]);

  switch (type) {
    case kEqATiltShelf: sections_[1].Design(kBiquadLowShelf, f, -gainDb, q, fs); break;
    case kEqALowCut:
    case kEqAHighCut: onePole_.Design(static_cast<BiquadDesign>(secondDesign_), f, gainDb, q, fs); break;
    case kEqAFlatTilt: {
      // Four fixed shelves make a tilt around 1 kHz that stays flat at the ends of the audio band; the
      // top shelf is tuned per rate range because the cookbook shelf at 10.5 kHz bends near Nyquist.
      const double g = gainDb;
      sections_[0].Design(kBiquadHighShelf, 1000.0, g, 0.36, fs);
      sections_[1].Design(kBiquadLowShelf, 1000.0, -g, 0.36, fs);
      sections_[2].Design(kBiquadLowShelf, 33.0, -2.0 * g, 0.38, fs);
      double k = 0.85, qTop = 0.55;
      if (fs <= 44100.0) {
        k = 0.75;
        qTop = 0.46;
      } else if (fs <= 48000.0) {
        k = 0.8;
        qTop = 0.48;
      }
      sections_[3].Design(kBiquadHighShelf, 10500.0, k * g, qTop, fs);
      // The band frequency only sets the output level: 0 dB at 1 kHz, +4/3 g per decade below.
      outputGainDb_ = (3.0 - std::log10(f)) * 1.3333333333333333 * g;
      outputGain_ = DbToAmp(outputGainDb_);
      break;
    }
    default: break;
  }

  // The plan ProcessSample and GetResponseDb follow.
  switch (type) {
    case kEqALowCut:
    case kEqAHighCut:
      runOnePole_ = !evenOrder_;
      runSections_ = sectionCount_;
      break;
    case kEqABandPass:
    case kEqANotch: runSections_ = sectionCount_ > 0 ? sectionCount_ : 0; break;
    case kEqATiltShelf: runSections_ = 2; break;
    case kEqAFlatTilt:
      runSections_ = 4;
      applyOutputGain_ = true;
      break;
    default: runSections_ = 1; break;
  }
}

Dsp::complex_t CEqBandFilter::KitMainResponse(double nf) const {
  switch (firstDesign_) {
    case kKitBandShelf: return bandShelf_.response(nf);
    case kKitHighPass: return highPass_.response(nf);
    case kKitLowPass: return lowPass_.response(nf);
    case kKitHighShelf: return highShelf_.response(nf);
    case kKitLowShelf: return lowShelf_.response(nf);
    default: return bandPass_.response(nf);
  }
}

int CEqBandFilter::CountRunSections() const {
  if (kitFlag_ != 0) return 0;
  return runSections_ + (runOnePole_ ? 1 : 0) + (compensationActive_ ? 1 : 0);
}

double CEqBandFilter::GetResponseDb(double frequency, double sampleRate) const {
  const double f = std::min(frequency, sampleRate / 2.0 - 1.0);
  if (kitFlag_ != 0) {
    double db = KitDb(KitMainResponse(f / sampleRate));
    if (secondDesign_ == kKitFollowBandShelf)
      db += KitDb(bandShelf2_.response(f / sampleRate));
    else if (secondDesign_ == kKitFollowHighShelf)
      db += KitDb(highShelf2_.response(f / sampleRate));
    return db;
  }

  // Exactly the sections processing runs; identical copies count by their number.
  double db = applyOutputGain_ ? outputGainDb_ : 0.0;
  if (runOnePole_) db += onePole_.GetResponseDb(f, sampleRate);
  if (type_ == kEqATiltShelf || type_ == kEqAFlatTilt) {
    for (int i = 0; i < runSections_; ++i) db += sections_[i].GetResponseDb(f, sampleRate);
  } else if (runSections_ > 0) {
    db += runSections_ * sections_[0].GetResponseDb(f, sampleRate);
  }
  if (compensationActive_) db += compensation_.GetResponseDb(f, sampleRate);
  return db;
}

}  // namespace vorn::dsp
