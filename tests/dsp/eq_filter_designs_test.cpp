// The band filter's designs against outside references: scipy.signal (committed fixtures made by
// make_filter_fixtures.py) for the Butterworth low-pass, high-pass and band-pass designs and the
// cookbook shelves, and the analog prototypes the matched and notch designs are defined by.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/LogBandPassDesigns.h"
#include "dsp/filters/QCorrectionTable.h"
#include "platform/filterkit/FilterDesign.h"

namespace {

using cd = std::complex<double>;
using vorn::test::FixtureProbes;
using vorn::test::QuadraticRoots;
using vorn::test::ReadFixtureRows;
using namespace vorn::dsp;

double Db(cd h) { return 20.0 * std::log10(std::abs(h)); }

std::vector<cd> CascadePoles(const Dsp::Butterworth::PoleDesignBase& d) {
  std::vector<cd> poles;
  for (int i = 0; i < d.getNumStages(); ++i) {
    const auto& s = d.cascade()[i];
    for (auto p : QuadraticRoots(s.a1, s.a2, s.a2 == 0.0)) poles.push_back(p);
  }
  return poles;
}

// Largest distance between two pole sets, paired greedily by nearest neighbour.
double PoleSetDistance(std::vector<cd> a, std::vector<cd> b) {
  if (a.size() != b.size()) return INFINITY;
  double worst = 0.0;
  for (const cd& p : a) {
    auto best = std::min_element(b.begin(), b.end(), [&](cd x, cd y) { return std::abs(x - p) < std::abs(y - p); });
    worst = std::max(worst, std::abs(*best - p));
    b.erase(best);
  }
  return worst;
}

// Complex responses agree: relative error where the response is not deep in a stopband, and the dB
// values where it is.
void ExpectSameResponse(cd got, cd want, const std::string& what) {
  if (std::abs(want) > 1e-3) {
    EXPECT_LT(std::abs(got - want), 1e-8 * std::abs(want)) << what;
  } else if (std::abs(want) > 1e-200) {
    EXPECT_NEAR(Db(got), Db(want), 1e-6) << what;
  }
}

TEST(EqFilterDesigns, ButterworthLowAndHighPassMatchScipySections) {
  const auto rows = ReadFixtureRows("filter_butter_sos.txt");
  const auto& probes = FixtureProbes();
  for (const auto& r : rows) {
    const double fs = r[0], fc = r[2];
    const int order = int(r[1]), kind = int(r[3]), nsos = int(r[4]);
    const std::string what = "fs " + std::to_string(fs) + " order " + std::to_string(order) + " fc " +
                             std::to_string(fc) + (kind == 0 ? " low" : " high");
    Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<16>> lp;
    Dsp::FilterDesign<Dsp::Butterworth::Design::HighPass<16>> hp;
    const double p[] = {fs, double(order), fc};
    lp.setParams(p);
    hp.setParams(p);
    const Dsp::Butterworth::PoleDesignBase& d = kind == 0 ? static_cast<const Dsp::Butterworth::PoleDesignBase&>(lp) : hp;
    ASSERT_EQ(d.getNumStages(), nsos) << what;

    const size_t sosAt = 5 + 2 * probes.size();
    std::vector<cd> scipyPoles;
    for (int s = 0; s < nsos; ++s) {
      const double* c = &r[sosAt + 6 * s];
      for (auto pole : QuadraticRoots(c[4] / c[3], c[5] / c[3], c[5] == 0.0)) scipyPoles.push_back(pole);
    }
    EXPECT_LT(PoleSetDistance(CascadePoles(d), scipyPoles), 1e-10) << what;
    for (size_t i = 0; i < probes.size(); ++i)
      ExpectSameResponse(d.response(probes[i]), cd(r[5 + 2 * i], r[6 + 2 * i]), what + " at " + std::to_string(probes[i]));
  }
}

TEST(EqFilterDesigns, BandPassMatchesScipyWithGeometricEdges) {
  const auto rows = ReadFixtureRows("filter_bandpass_zpk.txt");
  const auto& probes = FixtureProbes();
  for (const auto& r : rows) {
    const double fs = r[0], centre = r[2], width = r[3];
    const int order = int(r[1]), npoles = int(r[4]);
    const std::string what = "fs " + std::to_string(fs) + " order " + std::to_string(order) + " centre " +
                             std::to_string(centre) + " width " + std::to_string(width);
    Dsp::FilterDesign<Dsp::Butterworth::Design::BandPass1<16>> bp;
    const double p[] = {fs, double(order), centre, width};
    bp.setParams(p);
    ASSERT_EQ(npoles, 2 * order);
    EXPECT_EQ(bp.digitalLayout().getNumPoles(), 2 * order) << what;
    std::vector<cd> scipyPoles;
    for (int i = 0; i < npoles; ++i) scipyPoles.emplace_back(r[5 + 2 * i], r[6 + 2 * i]);
    EXPECT_LT(PoleSetDistance(CascadePoles(bp), scipyPoles), 1e-9) << what;
    // Zeros at DC and Nyquist only.
    for (int i = 0; i < bp.getNumStages(); ++i) {
      const auto& s = bp.cascade()[i];
      for (auto z : QuadraticRoots(s.b1 / s.b0, s.b2 / s.b0, false))
        EXPECT_NEAR(std::abs(std::abs(z.real()) - 1.0) + std::abs(z.imag()), 0.0, 1e-6) << what;
    }
    const size_t hAt = 5 + 2 * npoles;
    for (size_t i = 0; i < probes.size(); ++i)
      ExpectSameResponse(bp.response(probes[i]), cd(r[hAt + 2 * i], r[hAt + 1 + 2 * i]), what + " at " + std::to_string(probes[i]));
    // Unity at the warped geometric centre.
    EXPECT_NEAR(std::abs(bp.response(bp.digitalLayout().getNormalW() / (2 * M_PI))), 1.0, 1e-9) << what;
  }
}

TEST(EqFilterDesigns, BandEdgesSitGeometricallyAroundTheCentre) {
  struct Case { double fs, centre, width, lowerHz, upperHz; };
  const double fs = 48000.0;
  const Case cases[] = {
      {fs, 1000.0, 1.0, 500.0, 2000.0},
      {fs, 1200.0, 2.0, 800.0, 1800.0},
      {fs, 10.0, 0.1, 1.0, 110.0},                 // lower edge 0.909 Hz raised to 1 Hz
      {fs, 5000.0, 0.01, 5000.0 / 101.0, (M_PI - 0.001) * fs / (2 * M_PI)},  // beyond fs - 1, then pi - 0.001
      {fs, 20000.0, 0.5, 20000.0 / 3.0, (M_PI - 0.001) * fs / (2 * M_PI)},  // beyond pi - 0.001
      {fs, 3000.0, 0.7, 3000.0 * 3000.0 / (3000.0 * (1 + 1 / 0.7)), 3000.0 * (1 + 1 / 0.7)},
  };
  for (const auto& c : cases) {
    Dsp::Layout<2> analog;
    Dsp::Layout<4> digital;
    Dsp::Butterworth::AnalogLowPass::design(2, analog);
    const CLogBandPassMapping m(c.fs, c.centre, c.width, digital, analog);
    const double toHz = c.fs / (2.0 * M_PI);
    EXPECT_NEAR(m.LowerEdgeAngle() * toHz, c.lowerHz, 1e-9 * c.upperHz) << c.centre << " " << c.width;
    EXPECT_NEAR(m.UpperEdgeAngle() * toHz, c.upperHz, 1e-9 * c.upperHz) << c.centre << " " << c.width;
  }
  // The product of the edges is the centre squared while no clamp applies.
  for (double w : {0.3, 1.0, 2.0, 7.5}) {
    Dsp::Layout<2> analog;
    Dsp::Layout<4> digital;
    Dsp::Butterworth::AnalogLowPass::design(1, analog);
    const CLogBandPassMapping m(96000.0, 700.0, w, digital, analog);
    const double toHz = 96000.0 / (2.0 * M_PI);
    EXPECT_NEAR(m.LowerEdgeAngle() * toHz * m.UpperEdgeAngle() * toHz, 700.0 * 700.0, 1e-6) << w;
    EXPECT_EQ(digital.getNumPoles(), 2);  // odd order: one analog pole gives a pair of digital poles
  }
}

// The band shelf: the shelf gain at the centre, half of it (in dB) at the band edges, 2n poles, and
// unity at the end it is normalised at: Nyquist below a quarter of the rate, DC above.
TEST(EqFilterDesigns, BandShelfHasItsGainAtTheCentreAndUnityAtTheFarEnd) {
  struct Case { double fs, centre, width, gainDb; int order; };
  const Case cases[] = {{44100.0, 1000.0, 1.0, 12.0, 1},  {48000.0, 200.0, 0.5, -24.0, 3},
                        {96000.0, 15000.0, 2.0, 6.0, 8},  {44100.0, 12000.0, 1.4, -10.0, 4},
                        {192000.0, 60.0, 3.0, 30.0, 16}, {768000.0, 20000.0, 0.7, -48.0, 2}};
  for (const auto& c : cases) {
    Dsp::FilterDesign<Dsp::Butterworth::Design::BandShelf1<16>> bs;
    const double p[] = {c.fs, double(c.order), c.centre, c.width, c.gainDb};
    bs.setParams(p);
    const std::string what = std::to_string(c.centre) + " " + std::to_string(c.gainDb);
    EXPECT_EQ(bs.digitalLayout().getNumPoles(), 2 * c.order) << what;
    const double wn = bs.digitalLayout().getNormalW();
    EXPECT_EQ(wn, c.centre / c.fs < 0.25 ? M_PI : 0.0);
    EXPECT_NEAR(Db(bs.response(wn / (2 * M_PI))), 0.0, 1e-9) << what;
    // Centre: the warped geometric centre of the edges.
    Dsp::Layout<16> analog;
    Dsp::Layout<32> digital;
    Dsp::Butterworth::AnalogLowPass::design(1, analog);
    const CLogBandPassMapping m(c.fs, c.centre, c.width, digital, analog);
    const double centreW = digital.getNormalW();
    EXPECT_NEAR(Db(bs.response(centreW / (2 * M_PI))), c.gainDb, 1e-6) << what;
    EXPECT_NEAR(Db(bs.response(m.UpperEdgeAngle() / (2 * M_PI))), c.gainDb / 2, 1e-6) << what;
    EXPECT_NEAR(Db(bs.response(m.LowerEdgeAngle() / (2 * M_PI))), c.gainDb / 2, 1e-6) << what;
  }
}

TEST(EqFilterDesigns, CookbookShelvesMatchScipyFreqz) {
  const auto& probes = FixtureProbes();
  for (const auto& r : ReadFixtureRows("filter_cookbook_shelves.txt")) {
    CBiquadSection s;
    s.Design(r[0] == 0 ? kBiquadLowShelf : kBiquadHighShelf, r[2], r[3], r[4], r[1]);
    for (size_t i = 0; i < probes.size(); ++i)
      EXPECT_NEAR(s.GetResponseDb(probes[i] * r[1], r[1]), r[5 + i], 1e-9) << r[2] << " " << probes[i];
  }
}

// The matched designs take the analog prototype's poles through z = exp(sT) and equal the analog
// magnitude exactly where the design matches it: DC and f0 for the low-pass and the peak, f0 for the
// high-pass and the band-pass; the band-pass and the peak also keep f0 as their extremum.
TEST(EqFilterDesigns, MatchedDesignsMatchTheAnalogPrototype) {
  struct Proto { BiquadDesign kind; bool dc, f0, extremum; };
  const Proto protos[] = {{kBiquadMatchedLowPass, true, true, false},
                          {kBiquadMatchedHighPass, false, true, false},
                          {kBiquadMatchedBandPass, false, true, true},
                          {kBiquadMatchedPeak, true, true, true}};
  for (const auto& pr : protos) {
    for (double fs : {44100.0, 192000.0, 768000.0}) {
      for (double f0 : {10.0, 1000.0, 16000.0, 0.99 * 22050.0}) {
        for (double q : {0.1, 0.7071, 3.0, 30.0}) {
          for (double g : {-24.0, 12.0}) {
            const double G = std::pow(10.0, g / 20.0);
            auto analog = [&](double f) {
              const cd s(0.0, f / f0);
              switch (pr.kind) {
                case kBiquadMatchedLowPass: return 1.0 / (s * s + s / q + 1.0);
                case kBiquadMatchedHighPass: return s * s / (s * s + s / q + 1.0);
                case kBiquadMatchedBandPass: return (s / q) / (s * s + s / q + 1.0);
                default: return (s * s + s * std::sqrt(G) / q + 1.0) / (s * s + s / (std::sqrt(G) * q) + 1.0);
              }
            };
            CBiquadSection sec;
            sec.Design(pr.kind, f0, g, q, fs);
            const std::string what = std::to_string(pr.kind) + " fs " + std::to_string(fs) + " f0 " +
                                     std::to_string(f0) + " q " + std::to_string(q) + " g " + std::to_string(g);
            // Poles: the analog poles mapped by z = exp(s 2 pi f0 / fs).
            const double damping = pr.kind == kBiquadMatchedPeak ? 1.0 / (std::sqrt(G) * q) : 1.0 / q;
            const cd root = std::sqrt(cd(damping * damping - 4.0, 0.0));
            const cd z1 = std::exp((-damping + root) / 2.0 * 2.0 * M_PI * f0 / fs);
            const cd z2 = std::exp((-damping - root) / 2.0 * 2.0 * M_PI * f0 / fs);
            EXPECT_NEAR(sec.a1, -(z1 + z2).real(), 1e-12) << what;
            EXPECT_NEAR(sec.a2, (z1 * z2).real(), 1e-12) << what;
            // A pole pair within 1e-4 of z = 1 (10 Hz at 768 kHz) leaves up to 2e-3 dB of rounding.
            const double tol = f0 / fs < 2e-5 ? 5e-3 : 5e-4;
            const double atF0 = sec.GetResponseDb(f0, fs);
            if (pr.dc) {
              EXPECT_NEAR(sec.GetResponseDb(0.0, fs), Db(analog(1e-300)), tol) << what;
            }
            if (pr.f0) {
              EXPECT_NEAR(atF0, Db(analog(f0)), tol) << what;
            }
            if (pr.extremum && f0 < 0.4 * fs) {
              const double sign = (pr.kind == kBiquadMatchedPeak && g < 0.0) ? -1.0 : 1.0;
              for (double k : {0.999, 1.001}) EXPECT_GE(sign * (atF0 - sec.GetResponseDb(f0 * k, fs)), -1e-6) << what;
            }
          }
        }
      }
    }
  }
}

// The notch: zero at f0, unity at DC, and at Nyquist exactly the analog notch's gain there,
//   |H(j pi)|^2 = (pi^2 - w0^2)^2 / ((pi^2 - w0^2)^2 + pi^2 dw^2), dw = 2 atan(sin(w0/2) / Qc).
TEST(EqFilterDesigns, NotchHasThePrescribedNyquistGain) {
  for (double fs : {44100.0, 96000.0, 768000.0}) {
    for (double f0 : {50.0, 1000.0, 12000.0, 0.45 * fs}) {
      for (double q : {0.1, 0.7, 5.0, 30.0}) {
        CBiquadSection n;
        n.Design(kBiquadNyquistNotch, f0, 0.0, q, fs);
        const std::string what = std::to_string(fs) + " " + std::to_string(f0) + " " + std::to_string(q);
        const double w0 = 2 * M_PI * f0 / fs;
        const double qc = q * QCorrectionTableRow(QCorrectionTableIndex(f0, fs));
        const double dw = 2 * std::atan(std::sin(w0 / 2) / qc);
        const double t = std::pow(M_PI * M_PI - w0 * w0, 2);
        const double g1Db = 10 * std::log10(t / (t + M_PI * M_PI * dw * dw));
        EXPECT_NEAR(n.GetResponseDb(fs / 2, fs), g1Db, 1e-7) << what;
        EXPECT_NEAR(n.GetResponseDb(0.0, fs), 0.0, 1e-7) << what;
        // Zeros within 1e-4 of z = 1 (50 Hz at 768 kHz) keep only some 60 dB of depth in doubles.
        EXPECT_LT(n.GetResponseDb(f0, fs), f0 / fs < 1e-3 ? -50.0 : -100.0) << what;
        EXPECT_GT(n.GetResponseDb(f0 * 0.5, fs), n.GetResponseDb(f0 * 0.9, fs)) << what;
      }
    }
  }
}

// Tick on a record written by hand (as the gain-curve smoothing does): plain direct form I with the
// 1e-24 offsets, every state field updated; the band's own step gives the same output.
TEST(EqFilterDesigns, TickRunsDirectFormIOnHandWrittenCoefficients) {
  CBiquadSection s, t;
  s.kind = t.kind = kBiquadLowShelf;
  s.nb0 = t.nb0 = 0.2;
  s.nb1 = t.nb1 = 0.3;
  s.nb2 = t.nb2 = -0.1;
  s.na1 = t.na1 = -0.5;
  s.na2 = t.na2 = 0.25;
  s.x1 = t.x1 = 0.7;
  s.x2 = t.x2 = -0.4;
  s.y1 = t.y1 = 0.9;
  s.y2 = t.y2 = 0.1;
  const double x = 0.6, xo = x + 1e-24;
  const double want = 0.2 * xo + 0.3 * 0.7 - 0.1 * -0.4 + 0.5 * 0.9 - 0.25 * 0.1 + 1e-24;
  const double y = s.Tick(x);
  EXPECT_NEAR(y, want, 1e-15);
  EXPECT_EQ(s.x0, xo);
  EXPECT_EQ(s.x1, xo);
  EXPECT_EQ(s.x2, 0.7);
  EXPECT_EQ(s.y0, y);
  EXPECT_EQ(s.y1, y);
  EXPECT_EQ(s.y2, 0.9);
  EXPECT_EQ(t.TickDirectFormI(x), y);
  EXPECT_EQ(t.y1, y);
  EXPECT_EQ(t.x2, 0.7);

  // The half-rate one-pole steps twice on the held input.
  CBiquadSection h;
  h.Design(kBiquadHalfRateOnePoleLowPass, 3000.0, 0.0, 0.7, 48000.0);
  const double first = h.nb0 * xo - h.na1 * 0.0 + 1e-24;
  const double second = (h.nb0 + h.nb1) * xo - h.na1 * first + 1e-24;
  EXPECT_NEAR(h.Tick(x), second, 1e-15);
  EXPECT_EQ(h.x1, xo);
  EXPECT_EQ(h.x2, xo);
  EXPECT_EQ(h.y2, first);
}

TEST(EqFilterDesigns, QCorrectionTableMeetsItsAnchorsAndIsMonotone) {
  for (const auto& a : kQCorrectionAnchors)
    EXPECT_DOUBLE_EQ(QCorrectionTableRow(int(a.frequencyHz) - 10), a.factor) << a.frequencyHz;
  EXPECT_DOUBLE_EQ(QCorrectionTableRow(0), 0.951);
  EXPECT_DOUBLE_EQ(QCorrectionTableRow(kQCorrectionRows - 1), 1.886);
  double previous = 0.951;
  int distinct = 1;
  for (int i = 0; i < kQCorrectionRows; ++i) {
    const double v = QCorrectionTableRow(i);
    ASSERT_GE(v, previous) << i;
    ASSERT_LE(v - previous, 0.001 + 1e-12) << i;  // never more than one step between neighbours
    ASSERT_NEAR(v * 1000.0, std::round(v * 1000.0), 1e-9) << i;  // three decimals
    distinct += v != previous ? 1 : 0;
    previous = v;
  }
  EXPECT_EQ(distinct, 936);  // so every value from 0.951 to 1.886 occurs
  // Between the anchors: scipy's PchipInterpolator, rounded to three decimals.
  for (const auto& r : ReadFixtureRows("filter_q_correction.txt"))
    EXPECT_NEAR(QCorrectionTableRow(int(r[0])), r[1], 0.0005 + 1e-9) << r[0];

  // Index: the frequency scaled to 44.1 kHz, minus 10, clamped to the table.
  struct Case { double f, fs; int index; };
  const Case cases[] = {{10.0, 44100.0, 0},   {5.0, 44100.0, 0},         {1010.5, 44100.0, 1000},
                        {2000.0, 88200.0, 990}, {22050.0, 44100.0, 22040}, {90000.0, 96000.0, 22040}};
  for (const auto& c : cases) EXPECT_EQ(QCorrectionTableIndex(c.f, c.fs), c.index) << c.f << " " << c.fs;
}

}  // namespace
