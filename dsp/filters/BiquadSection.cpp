#include "dsp/filters/BiquadSection.h"

#include <cmath>

#include "dsp/common/Numbers.h"
#include "dsp/common/Levels.h"
#include "dsp/filters/QCorrectionTable.h"

namespace vorn::dsp {
namespace {

constexpr double kPowerToDb = 4.342944819032518;  // 10 / ln(10)

struct Coefficients {
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

double SqrtPos(double v) { return std::sqrt(v > 0.0 ? v : 0.0); }

// Cookbook shelves (Bristow-Johnson's audio EQ cookbook).
Coefficients Shelf(bool high, double f, double gainDb, double q, double fs) {
  const double w0 = 2.0 * kPi * f / fs;
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double A = std::pow(10.0, gainDb / 40.0);
  const double t = 2.0 * std::sqrt(A) * alpha;
  Coefficients c;
  if (!high) {
    c.b0 = A * ((A + 1) - (A - 1) * cs + t);
    c.b1 = 2 * A * ((A - 1) - (A + 1) * cs);
    c.b2 = A * ((A + 1) - (A - 1) * cs - t);
    c.a0 = (A + 1) + (A - 1) * cs + t;
    c.a1 = -2 * ((A - 1) + (A + 1) * cs);
    c.a2 = (A + 1) + (A - 1) * cs - t;
  } else {
    c.b0 = A * ((A + 1) + (A - 1) * cs + t);
    c.b1 = -2 * A * ((A - 1) + (A + 1) * cs);
    c.b2 = A * ((A + 1) + (A - 1) * cs - t);
    c.a0 = (A + 1) - (A - 1) * cs + t;
    c.a1 = 2 * ((A - 1) - (A + 1) * cs);
    c.a2 = (A + 1) - (A - 1) * cs - t;
  }
  return c;
}

// Matched second-order designs (Vicanek, "Matched Second Order Digital Filters"): the poles are the
// analog prototype's poles mapped by z = exp(sT), and the numerator is solved so that the digital
// magnitude equals the analog one at the points where it matters (DC, f0 and Nyquist).
Coefficients Matched(BiquadDesign kind, double f, double gainDb, double q, double fs) {
  const double x = f / (fs / 2.0);
  const double phi1 = std::pow(std::sin(kPi * x / 2.0), 2);
  const double phi0 = 1.0 - phi1;
  Coefficients c;
  c.a0 = 1.0;

  // Poles of the analog prototype mapped by z = exp(sT): radius e and angle term c for a complex pair,
  // or two real poles exp(-decay +- th) when the prototype is overdamped. The denominator sum
  // 1 + a1 + a2 is formed from 1 - e and 1 - c (or from the two real poles) directly, because at low
  // f/fs e and c are within 1e-8 of 1 and the plain sum would keep only half its digits. Forming the
  // real poles directly also keeps e * cosh(th) finite where cosh(th) alone overflows (very low Q at a
  // high frequency; the product stays below 1).
  const double G = std::pow(10.0, gainDb / 20.0);
  const double qPole = kind == kBiquadMatchedPeak ? SqrtPos(G) * q : q;
  const double r = 4.0 * qPole * qPole;  // 4 G Q^2 for the peak, 4 Q^2 otherwise
  const double decay = (kPi / 2.0) * x / qPole;
  const double e = std::exp(-decay);
  double sumA;  // 1 + a1 + a2
  if (r > 1.0) {
    const double th = SqrtPos(1.0 - 1.0 / r) * kPi * x;
    const double oneMinusE = -std::expm1(-decay);
    c.a1 = -2.0 * e * std::cos(th);
    sumA = oneMinusE * oneMinusE + 2.0 * e * 2.0 * std::pow(std::sin(th / 2.0), 2);
  } else {
    const double th = SqrtPos(1.0 / r - 1.0) * kPi * x;  // th <= decay
    c.a1 = -(std::exp(th - decay) + std::exp(-th - decay));
    sumA = std::expm1(th - decay) * std::expm1(-th - decay);
  }
  c.a2 = e * e;

  const double A0 = sumA * sumA;
  const double A1 = std::pow(1.0 - c.a1 + c.a2, 2);
  const double A2 = -4.0 * c.a2;
  const double S = A0 * phi0 + A1 * phi1 + A2 * 4.0 * phi0 * phi1;
  // (phi0 / phi1)^2, shared by the peak and band-pass numerators below.
  const double ratio = (phi0 / phi1) * (phi0 / phi1);

  switch (kind) {
    case kBiquadMatchedPeak: {
      // Matching |H|^2 = G^2 at f0 with f0 an extremum gives, with R1 = S G^2 and R2 = A'(phi1) G^2,
      //   B2 = (R1 - R2 phi1 - A0) / (4 phi1^2),  B1 = R2 + A0 + 4 (phi1 - phi0) B2,
      // which at low f/fs subtract numbers many orders larger than the result. The same values in
      // closed form, without the cancellation:
      const double G2 = G * G;
      const double B2 = (G2 - 1.0) * A0 / (4.0 * phi1 * phi1) + G2 * A2;
      const double B1 = G2 * A1 - (G2 - 1.0) * A0 * ratio;
      c.b1 = (sumA - SqrtPos(B1)) / 2.0;
      const double W = sumA - c.b1;
      c.b0 = (W + SqrtPos(W * W + B2)) / 2.0;
      c.b2 = -B2 / (4.0 * c.b0);
      break;
    }
    case kBiquadMatchedHighPass:
      c.b0 = q * SqrtPos(S) / (4.0 * phi1);
      c.b1 = -2.0 * c.b0;
      c.b2 = c.b0;
      break;
    case kBiquadMatchedLowPass: {
      const double B1 = (q * q * S - A0 * phi0) / phi1;
      c.b0 = (SqrtPos(B1) + sumA) / 2.0;
      c.b1 = sumA - c.b0;
      c.b2 = 0.0;
      break;
    }
    default: {  // band-pass: unity and an extremum at f0, a zero at DC; closed form as for the peak
      const double B2 = A0 / (4.0 * phi1 * phi1) + A2;
      const double B1 = A1 - A0 * ratio;
      c.b1 = -SqrtPos(B1) / 2.0;
      c.b0 = (SqrtPos(c.b1 * c.b1 + B2) - c.b1) / 2.0;
      c.b2 = -c.b0 - c.b1;
      break;
    }
  }
  return c;
}

// Orfanidis' parametric design with the analog prototype's gain prescribed at Nyquist ("Digital
// Parametric Equalizer Design With Prescribed Nyquist-Frequency Gain"), as a notch: reference gain 1,
// peak gain 0, bandwidth measured at the -3 dB level. The Q is widened by the correction table as the
// notch approaches Nyquist.
Coefficients Notch(double f, double q, double fs) {
  const double w0 = 2.0 * kPi * f / fs;
  const double qc = q * QCorrectionTableRow(QCorrectionTableIndex(f, fs));
  const double dw = 2.0 * std::atan(std::sin(w0 / 2.0) / qc);

  const double G0 = 1.0, G = 0.0;
  const double gb = std::sqrt(0.5);
  const double GB2 = gb * gb;
  const double F = std::fabs(G * G - GB2);
  const double F00 = std::fabs(GB2 - G0 * G0);
  const double t = std::pow(w0 * w0 - kPi * kPi, 2);
  const double G1 = std::sqrt((G0 * G0 * t + G * G * F00 * kPi * kPi * dw * dw / F) /
                              (t + F00 * kPi * kPi * dw * dw / F));

  const double G00 = std::fabs(G * G - G0 * G0);
  const double G01 = std::fabs(G * G - G0 * G1);
  const double G11 = std::fabs(G * G - G1 * G1);
  const double F01 = std::fabs(GB2 - G0 * G1);
  const double F11 = std::fabs(GB2 - G1 * G1);

  const double tw = std::tan(w0 / 2.0);
  const double W2 = std::sqrt(G11 / G00) * tw * tw;
  const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2.0);
  const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
  const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
  const double A = std::sqrt((C + D) / F);
  const double B = std::sqrt((G * G * C + GB2 * D) / F);

  const double N = 1.0 + W2 + A;
  Coefficients c;
  c.b0 = (G1 + G0 * W2 + B) / N;
  c.b1 = -2.0 * (G1 - G0 * W2) / N;
  c.b2 = (G1 - B + G0 * W2) / N;
  c.a0 = 1.0;
  c.a1 = -2.0 * (1.0 - W2) / N;
  c.a2 = (1.0 + W2 - A) / N;
  return c;
}

double ResponseDb(const Coefficients& c, double f, double fs) {
  const double p = 4.0 * std::pow(std::sin(kPi * f / fs), 2);
  const double N = (c.b0 * c.b2 * p - (4.0 * c.b0 * c.b2 + (c.b0 + c.b2) * c.b1)) * p +
                   std::pow(c.b0 + c.b1 + c.b2, 2);
  const double D = (c.a0 * c.a2 * p - (4.0 * c.a0 * c.a2 + (c.a0 + c.a2) * c.a1)) * p +
                   std::pow(c.a0 + c.a1 + c.a2, 2);
  return std::log(std::fmax(1e-24, N)) * kPowerToDb - std::log(std::fmax(1e-24, D)) * kPowerToDb;
}

}  // namespace

void CBiquadSection::Design(BiquadDesign designKind, double f, double gainDb, double q, double fs) {
  kind = designKind;
  Coefficients c;
  switch (designKind) {
    case kBiquadMatchedPeak:
    case kBiquadMatchedHighPass:
    case kBiquadMatchedLowPass:
    case kBiquadMatchedBandPass:
      c = Matched(designKind, f, gainDb, q, fs);
      break;
    case kBiquadNyquistNotch:
      c = Notch(f, q, fs);
      break;
    case kBiquadLowShelf:
    case kBiquadHighShelf:
      c = Shelf(designKind == kBiquadHighShelf, f, gainDb, q, fs);
      break;
    case kBiquadOnePoleHighPass: {
      const double P = 1.0 / std::tan(kPi * f / fs);
      c.b0 = P / (P + 1.0);
      c.b1 = -c.b0;
      c.a0 = 1.0;
      c.a1 = (1.0 - P) / (P + 1.0);
      break;
    }
    case kBiquadHalfRateOnePoleLowPass: {
      const double P = 1.0 / std::tan(kPi * f / (2.0 * fs));
      c.b0 = c.b1 = 1.0 / (P + 1.0);
      c.a0 = 1.0;
      c.a1 = (1.0 - P) / (P + 1.0);
      break;
    }
    case kBiquadGain:
    default:
      c.b0 = DbToAmp(gainDb);
      c.a0 = 1.0;
      break;
  }

  a0 = c.a0;
  a1 = c.a1;
  a2 = c.a2;
  b0 = c.b0;
  b1 = c.b1;
  b2 = c.b2;
  na0 = 1.0;
  na1 = na2 = nb0 = nb1 = nb2 = 0.0;
  if (a0 != 0.0) {
    na0 = a0 / a0;
    na1 = a1 / a0;
    na2 = a2 / a0;
    nb0 = b0 / a0;
    nb1 = b1 / a0;
    nb2 = b2 / a0;
  }
}

void CBiquadSection::CopyDesign(const CBiquadSection& o) {
  a0 = o.a0;
  a1 = o.a1;
  a2 = o.a2;
  b0 = o.b0;
  b1 = o.b1;
  b2 = o.b2;
  na0 = o.na0;
  na1 = o.na1;
  na2 = o.na2;
  nb0 = o.nb0;
  nb1 = o.nb1;
  nb2 = o.nb2;
  kind = o.kind;
}

double CBiquadSection::GetResponseDb(double f, double fs) const {
  Coefficients c{a0, a1, a2, b0, b1, b2};
  if (kind == kBiquadHalfRateOnePoleLowPass && a0 != 0.0) {
    // Run twice per sample on a held input, the first-order section at 2 fs, H2 = (b0 + b1 z^-1) /
    // (1 - p z^-1), is at fs the exact first-order filter
    //   H(z) = ((b0 + b1 + p b0) + p b1 z^-1) / (1 - p^2 z^-1).
    // Evaluating H2 at f / 2 instead ignores the hold and the decimation and is off by up to 1 dB at
    // 15 kHz (44.1 kHz) and 3 dB near Nyquist, so the display would not show what the band does.
    const double p = -a1 / a0, n0 = b0 / a0, n1 = b1 / a0;
    c = Coefficients{1.0, -p * p, 0.0, n0 + n1 + p * n0, p * n1, 0.0};
  }
  return ResponseDb(c, f, fs);
}

}  // namespace vorn::dsp
