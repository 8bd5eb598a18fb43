// CEqBandFilter: the response it reports against the response measured from what it processes
// (impulse response and FFTW), section counts, clamps, the composite types, continuity, stability,
// denormals and the real-time contract.

#include <gtest/gtest.h>
#include <fftw3.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/filters/EqBandFilter.h"
#include "support/AllocationCounter.h"

namespace {

using namespace vorn::dsp;
using cd = std::complex<double>;

const char* const kTypeNames[kEqFilterTypeCount] = {
    "A-Peak", "A-Low Cut", "A-High Cut", "A-Low Shelf", "A-High Shelf", "A-Tilt Shelf",
    "A-Flat Tilt", "A-Band Pass", "A-Notch", "D-Peak", "D-Low Cut", "D-High Cut",
    "D-Low Shelf", "D-High Shelf", "D-Tilt Shelf", "D-Band Pass", "Gain"};

struct BandCase {
  int type;
  double frequency, gainDb, q;
  int slope;
  double fs;
  bool compensationOff;
  std::string Describe() const {
    return std::string(type >= 0 && type < kEqFilterTypeCount ? kTypeNames[type] : "?") + " f " +
           std::to_string(frequency) + " g " + std::to_string(gainDb) + " q " + std::to_string(q) + " s " +
           std::to_string(slope) + " fs " + std::to_string(fs) + (compensationOff ? "" : " comp");
  }
};

void DesignBand(CEqBandFilter& band, const BandCase& c) {
  band.Design(static_cast<EqFilterType>(c.type), c.frequency, c.gainDb, c.q, c.slope, c.fs, c.compensationOff);
}

// The impulse response of what the band processes, run until its tail has decayed (up to 2^21
// samples, a power of two long); *decayed tells whether it died out within that length.
std::vector<double> ImpulseResponse(CEqBandFilter& band, bool* decayed) {
  band.Reset();
  std::vector<double> h;
  size_t n = 4096;
  double total = 0.0;
  for (;;) {
    const size_t from = h.size();
    h.resize(n);
    for (size_t i = from; i < h.size(); ++i) {
      h[i] = band.ProcessSample(i == 0 ? 1.0 : 0.0);
      total += h[i] * h[i];
    }
    double tail = 0.0;
    for (size_t i = h.size() - h.size() / 8; i < h.size(); ++i) tail += h[i] * h[i];
    *decayed = tail <= 1e-22 * total;
    if (*decayed || n >= (1u << 21)) break;
    n *= 2;
  }
  return h;
}

// The magnitude response measured from processing: the impulse response through a real FFT. Returns
// |H| per bin k at k * fs / n.
std::vector<double> MeasuredMagnitude(CEqBandFilter& band, int* lengthOut, bool* decayed) {
  std::vector<double> h = ImpulseResponse(band, decayed);
  const int n = int(h.size());
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, h.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> magnitude(spectrum.size());
  for (size_t k = 0; k < spectrum.size(); ++k) magnitude[k] = std::abs(spectrum[k]);
  *lengthOut = n;
  return magnitude;
}

// GetResponseDb against the measured response at ~60 bins spread logarithmically over the band and 40
// around the band frequency. Compared where the response is within 100 dB of its largest value and
// above -120 dB: below that the comparison measures rounding, not the filter (eight sections of Q 10
// peak at +160 dB). A response that stays below -120 dB everywhere must measure so too. Returns false
// (and checks nothing) when the impulse response is too long to measure and that is allowed.
bool ExpectResponseMatchesProcessing(const BandCase& c, bool allowTooLong = false) {
  CEqBandFilter band;
  DesignBand(band, c);
  int n = 0;
  bool decayed = false;
  const std::vector<double> measured = MeasuredMagnitude(band, &n, &decayed);
  if (!decayed && allowTooLong) return false;
  EXPECT_TRUE(decayed) << c.Describe() << ": impulse response longer than " << n << " samples";
  const double binHz = c.fs / n;
  std::vector<int> bins;
  for (int i = 0; i <= 100; ++i) {
    const double hz = i <= 60 ? 5.0 * std::pow((c.fs / 2 - 2.0) / 5.0, i / 60.0)
                              : band.GetFrequency() * std::pow(2.0, (i - 80) / 40.0);
    const int k = std::max(1, int(std::lround(hz / binHz)));
    if (k * binHz < c.fs / 2 - 1.0) bins.push_back(k);
  }
  double peak = -1e300;
  for (int k : bins) peak = std::max(peak, band.GetResponseDb(k * binHz, c.fs));
  const double floorDb = std::max(peak - 100.0, -120.0);
  double worst = 0.0, worstHz = 0.0;
  int compared = 0;
  for (int k : bins) {
    const double want = band.GetResponseDb(k * binHz, c.fs);
    const double got = 20.0 * std::log10(measured[k]);
    if (peak < -120.0) {
      EXPECT_LT(got, -100.0) << c.Describe() << " at " << k * binHz << " Hz";
      continue;
    }
    if (want < floorDb) continue;
    ++compared;
    if (!(std::fabs(got - want) <= worst)) {
      worst = std::fabs(got - want);
      worstHz = k * binHz;
    }
  }
  if (peak >= -120.0) {
    EXPECT_GE(compared, 3) << c.Describe();
  }
  EXPECT_LE(worst, 0.01) << c.Describe() << ": off by " << worst << " dB at " << worstHz << " Hz (n " << n << ")";
  return true;
}

// The grid: every type over slopes, Q, gains and rates, sampled so that every value of each axis
// meets every type (a fixed-seed walk through the axes rather than the full product).
std::vector<BandCase> ResponseGrid() {
  const int slopes[] = {0, 1, 2, 5, 15};
  const double qs[] = {0.1, 0.7, 2.5, 10.0};
  const double gains[] = {-12.0, 6.0, 12.0, -30.0};
  const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0};
  const double freqs[] = {60.0, 440.0, 2500.0, 9000.0, 18000.0};
  std::vector<BandCase> cases;
  std::mt19937 rng(20261214);
  for (int type = 0; type < kEqFilterTypeCount; ++type) {
    for (int i = 0; i < 8; ++i) {
      BandCase c{type, freqs[(i + type) % 5], gains[i % 4], qs[(i / 2 + type) % 4], slopes[(i + 2 * type) % 5],
                 rates[(i + type) % 6], (i % 3) != 0};
      // Long resonances at low frequencies and high rates would need seconds of impulse response.
      if (c.q >= 10.0 && c.frequency < 400.0) c.frequency = 2500.0;
      cases.push_back(c);
    }
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    BandCase r{type, freqs[pick(rng) % 5], gains[pick(rng) % 4], qs[pick(rng) % 3], slopes[pick(rng) % 5],
               rates[pick(rng) % 6], pick(rng) % 2 == 0};
    cases.push_back(r);
  }
  return cases;
}

// Every band type against levels worked out from what the type is made of, without the product's
// code (make_filter_fixtures.py with scipy.signal): cookbook shelves for the A shelves and tilts, the
// analog prototypes the matched sections follow, scipy's Butterworth designs and the Butterworth
// shelf's closed form for the D types. A design error that the reported and the processed response
// share (a tilt's low shelf of +g instead of -g) passes the comparison of the two, and fails here.
// Both are checked: what the display draws and what the detector is fed.
TEST(EqBandFilter, EveryTypeMeetsItsIndependentlyDerivedLevels) {
  std::string previous;
  std::vector<double> h;
  for (const auto& r : vorn::test::ReadFixtureRows("filter_band_type_levels.txt")) {
    ASSERT_EQ(r.size(), 10u);
    const BandCase c{int(r[0]), r[2], r[3], r[4], int(r[5]), r[1], r[6] == 0.0};
    const double probe = r[7], level = r[8], tolerance = r[9];
    CEqBandFilter band;
    DesignBand(band, c);
    if (c.Describe() != previous) {  // the rows of one band follow each other
      bool decayed = false;
      h = ImpulseResponse(band, &decayed);
      ASSERT_TRUE(decayed) << c.Describe();
      previous = c.Describe();
    }
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * probe / c.fs);
    std::complex<double> turn = 1.0;
    for (double v : h) {
      sum += v * turn;
      turn *= step;
    }
    const double processed = 20.0 * std::log10(std::abs(sum));
    const double reported = band.GetResponseDb(probe, c.fs);
    const std::string what = c.Describe() + " at " + std::to_string(probe) + " Hz";
    if (tolerance < 0.0) {
      EXPECT_LT(reported, level) << what;
      EXPECT_LT(processed, level) << what;
    } else {
      EXPECT_NEAR(reported, level, tolerance) << what;
      EXPECT_NEAR(processed, level, tolerance + 1e-6) << what;
    }
  }
}

TEST(EqBandFilter, ReportedResponseEqualsProcessedResponse) {
  for (const auto& c : ResponseGrid()) ExpectResponseMatchesProcessing(c);
}

// The full product of types, slopes, Q, gains and rates, for a run by hand (some minutes):
// VORN_DENSE_SWEEP=1 dsp_tests --gtest_filter='*DenseSweep*'. Bands whose impulse response outlasts
// 2^21 samples (16th-order designs at 100 Hz and 768 kHz) are counted, not measured.
TEST(EqBandFilter, DenseSweepOfTheResponse) {
  if (std::getenv("VORN_DENSE_SWEEP") == nullptr) GTEST_SKIP() << "set VORN_DENSE_SWEEP=1 to run";
  int measured = 0, tooLong = 0;
  for (int type = 0; type < kEqFilterTypeCount; ++type)
    for (int slope : {0, 1, 2, 15})
      for (double q : {0.1, 0.7, 10.0})
        for (double g : {-12.0, 12.0})
          for (double fs : {44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0})
            for (double f : {100.0, 1000.0, 10000.0})
              for (bool off : {false, true})
                (ExpectResponseMatchesProcessing({type, f, g, q, slope, fs, off}, true) ? measured : tooLong)++;
  std::printf("dense sweep: %d bands measured, %d too long to measure\n", measured, tooLong);
  EXPECT_GT(measured, 20 * tooLong);
}

// The odd-order A-High Cut runs its one-pole twice per sample on a held input; what the band reports
// must include that hold, up to Nyquist.
TEST(EqBandFilter, HalfRateOnePoleResponseIncludesTheHold) {
  for (double fs : {44100.0, 192000.0})
    for (double f : {1000.0, 15000.0, 0.99 * 22050.0})
      for (int slope : {0, 2}) ExpectResponseMatchesProcessing({kEqAHighCut, f, 0.0, 0.7, slope, fs, true});
}

TEST(EqBandFilter, TypesOutsideTheTableDesignAsAPeak) {
  for (int type : {17, 99, -1}) {
    CEqBandFilter odd, peak;
    odd.Design(static_cast<EqFilterType>(type), 1000.0, 9.0, 2.0, 3, 48000.0, true);
    peak.Design(kEqAPeak, 1000.0, 9.0, 2.0, 3, 48000.0, true);
    EXPECT_EQ(odd.GetType(), kEqAPeak) << type;
    for (double f : {100.0, 1000.0, 5000.0}) EXPECT_EQ(odd.GetResponseDb(f, 48000.0), peak.GetResponseDb(f, 48000.0));
    for (int i = 0; i < 64; ++i) {
      const double x = std::sin(i * 0.3);
      EXPECT_EQ(odd.ProcessSample(x), peak.ProcessSample(x));
    }
  }
}

TEST(EqBandFilter, DesignAndResponseFrequenciesAreClamped) {
  struct Case { double asked, fs, stored; };
  const Case cases[] = {{30000.0, 48000.0, 0.99 * 24000.0}, {23760.0, 48000.0, 23760.0},
                        {5.0, 48000.0, 10.0},              {10.0, 44100.0, 10.0},
                        {-100.0, 44100.0, 10.0},           {1e9, 768000.0, 0.99 * 384000.0}};
  for (const auto& c : cases) {
    CEqBandFilter band;
    band.Design(kEqALowCut, c.asked, 0.0, 0.7, 3, c.fs, true);
    EXPECT_DOUBLE_EQ(band.GetFrequency(), c.stored) << c.asked;
  }
  // Slope indices outside 0..15 are held within the sections the band has.
  CEqBandFilter band;
  band.Design(kEqANotch, 1000.0, 0.0, 1.0, 40, 48000.0, true);
  EXPECT_EQ(band.GetSlopeIndex(), 15);
  EXPECT_EQ(band.GetSectionCount(), 16);
  band.Design(kEqANotch, 1000.0, 0.0, 1.0, -3, 48000.0, true);
  EXPECT_EQ(band.GetSectionCount(), 1);

  // Responses above fs/2 - 1 are answered there, for both families.
  for (int type : {kEqAHighShelf, kEqDHighShelf}) {
    band.Design(static_cast<EqFilterType>(type), 5000.0, 6.0, 0.7, 2, 48000.0, true);
    const double edge = band.GetResponseDb(23999.0, 48000.0);
    EXPECT_EQ(band.GetResponseDb(24000.0, 48000.0), edge);
    EXPECT_EQ(band.GetResponseDb(1e6, 48000.0), edge);
  }
}

// A kit design at or below 6.309e-8 (-144 dB) reports the floor, design by design: the D-Low Cut's
// main high-pass floors while its resonance shelf still adds its own level.
TEST(EqBandFilter, KitResponseFloorsAtMinus144Db) {
  CEqBandFilter band;
  band.Design(kEqDBandPass, 10000.0, 0.0, 5.0, 15, 48000.0, true);
  EXPECT_EQ(band.GetResponseDb(100.0, 48000.0), -144.0);
  EXPECT_NEAR(band.GetResponseDb(10000.0, 48000.0), 0.0, 0.1);

  band.Design(kEqDLowCut, 10000.0, 0.0, 1.4, 15, 48000.0, true);
  const double shelfDb = 20.0 * std::log10(std::abs(band.FollowUpBandShelf().response(100.0 / 48000.0)));
  EXPECT_LT(std::abs(band.MainHighPass().response(100.0 / 48000.0)), 6.309e-8);
  EXPECT_NEAR(band.GetResponseDb(100.0, 48000.0), -144.0 + shelfDb, 1e-9);
}

TEST(EqBandFilter, SectionCountsFollowTheSlope) {
  struct Case { int type, slope, count, run; };
  const Case cases[] = {
      {kEqALowCut, 0, 0, 1},  {kEqALowCut, 1, 1, 1},   {kEqALowCut, 2, 1, 2},   {kEqALowCut, 15, 8, 8},
      {kEqAHighCut, 0, 0, 1}, {kEqAHighCut, 14, 7, 8}, {kEqABandPass, 0, 1, 1}, {kEqABandPass, 15, 16, 16},
      {kEqANotch, 15, 16, 16}, {kEqATiltShelf, 9, 0, 2}, {kEqAFlatTilt, 9, 0, 4}, {kEqGain, 15, 0, 1},
      {kEqAPeak, 15, 0, 1},   {kEqDPeak, 15, 0, 0}};
  for (const auto& c : cases) {
    CEqBandFilter band;
    band.Design(static_cast<EqFilterType>(c.type), 1000.0, 6.0, 0.7, c.slope, 48000.0, true);
    EXPECT_EQ(band.GetSectionCount(), c.count) << kTypeNames[c.type] << " s " << c.slope;
    EXPECT_EQ(band.CountRunSections(), c.run) << kTypeNames[c.type] << " s " << c.slope;
  }
  // The cut slope is 6 dB per octave per order, far above the cutoff.
  for (int slope : {0, 1, 2, 7, 15}) {
    CEqBandFilter band;
    band.Design(kEqAHighCut, 500.0, 0.0, 0.7071, slope, 192000.0, true);
    const double perOctave = band.GetResponseDb(8000.0, 192000.0) - band.GetResponseDb(16000.0, 192000.0);
    EXPECT_NEAR(perOctave, 6.02 * (slope + 1), 0.2 * (slope + 1)) << slope;
  }
  // The order of the D designs: n = s + 1 poles (2n for the band designs).
  CEqBandFilter d;
  d.Design(kEqDLowCut, 1000.0, 0.0, 0.7, 8, 48000.0, true);
  EXPECT_EQ(d.MainHighPass().digitalLayout().getNumPoles(), 9);
  EXPECT_EQ(d.FollowUpBandShelf().digitalLayout().getNumPoles(), 2);
  d.Design(kEqDBandPass, 1000.0, 0.0, 0.7, 15, 48000.0, true);
  EXPECT_EQ(d.MainBandPass().digitalLayout().getNumPoles(), 32);
}

// The resonance shelf of D-Low Cut / D-High Cut: flat at Q 0.7; at slope index 0 a lower Q counts as
// 0.7; from slope index 1 a lower Q dips at the cutoff and a higher one peaks there.
TEST(EqBandFilter, CutResonanceShelf) {
  const double fs = 48000.0, fc = 2000.0;
  auto resonanceAtCutoff = [&](int type, int slope, double q) {
    CEqBandFilter band;
    band.Design(static_cast<EqFilterType>(type), fc, 0.0, q, slope, fs, true);
    return band.GetResponseDb(fc, fs) + 10.0 * std::log10(2.0);  // the Butterworth main design is -3.01 dB
  };
  for (int type : {kEqDLowCut, kEqDHighCut}) {
    EXPECT_NEAR(resonanceAtCutoff(type, 0, 0.7), 0.0, 1e-9);
    EXPECT_NEAR(resonanceAtCutoff(type, 3, 0.7), 0.0, 1e-9);
    EXPECT_NEAR(resonanceAtCutoff(type, 0, 0.3), 0.0, 1e-9);
    EXPECT_NEAR(resonanceAtCutoff(type, 0, 1.4), 6.0206, 0.01);  // 20 log10(1.4 / 0.7) at the centre
    EXPECT_LT(resonanceAtCutoff(type, 1, 0.3), -5.0);
    EXPECT_GT(resonanceAtCutoff(type, 1, 2.0), 5.0);
  }
}

TEST(EqBandFilter, NyquistCompensationOfAPeak) {
  for (double fs : {44100.0, 48000.0}) {
    for (double f : {1000.0, 8000.0, 16000.0}) {
      for (double g : {-12.0, 9.0}) {
        CEqBandFilter on, off, at4x;
        on.Design(kEqAPeak, f, g, 1.5, 0, fs, false);
        off.Design(kEqAPeak, f, g, 1.5, 0, fs, true);
        at4x.Design(kEqAPeak, f, g, 1.5, 0, 4 * fs, true);
        const std::string what = std::to_string(fs) + " " + std::to_string(f) + " " + std::to_string(g);
        EXPECT_TRUE(on.IsCompensationActive());
        EXPECT_EQ(on.CountRunSections(), 2);
        EXPECT_NEAR(on.GetResponseDb(f, fs), g, 1e-9) << what;  // exactly the band gain at f0
        // Near Nyquist the compensated band approaches the curve of the same band at four times the rate.
        const double fN = 0.99 * fs / 2;
        const double errOn = std::fabs(on.GetResponseDb(fN, fs) - at4x.GetResponseDb(fN, 4 * fs));
        const double errOff = std::fabs(off.GetResponseDb(fN, fs) - at4x.GetResponseDb(fN, 4 * fs));
        EXPECT_LE(errOn, errOff + 1e-9) << what;
        if (f >= 8000.0) {
          EXPECT_LT(errOn, 0.6 * errOff) << what;
        }
        // Off: no compensation section and the band gain unchanged.
        EXPECT_FALSE(off.IsCompensationActive());
        EXPECT_EQ(off.CountRunSections(), 1);
        EXPECT_EQ(off.GetGainDb(), g);
        EXPECT_NEAR(off.GetResponseDb(f, fs), g, 1e-9) << what;
      }
    }
  }
  // Any other type clears the flag.
  CEqBandFilter band;
  band.Design(kEqAPeak, 12000.0, 6.0, 1.0, 0, 44100.0, false);
  ASSERT_TRUE(band.IsCompensationActive());
  band.Design(kEqALowShelf, 12000.0, 6.0, 1.0, 0, 44100.0, false);
  EXPECT_FALSE(band.IsCompensationActive());
}

TEST(EqBandFilter, FlatTiltOutputGainAndGainSilence) {
  struct Case { double f, g, outputDb; };
  const Case cases[] = {{1000.0, 6.0, 0.0}, {100.0, 6.0, 8.0}, {100.0, -6.0, -8.0}, {10000.0, 3.0, -4.0}};
  for (const auto& c : cases) {
    CEqBandFilter band;
    band.Design(kEqAFlatTilt, c.f, c.g, 0.7, 0, 48000.0, true);
    EXPECT_NEAR(band.GetOutputGainDb(), c.outputDb, 1e-12) << c.f << " " << c.g;
  }
  // The four fixed shelves tilt the band around 1 kHz.
  CEqBandFilter tilt;
  tilt.Design(kEqAFlatTilt, 1000.0, 6.0, 0.7, 0, 48000.0, true);
  EXPECT_LT(tilt.GetResponseDb(200.0, 48000.0), -1.0);
  EXPECT_GT(tilt.GetResponseDb(5000.0, 48000.0), 1.0);

  for (double g : {-144.0, -200.0}) {
    CEqBandFilter band;
    band.Design(kEqGain, 1000.0, g, 0.7, 0, 48000.0, true);
    double peak = 0.0;
    for (int i = 0; i < 100; ++i) peak = std::max(peak, std::fabs(band.ProcessSample(i % 2 ? 1.0 : -1.0)));
    EXPECT_LT(peak, 1e-23) << g;  // only the offsets pass
    EXPECT_LE(band.GetResponseDb(1000.0, 48000.0), -239.0);
  }
  CEqBandFilter gain;
  gain.Design(kEqGain, 1000.0, -6.0, 0.7, 0, 48000.0, true);
  EXPECT_NEAR(gain.ProcessSample(1.0), std::pow(10.0, -6.0 / 20.0), 1e-12);
}

// A redesign changes coefficients only: the states carry over. Redesigning with unchanged parameters
// continues bit for bit; with changed parameters the sections in direct form I go on without a click,
// the kit's direct-form-II cascades with far less of a step than a reset would make, and every type
// settles on the new design.
TEST(EqBandFilter, RedesignMidStreamKeepsTheStates) {
  const double fs = 48000.0;
  auto input = [fs](int i) { return std::sin(2 * M_PI * 200.0 * i / fs); };
  for (int type = 0; type < kEqFilterTypeCount; ++type) {
    const BandCase c{type, 800.0, 6.0, 1.0, 3, fs, false};
    BandCase moved = c;
    moved.frequency = 840.0;
    moved.gainDb = 7.0;
    CEqBandFilter same, changed, fresh, reset;
    DesignBand(same, c);
    DesignBand(changed, c);
    DesignBand(reset, c);
    DesignBand(fresh, moved);  // the new design, running from the start
    double maxStep = 0.0, previous = 0.0, jump = 0.0, resetJump = 0.0, steadyChange = 0.0, settled = 0.0;
    for (int i = 0; i < 12000; ++i) {
      if (i == 2000) {
        DesignBand(same, c);
        DesignBand(changed, moved);
        DesignBand(reset, moved);
        reset.Reset();
      }
      const double x = input(i);
      const double ys = same.ProcessSample(x), yc = changed.ProcessSample(x), yf = fresh.ProcessSample(x);
      const double yr = reset.ProcessSample(x);
      if (i < 2000) {
        ASSERT_EQ(ys, yc) << kTypeNames[type];
      }
      if (i > 100 && i < 2000) maxStep = std::max(maxStep, std::fabs(ys - previous));
      if (i == 2000) {
        jump = std::fabs(yc - previous);
        resetJump = std::fabs(yr - previous);
        steadyChange = std::fabs(yf - ys);
      }
      if (i > 11000) settled = std::max(settled, std::fabs(yc - yf));
      previous = ys;
    }
    // The same band, designed once, ends where the twice-designed one does.
    CEqBandFilter once, twice;
    DesignBand(once, c);
    DesignBand(twice, c);
    for (int i = 0; i < 3000; ++i) {
      if (i == 1500) DesignBand(twice, c);
      ASSERT_EQ(once.ProcessSample(input(i)), twice.ProcessSample(input(i))) << kTypeNames[type] << " " << i;
    }
    EXPECT_LT(settled, 1e-6) << kTypeNames[type];
    // Direct form I: the switch moves the output by no more than the signal's own step plus the
    // difference between the two designs' outputs.
    if (type >= kEqDPeak && type <= kEqDBandPass) {
      EXPECT_LT(jump, 0.5 * resetJump) << kTypeNames[type];
    } else {
      EXPECT_LT(jump, 1.5 * maxStep + 1.5 * steadyChange + 1e-9) << kTypeNames[type];
    }
  }
}

// Poles inside the unit circle and finite output over the whole parameter range: every type at the
// corners of frequency, gain, Q, slope and rate, and a fixed-seed sample of the inside.
TEST(EqBandFilter, StableOverTheWholeParameterRange) {
  const double rates[] = {44100.0, 768000.0};
  const double freqs[] = {10.0, 50.0, 20000.0, 1e9};  // 1e9: clamped to 0.99 Nyquist
  const double gains[] = {-48.0, 30.0};
  const double qs[] = {0.01, 30.0};
  const int slopes[] = {0, 15};
  std::vector<BandCase> cases;
  for (int type = 0; type < kEqFilterTypeCount; ++type) {
    for (double fs : rates)
      for (double f : freqs)
        for (double g : gains)
          for (double q : qs)
            for (int s : slopes) cases.push_back({type, f, g, q, s, fs, type % 2 == 0});
    std::mt19937 rng(7 + type);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 40; ++i)
      cases.push_back({type, 10.0 * std::pow(2400.0, u(rng)), -48.0 + 78.0 * u(rng), 0.01 * std::pow(3000.0, u(rng)),
                       int(16 * u(rng)) % 16, 44100.0 * std::pow(768000.0 / 44100.0, u(rng)), u(rng) < 0.5});
  }
  auto polesInside = [](double a1, double a2) {
    // Both roots of z^2 + a1 z + a2 inside the unit circle (Jury): |a2| < 1 and |a1| < 1 + a2.
    return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
  };
  std::mt19937 noise(1);
  std::uniform_real_distribution<double> n(-1.0, 1.0);
  for (const auto& c : cases) {
    CEqBandFilter band;
    DesignBand(band, c);
    const std::string what = c.Describe();
    if (band.UsesKit()) {
      const Dsp::Butterworth::PoleDesignBase* designs[] = {&band.MainBandShelf(), &band.MainHighPass(), &band.MainLowPass(),
                                                           &band.MainHighShelf(), &band.MainLowShelf(), &band.MainBandPass(),
                                                           &band.FollowUpBandShelf(), &band.FollowUpHighShelf()};
      for (const auto* d : designs)
        for (int i = 0; i < d->getNumStages(); ++i)
          ASSERT_TRUE(polesInside(d->cascade()[i].a1, d->cascade()[i].a2)) << what << " stage " << i;
    } else {
      for (int i = 0; i < kEqMaxSections; ++i)
        ASSERT_TRUE(polesInside(band.Section(i).na1, band.Section(i).na2)) << what << " section " << i;
      ASSERT_TRUE(polesInside(band.OnePoleSection().na1, 0.0)) << what;
      if (band.IsCompensationActive()) {
        ASSERT_TRUE(polesInside(band.CompensationSection().na1, band.CompensationSection().na2)) << what;
      }
    }
    for (double f : {20.0, 1000.0, c.fs / 2}) ASSERT_TRUE(std::isfinite(band.GetResponseDb(f, c.fs))) << what;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(band.ProcessSample(n(noise)))) << what;
  }
}

// After a signal, silence must never leave a state in the denormal range (where x86 arithmetic costs
// about a hundred times more): every type, checked sample by sample as the states decay.
TEST(EqBandFilter, SilenceLeavesNoDenormalState) {
  auto isDenormal = [](double v) { return v != 0.0 && std::fabs(v) < DBL_MIN; };
  for (int type = 0; type < kEqFilterTypeCount; ++type) {
    CEqBandFilter band;
    band.Design(static_cast<EqFilterType>(type), 15000.0, 6.0, 0.5, 4, 44100.0, false);
    band.ProcessSample(1.0);
    int denormals = 0;
    for (int i = 0; i < 30000; ++i) {
      const double y = band.ProcessSample(0.0);
      denormals += isDenormal(y);
      if (i % 16 != 0) continue;
      for (int s = 0; s < kEqMaxSections; ++s) {
        const auto& sec = band.Section(s);
        for (double v : {sec.x1, sec.x2, sec.y1, sec.y2}) denormals += isDenormal(v);
      }
      auto countStates = [&](const auto& design) {
        for (int s = 0; s < design.getNumStages(); ++s)
          denormals += isDenormal(design.state()[s].v1) + isDenormal(design.state()[s].v2);
      };
      countStates(band.MainBandShelf());
      countStates(band.MainHighPass());
      countStates(band.MainLowPass());
      countStates(band.MainHighShelf());
      countStates(band.MainLowShelf());
      countStates(band.MainBandPass());
      countStates(band.FollowUpBandShelf());
      countStates(band.FollowUpHighShelf());
    }
    EXPECT_EQ(denormals, 0) << kTypeNames[type];
  }
}

TEST(EqBandFilter, ProcessingDesignAndResponseAllocateNothing) {
  CEqBandFilter band;
  vorn::test::ScopedAllocationCounter guard;
  double sink = 0.0;
  for (int type = 0; type < kEqFilterTypeCount; ++type) {
    band.Design(static_cast<EqFilterType>(type), 1000.0, 6.0, 0.7, 15, 192000.0, false);
    for (int i = 0; i < 64; ++i) sink += band.ProcessSample(i == 0 ? 1.0 : 0.0);
    sink += band.GetResponseDb(440.0, 192000.0);
    band.Reset();
  }
  EXPECT_EQ(guard.Count(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
