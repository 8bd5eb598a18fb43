#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "tests/dsp/ResamplerTestSupport.h"
#include "tests/dsp/SoxrReference.h"
#include "dsp/resampling/RateConverter.h"

namespace {

using namespace vorn::dsp;
using vorn::test::Db;
using vorn::test::kPi;
using vorn::test::ToneAmplitude;

using Resample = std::function<std::vector<double>(const std::vector<double>&)>;
constexpr int kBlock = 512;

Resample Ours(double in, double out, double transition) {
  return [=](const std::vector<double>& x) {
    CRateConverter conv(in, out, kBlock, transition, 76.12, KernelPhase::kLinear,
                        PowerOfTwoRatios::kStagesOnly);
    std::vector<double> y, buf(kBlock);
    for (size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock) {
      std::copy(x.begin() + pos, x.begin() + pos + kBlock, buf.begin());
      double* r = nullptr;
      const int n = conv.Process(buf.data(), kBlock, r);
      y.insert(y.end(), r, r + n);
    }
    return y;
  };
}

Resample Soxr(double in, double out, double transition) {
  return [=](const std::vector<double>& x) {
    vorn::test::SoxrStream s(in, out, transition);
    EXPECT_TRUE(s.Ok());
    std::vector<double> y, buf(kBlock * 8);
    for (size_t pos = 0; s.Ok() && pos + kBlock <= x.size(); pos += kBlock) {
      const int n = s.Process(x.data() + pos, kBlock, buf.data(), static_cast<int>(buf.size()));
      y.insert(y.end(), buf.begin(), buf.begin() + n);
    }
    return y;
  };
}

std::vector<double> Tone(int n, double cyclesPerSample) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(2 * kPi * cyclesPerSample * i + 0.2);
  return v;
}

std::vector<double> Sweep(int n, double f0, double f1) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(2 * kPi * (f0 * i + (f1 - f0) * i * static_cast<double>(i) / (2.0 * n)));
  return v;
}

// Steady part of an output: skips the start-up of either resampler.
std::vector<double> Steady(const std::vector<double>& y, double outPerIn) {
  const size_t skip = static_cast<size_t>(4096 * std::max(outPerIn, 1.0));
  return y.size() > skip ? std::vector<double>(y.begin() + skip, y.end()) : std::vector<double>();
}

// Worst deviation from 0 dB of windowed RMS levels of a constant-amplitude sweep. The windows hold
// many cycles of the sweep's lowest frequency, so partial cycles stay below 0.01 dB.
double SweepDeviationDb(const std::vector<double>& y) {
  const int w = 8192;
  double worst = 0.0;
  for (size_t p = 0; p + w <= y.size(); p += w) {
    double sq = 0.0;
    for (int i = 0; i < w; ++i) sq += y[p + i] * y[p + i];
    worst = std::max(worst, std::abs(10 * std::log10(2.0 * sq / w)));
  }
  return worst;
}

double PeakDb(const std::vector<double>& y) {
  double m = 0.0;
  for (double v : y) m = std::max(m, std::abs(v));
  return Db(m);
}

struct Quality {
  double flatnessDb = 0.0;    // worst pass-band gain error over sines
  double sweepFlatDb = 0.0;   // worst windowed level error of a pass-band sweep
  double rejectionDb = -300;  // worst alias (down) or image (up) over sines
  double sweepRejectDb = -300;  // worst alias of a stop-band sweep (down only)
};

// Conversion between rate and rate * factor (up) or back (down), with the transition of the rate.
Quality Measure(const Resample& rs, double rate, int factor, bool up, double transition) {
  const double in = up ? rate : rate * factor, out = up ? rate * factor : rate;
  const double ratio = out / in;
  const double edge = 0.5 * (1.0 - 2.0 * transition / 100.0) * rate;  // pass-band edge in Hz
  const int n = 49152 + 8192 * factor;
  Quality q;
  for (double frac : {0.02, 0.2, 0.45, 0.7, 0.85, 0.95}) {
    const double f = frac * edge;
    const auto y = Steady(rs(Tone(n, f / in)), ratio);
    const int len = std::min<int>(static_cast<int>(y.size()), 16384);
    q.flatnessDb = std::max(q.flatnessDb, std::abs(Db(ToneAmplitude(y.data(), len, f / out))));
    if (up) {
      // Images of f around every multiple of the host rate below the high rate's Nyquist frequency.
      for (int k = 1; k * rate - f < out / 2; ++k) {
        q.rejectionDb = std::max(q.rejectionDb, Db(ToneAmplitude(y.data(), len, (k * rate - f) / out)));
        if (k * rate + f < out / 2)
          q.rejectionDb = std::max(q.rejectionDb, Db(ToneAmplitude(y.data(), len, (k * rate + f) / out)));
      }
    }
  }
  q.sweepFlatDb = SweepDeviationDb(Steady(rs(Sweep(n, 0.05 * edge / in, 0.95 * edge / in)), ratio));
  if (!up) {
    // Everything from the host rate's Nyquist frequency up to the high rate's must vanish.
    for (double frac : {0.501, 0.55, 0.7, 0.9, 1.3, 1.9}) {
      const double f = frac * rate;
      if (f >= in / 2) continue;
      q.rejectionDb = std::max(q.rejectionDb, PeakDb(Steady(rs(Tone(n, f / in)), ratio)));
    }
    q.sweepRejectDb = PeakDb(Steady(rs(Sweep(n, 0.501 * rate / in, 0.499)), ratio));
  }
  return q;
}

// Ours and libsoxr on the same sines and sweeps; both printed, ours held to its own design.
TEST(ResamplerReference, OursAndSoxrOnTheSameSignals) {
  std::printf("%-14s %-5s | %9s %9s %9s %9s | %9s %9s %9s %9s\n", "conversion", "", "flat dB", "sweep dB", "reject", "sw.rej/dn",
              "flat dB", "sweep dB", "reject", "sw.rej/dn");
  std::printf("%-20s | %-39s | %-39s\n", "", "ours", "soxr (15 bits, same band)");
  for (double rate : {44100.0, 48000.0}) {
    const double transition = rate > 44100.0 ? 8.0 : 3.0;
    for (int factor : {2, 4}) {
      for (bool up : {true, false}) {
        const double in = up ? rate : rate * factor, out = up ? rate * factor : rate;
        const Quality a = Measure(Ours(in, out, transition), rate, factor, up, transition);
        const Quality b = Measure(Soxr(in, out, transition), rate, factor, up, transition);
        std::printf("%-7.0f %s x%d    | %9.4f %9.4f %9.1f %9.1f | %9.4f %9.4f %9.1f %9.1f\n", rate, up ? "up  " : "down",
                    factor, a.flatnessDb, a.sweepFlatDb, a.rejectionDb, a.sweepRejectDb, b.flatnessDb, b.sweepFlatDb,
                    b.rejectionDb, b.sweepRejectDb);
        const std::string what = std::to_string(static_cast<int>(rate)) + (up ? " up x" : " down x") + std::to_string(factor);
        EXPECT_LT(a.flatnessDb, 0.01) << what;
        EXPECT_LT(a.sweepFlatDb, std::max(0.02, b.sweepFlatDb + 0.01)) << what;
        EXPECT_LT(a.rejectionDb, -75.0) << what;
        EXPECT_LT(a.sweepRejectDb, -75.0) << what;
        // The reference must have measured something real for the comparison to mean anything.
        EXPECT_LT(b.flatnessDb, 0.5) << what;
        EXPECT_LT(b.rejectionDb, -60.0) << what;
      }
    }
  }
}

}  // namespace
