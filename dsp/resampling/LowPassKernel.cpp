/*
 * Designs and builds a Kaiser-windowed sinc low-pass kernel. DesignLowPass clamps the cutoff,
 * transition width and attenuation, then shifts the attenuation by a correction from one of three
 * tables chosen by width. Fitted formulas give the window exponent, a length factor K and an
 * adjusted transition, and from these come the half length, the sinc cutoff omega and the FFT
 * size. MakeScaledLowPassTaps feeds that design to a CWindowedSincGen and normalises the taps. The
 * generator steps its window position with each read, so taps must be produced in one ordered
 * pass; it also builds unit-gain fractional-delay kernels.
 */
#include "dsp/resampling/LowPassKernel.h"

#include <algorithm>
#include <cmath>

#include "dsp/common/Numbers.h"

namespace vorn::dsp {

namespace {

// Passed as beta to every low-pass generator; the design's exponent then reshapes the window,
// since each tap uses window^exponent.
constexpr double kKernelBeta = 125.0;
// One entry per index k of DesignLowPass, 0 .. 264. X entries are divided by 101, Y by 210 and Z
// by 196 before they shift d.
constexpr int kCorrectionEntries = 265;

// Corrections of the attenuation before the fits, indexed by attenuation; X for wide transition
// bands (25 % and up), Y for 10..25 %, Z for narrow ones.
const std::int8_t kCorrectionX[kCorrectionEntries] = {
    -127, -127, -125, -125, -122, -119, -115, -110, -104, -97, -91, -82, -75, -24, -16, -6, 4, 14,
    24, 29, 30, 32, 37, 44, 51, 57, 63, 67, 65, 50, 53, 56, 58, 60, 63, 64, 66, 68, 74, 77, 78, 78,
    78, 79, 79, 60, 60, 60, 61, 59, 52, 47, 41, 36, 30, 24, 17, 9, 0, -8, -10, -11, -14, -13, -18,
    -25, -31, -38, -44, -50, -57, -63, -68, -74, -81, -89, -96, -101, -104, -107, -109, -110, -86,
    -84, -85, -82, -80, -77, -73, -67, -62, -55, -48, -42, -35, -30, -20, -11, -2, 5, 6, 6, 7, 11,
    16, 21, 26, 34, 41, 46, 49, 52, 55, 56, 48, 49, 51, 51, 52, 52, 52, 52, 52, 51, 51, 50, 47, 47,
    50, 48, 46, 42, 38, 35, 31, 27, 24, 20, 16, 12, 11, 12, 10, 8, 4, -1, -6, -11, -16, -19, -17,
    -21, -24, -27, -32, -34, -37, -38, -40, -41, -40, -40, -42, -41, -44, -45, -43, -41, -34, -31,
    -28, -24, -21, -18, -14, -10, -5, -1, 2, 5, 8, 7, 4, 3, 2, 2, 4, 6, 8, 9, 9, 10, 10, 10, 10, 9,
    8, 9, 11, 14, 13, 12, 11, 10, 8, 7, 6, 5, 3, 2, 2, -1, -1, -3, -3, -4, -4, -5, -4, -6, -7, -9,
    -5, -1, -1, 0, 1, 0, -2, -3, -4, -5, -5, -8, -13, -13, -13, -12, -13, -12, -11, -11, -9, -8, -7,
    -5, -3, -1, 2, 4, 6, 9, 10, 11, 14, 18, 21, 24, 27, 30, 34, 37, 37, 39, 40};

const std::int8_t kCorrectionY[kCorrectionEntries] = {
    -113, -118, -122, -125, -126, -97, -95, -92, -92, -89, -82, -75, -69, -48, -42, -36, -30, -22,
    -14, -5, -2, 1, 6, 13, 22, 28, 35, 41, 48, 55, 56, 56, 61, 65, 71, 77, 81, 83, 85, 85, 74, 74,
    73, 72, 71, 70, 68, 64, 59, 56, 49, 52, 46, 42, 36, 32, 26, 20, 13, 7, -2, -6, -10, -15, -20,
    -27, -33, -38, -44, -43, -48, -53, -57, -63, -69, -73, -75, -79, -81, -74, -76, -77, -77, -78,
    -81, -80, -80, -78, -76, -65, -62, -59, -56, -51, -48, -44, -38, -33, -25, -19, -13, -5, -1, 2,
    7, 13, 17, 21, 25, 30, 35, 40, 45, 50, 53, 56, 57, 55, 58, 59, 62, 64, 67, 67, 68, 68, 62, 61,
    61, 59, 59, 57, 57, 55, 52, 48, 42, 38, 35, 31, 26, 20, 15, 13, 10, 7, 3, -2, -8, -13, -17, -23,
    -28, -34, -37, -40, -41, -45, -48, -50, -53, -57, -59, -62, -63, -63, -57, -57, -56, -56, -54,
    -54, -53, -49, -48, -41, -38, -33, -31, -26, -23, -18, -12, -9, -7, -7, -3, 0, 5, 9, 14, 16, 20,
    22, 21, 23, 25, 27, 28, 29, 34, 33, 35, 33, 31, 30, 29, 29, 26, 26, 25, 24, 20, 19, 15, 10, 8,
    4, 1, -2, -6, -10, -16, -19, -23, -26, -27, -30, -34, -39, -43, -47, -51, -52, -54, -56, -58,
    -59, -62, -63, -66, -65, -65, -64, -59, -57, -54, -52, -48, -44, -42, -37, -32, -22, -17, -10,
    -3, 5, 13, 22, 30, 40, 50, 60, 72};

const std::int8_t kCorrectionZ[kCorrectionEntries] = {
    -15, -17, -20, -20, -20, -21, -20, -16, -17, -18, -17, -13, -12, -11, -9, -7, -5, -4, -1, 1, 3,
    4, 5, 6, 7, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 10, 11, 10, 10, 8, 10, 11, 10, 11, 11, 13,
    14, 15, 19, 27, 26, 23, 18, 14, 8, 4, -2, -6, -12, -17, -23, -28, -33, -37, -42, -46, -49, -53,
    -57, -60, -61, -64, -65, -67, -66, -66, -66, -65, -64, -61, -59, -56, -52, -48, -42, -38, -31,
    -27, -19, -13, -7, -1, 8, 14, 22, 29, 37, 45, 52, 59, 66, 73, 80, 86, 91, 96, 100, 104, 108,
    111, 114, 115, 117, 118, 120, 120, 118, 117, 114, 113, 111, 107, 103, 99, 95, 89, 84, 78, 72,
    66, 60, 52, 44, 37, 30, 21, 14, 6, -3, -11, -18, -26, -34, -43, -51, -58, -65, -73, -78, -85,
    -90, -97, -102, -107, -113, -115, -118, -121, -125, -125, -126, -126, -126, -125, -124, -121,
    -119, -115, -111, -109, -101, -102, -95, -88, -81, -73, -67, -63, -54, -47, -40, -33, -26, -18,
    -11, -5, 2, 8, 14, 19, 25, 31, 36, 37, 43, 47, 49, 51, 52, 57, 57, 56, 57, 58, 58, 58, 57, 56,
    52, 52, 50, 48, 44, 41, 39, 37, 33, 31, 26, 24, 21, 18, 14, 11, 8, 4, 2, -2, -5, -7, -9, -11,
    -13, -15, -16, -18, -19, -20, -23, -24, -24, -25, -27, -26, -27, -29, -30, -31, -32, -35, -36,
    -39, -40, -44, -46, -51, -54, -59, -63, -69, -76, -83, -91, -98};
double Asinh(double v) { return std::log(v + std::sqrt(v * v + 1.0)); }

}  // namespace

// Two-range polynomial approximation of I0. Below 3.75 it is a polynomial in (x / 3.75)^2; from
// 3.75 up it is e^|x| / sqrt|x| times a polynomial in 3.75 / |x|. I0 is even, so only x^2 or |x|
// enter, and I0(0) = 1.
double BesselI0(double x) {
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    double t = x / 3.75;
    t *= t;
    return 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 +
                 t * (0.0360768 + t * 0.0045813)))));
  }
  const double t = 3.75 / ax;
  const double poly = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 +
                      t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 +
                      t * 0.00392377)))))));
  return std::exp(ax) / std::sqrt(ax) * poly;
}

// I0(beta) is computed once here because every window value divides by it.
CWindowedSincGen::CWindowedSincGen(double halfLength, int h, double beta, double exponent, int firstPosition,
                                   double offset)
    : halfLength_(halfLength),
      h_(h),
      exponent_(exponent),
      beta_(beta),
      i0Beta_(BesselI0(beta)),
      offset_(offset),
      counter_(firstPosition) {}

// The counter starts at the centre, so window positions run 0, 1, ..., h over halfLength. With
// DesignLowPass's values halfLength >= h, so the outermost tap sits at h / halfLength <= 1, inside
// the window.
CWindowedSincGen CWindowedSincGen::LowPass(double halfLength, int h, double omega, double beta,
                                           double exponent) {
  CWindowedSincGen g(halfLength, h, beta, exponent, 0, 0.0);
  g.omega_ = omega;
  return g;
}

// The window half length is h, the counter starts at -h and the offset is fraction / h, so tap t
// sits at x = (t - h + fraction) / h. For h = 4, fraction = 0.25 and t = 0, that gives x =
// -0.9375.
CWindowedSincGen CWindowedSincGen::FractionalDelay(int h, double fraction, double beta,
                                                   double exponent) {
  CWindowedSincGen g(h, h, beta, exponent, -h, fraction / h);
  g.fraction_ = fraction;
  return g;
}

// Each call moves to the next position, so the window must be read once per tap position in tap
// order. Positions with |x| > 1 get 0.
double CWindowedSincGen::KaiserWindowAt() {
  const double x = counter_ / halfLength_ + offset_;
  ++counter_;
  const double r = 1.0 - x * x;
  if (r < 0.0) return 0.0;
  return BesselI0(beta_ * std::sqrt(r)) / i0Beta_;
}

void CWindowedSincGen::MakeLowPass(double* taps) {
  const int h = h_;
  // The centre's window value is exactly 1; reading it moves the window to position 1.
  taps[h] = omega_ / kPi * std::pow(KaiserWindowAt(), exponent_);
  // sin(omega i) comes from sin((i + 1) w) = 2 cos w sin(i w) - sin((i - 1) w), seeded with
  // sin(-w) and sin(0) = 0, so i = 1 yields sin w. One sine and one cosine then serve every tap.
  const double twoCos = 2.0 * std::cos(omega_);
  double previous = std::sin(-omega_);
  double current = 0.0;
  for (int i = 1; i <= h; ++i) {
    const double next = twoCos * current - previous;
    previous = current;
    current = next;  // sin(omega * i)
    const double v = current / (kPi * i) * std::pow(KaiserWindowAt(), exponent_);
    // Taps h + i and h - i share one window value, so 2h + 1 taps need h + 1 window reads.
    taps[h + i] = v;
    taps[h - i] = v;
  }
}

void CWindowedSincGen::MakeFractionalDelay(double* taps) {
  const int n = 2 * h_;
  const double sinFraction = std::sin(kPi * fraction_);
  double sum = 0.0;
  for (int t = 0; t < n; ++t) {
    const double x = t - h_ + fraction_;
    double sinc = 1.0;
    // |x| gets this small only for a fraction near 0 at t = h, where sinc takes its limit 1.
    if (std::fabs(x) > 1e-13) {
      // sin(pi x) = (-1)^(t - h) sin(pi fraction)
      const double sign = ((t - h_) & 1) ? -1.0 : 1.0;
      sinc = sign * sinFraction / (kPi * x);
    }
    const double v = sinc * std::pow(KaiserWindowAt(), exponent_);
    taps[t] = v;
    sum += v;
  }
  // Dividing by the sum sets the kernel's DC gain to exactly 1, whatever the window and fraction.
  for (int t = 0; t < n; ++t) taps[t] /= sum;
}

LowPassDesign DesignLowPass(double cutoff, double transitionPercent, double attenuationDb) {
  // The fits hold from about 49 dB up; below about 27 dB the window exponent turns negative and its
  // roots would be NaN. Very small cutoffs or transition bands would ask for unbounded lengths.
  const double fc = std::clamp(std::isfinite(cutoff) ? cutoff : 0.5, 0.05, 1.0);
  const double T = std::clamp(std::isfinite(transitionPercent) ? transitionPercent : 3.0, 0.1, 100.0) / 100.0;
  const double A = std::clamp(std::isfinite(attenuationDb) ? attenuationDb : 76.12, 40.0, 240.0);

  // T is a fraction here: wide from 25 %, medium from 10 % up to 25 %, narrow below that. c0 also
  // depends on the tier of A: from 117, from 60, or below.
  const bool wide = T >= 0.25;
  const bool medium = !wide && T >= 0.1;
  double c0;
  if (wide) c0 = A >= 117 ? -1.6 : (A >= 60 ? -1.91 : -2.25);
  else if (medium) c0 = A >= 117 ? -0.69 : (A >= 60 ? -0.73 : -1.13);
  else c0 = A >= 117 ? -0.21 : (A >= 60 ? -0.25 : -0.36);

  double d = c0 - A;
  // Maps d = -49 to index 0 and d = -225.25 to 264, rounding to nearest; d outside that span
  // clamps to the ends. Example: T = 3 % and A = 76.12 is narrow with c0 = -0.25, so d = -76.37
  // and k = floor(27.37 * 1.4979 + 0.5) = 41. d then moves by kCorrectionZ[41] / 196.
  const int k = std::clamp(static_cast<int>(std::floor((-49.0 - d) * 264.0 / 176.25 + 0.5)), 0,
                           kCorrectionEntries - 1);
  if (wide) d -= kCorrectionX[k] / 101.0;
  else if (medium) d -= kCorrectionY[k] / 210.0;
  else d -= kCorrectionZ[k] / 196.0;

  // y gives the window exponent (its magnitude) and selects which fits produce K and Tp below.
  const double C = std::cos(0.00785021930010397 * d);
  const double y = 7.43932822146293e-08 * d * d +
                   0.000102747434588003 * C * std::cos(0.103208573657699 * d + 0.633854318781239) -
                   0.00798132247867036 - 0.000903555213543865 * d -
                   0.0969365532127236 * std::exp(0.0779275237937911 * d) - 1.37304948662012e-05 * d * C;

  double K, Tp;
  // In every branch K ends up divided by T, so halving the transition width roughly doubles the
  // kernel length.
  if (y > 0.067665322581) {
    if (wide) {
      K = (158.556968859477 * Asinh(y) * std::tanh(57.9466246871383 * std::tanh(y)) + 1.50258368698213 -
           0.0105440479814834 * d) / T;
      Tp = 0.994024401639321 * T + (-6.8724924545387 * std::sqrt(std::sin(y)) - 0.236282717577215) / K;
    } else if (medium) {
      K = (158.222625721046 * Asinh(y) * std::tanh(42.072277322604 * y + 1.02875299001715) +
           1.50277377248945 - 0.0108380943845632 * d) / T;
      Tp = 0.992539376734551 * T +
           (-6.74159892452584 * std::sqrt(std::tanh(std::tanh(std::tan(y)))) - 0.251747813037178) / K;
    } else {
      K = (1.15990238966306 * y - 5.02124037125213 * y * y -
           0.158676856669827 * d * std::cos(1.1609073390614 * y - 6.33932586197475 * y * y * y)) / T;
      Tp = 0.867344453126885 * T + 0.052693817907757 * T * std::log(y) +
           0.0895511178735932 * T * std::atan(59.7538527741309 * y) - 0.0745653568081453 * y * T;
    }
  } else {
    if (wide) {
      K = 300.547590563091 * std::atan(std::atan(2.68959772209918 * y)) /
              (5.5099277187035 * T - T * std::tanh(std::cos(Asinh(d)))) +
          2.6778150875894 / T;
      const double e = -6.19131357321578 * std::sqrt(y) - 0.321432067051302;
      const double f = K - 1.14861472207245 / (K - 14.1821147585957);
      const double g = std::atan2(1.12018764830637, T);
      const double hh = std::pow(g, 2.10988901686912 * K - 20.9691278378345);
      const double q = std::pow(0.9521145021664, hh);
      Tp = 1.00011788929851 * std::atan2(e, f + q) + 0.987205355829873 * T;
    } else if (medium) {
      K = (142.064321294568 * y + 1.56688617018066 + 0.00419441117131136 * std::cos(243.633511747297 * y) -
           0.022953443903576 * d - 0.026629568860284 * std::cos(127.715550622571 * y)) / T;
      Tp = 0.999441744774215 * Asinh((-5.80540593623676 * std::sqrt(y) - 0.361783054039583) / K) +
           0.982299356642411 * T;
    } else {
      K = (269.183679500541 * y *
               std::cos(std::atan2(std::cosh(0.988861169868941 - 17.2201556280744 * y), 1.08340138240431 * y) +
                        5.73225668178813) +
           2.45739657014937) / T;
      Tp = 2.291956939 * T + 0.01942450693 * T * T * K - 4.67538973161837 * y * T -
           1.668433124 * T * std::pow(y, y);
    }
  }

  LowPassDesign r;
  r.windowExponent = std::fabs(y);
  r.lengthFactor = K;
  r.adjustedTransition = Tp;
  // halfLengthReal = K / (4 fc), so halving fc doubles the kernel. The integer half length is its
  // floor, which keeps length = 2h + 1 odd with one centre tap.
  r.halfLengthReal = 0.25 * K / fc;
  r.halfLength = static_cast<int>(std::floor(r.halfLengthReal));
  r.length = 2 * r.halfLength + 1;
  r.omega = kPi * fc * (1.0 - Tp);
  int bits = 0;
  // bits counts the binary digits of 2h, so 2h + 1 <= 2^blockBits. For example, h = 40 gives 80, 7
  // bits, blockBits 7 and fftSize 256, while h = 0 still gives blockBits 1 and fftSize 4. A run of
  // 2^blockBits values convolved with the kernel therefore has at most fftSize - 1 outputs and
  // fits one transform without wrap-around.
  for (int v = 2 * r.halfLength; v > 0; v >>= 1) ++bits;
  r.blockBits = std::max(bits, 1);
  r.fftSize = 1 << (r.blockBits + 1);
  return r;
}

void MakeScaledLowPassTaps(const LowPassDesign& design, double* taps) {
  CWindowedSincGen gen = CWindowedSincGen::LowPass(design.halfLengthReal, design.halfLength, design.omega,
                                                   kKernelBeta, design.windowExponent);
  gen.MakeLowPass(taps);
  double sum = 0.0;
  for (int i = 0; i < design.length; ++i) sum += taps[i];
  // Dividing by the tap sum sets the DC gain to 2 / fftSize, the same factor as
  // FftPlan::inverseScale for a plan of fftSize points. taps must hold design.length values.
  const double scale = (2.0 / design.fftSize) / sum;
  for (int i = 0; i < design.length; ++i) taps[i] *= scale;
}

}  // namespace vorn::dsp
