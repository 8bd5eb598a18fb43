#include "dsp/analysis/CLevelDetector.h"

#include <algorithm>
#include <cmath>

#include "dsp/common/Numbers.h"
#include "dsp/common/Denormals.h"
#include "dsp/common/Levels.h"

namespace vorn::dsp {

namespace {

constexpr double kMaxBufferSamples = 1 << 26;  // far above 3 s at the highest rate we run at

// A duration in samples, never below 1, computed in double so that odd rates or times cannot
// overflow the integer.
int SamplesFor(double seconds, double sampleRate) {
  const double n = std::floor(seconds * sampleRate);
  if (!(n >= 1.0)) return 1;
  return static_cast<int>(std::min(n, kMaxBufferSamples));
}

// Per-sample coefficient that shrinks the distance to the target to a tenth in t seconds; 0 is instant.
double TimeCoefficient(double seconds, double sampleRate) {
  if (!(seconds > 0.0) || !(sampleRate > 0.0)) return 0.0;
  return std::pow(10.0, -1.0 / (seconds * sampleRate));
}

// Link modes: which channel of the pair counts. The other one is zeroed or, for the modes that
// average the two, replaced by a copy of the used one.
void ApplyLink(int linkMode, bool copy, double& a, double& b) {
  if (linkMode == 1 || linkMode == 3) {
    b = copy ? a : 0.0;
  } else if (linkMode == 2 || linkMode == 4) {
    a = copy ? b : 0.0;
  }
}

}  // namespace

// ---------------------------------------------------------------- CMeanSquareWindow

void CMeanSquareWindow::Configure(int lengthInSamples, double windowSeconds, double overlap, bool halving) {
  length_ = std::max(1, lengthInSamples);
  buffer_.assign(static_cast<size_t>(length_), 0.0);
  windowSeconds_ = windowSeconds;
  overlap_ = overlap;
  hopThreshold_ = (1.0 - overlap) * length_;
  halving_ = halving;
  Clear();
}

void CMeanSquareWindow::Clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0);
  sum_ = freshSum_ = 0.0;
  position_ = hopCounter_ = 0;
  filled_ = false;
  current_ = minimum_ = maximum_ = 0.0;
  newResult_ = false;
}

int CMeanSquareWindow::AddSample(double a, double b) {
  newResult_ = false;
  double c = a * a + b * b;
  if (halving_) c *= 0.5;
  sum_ += c;
  freshSum_ += c;
  const double leaving = buffer_[position_];
  buffer_[position_] = c;
  ++position_;
  ++hopCounter_;
  bool wrapped = false;
  if (position_ >= length_) {
    position_ = 0;
    wrapped = true;
    if (!filled_) {
      current_ = minimum_ = maximum_ = sum_ / length_;
      filled_ = true;
    }
  }
  if (filled_) {
    sum_ = std::max(sum_ - leaving, 0.0);
    if (wrapped) {
      sum_ = freshSum_;
      freshSum_ = 0.0;
    }
    if (hopCounter_ > hopThreshold_) {
      hopCounter_ = 0;
      current_ = sum_ / length_;
      minimum_ = std::min(minimum_, current_);
      maximum_ = std::max(maximum_, current_);
      newResult_ = true;
      return 1;
    }
    return 0;
  }
  if (hopCounter_ > hopThreshold_) {
    hopCounter_ = 0;
    current_ = sum_ / length_;
    minimum_ = current_;
    maximum_ = std::max(maximum_, current_);
  }
  return 0;
}

// ---------------------------------------------------------------- CLevelDetector

double CLevelDetector::Biquad::Run(double x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2 + 1e-25;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

double CLevelDetector::KWeighting::Run(double x) {
  // The tiny offsets keep both sections' states out of the denormal range in silence.
  return highPass.Run(shelf.Run(x + 1e-25) + 1e-25);
}

double CLevelDetector::DelayLine::Exchange(double x) {
  const double out = buffer[position];
  buffer[position] = x;
  if (++position >= length) position = 0;
  return out;
}

CLevelDetector::CLevelDetector() { Init(0.0, 0.3, 0.0, 0.3, 0.0, 44100.0, kDetectorRmsSum, 0.0); }

void CLevelDetector::ConfigureKWeighting(double fs) {
  // The two stages of the loudness weighting, from their analog prototypes with pre-warping, so
  // that the response holds at every rate (the shelf at 1681.97 Hz, +4 dB; the high-pass at 38.1 Hz).
  for (KWeighting& k : kWeighting_) {
    {
      const double K = std::tan(5284.078578647624 / fs);
      const double Q = 0.70717523695542, Vh = 1.58486470113086, Vb = 1.25872093023256;
      const double a0 = K * K + K / Q + 1.0;
      Biquad& s = k.shelf;
      s.a1 = 2.0 * (K * K - 1.0) / a0;
      s.a2 = (K * K - K / Q + 1.0) / a0;
      s.b0 = (K * K + Vb * K / Q + Vh) / a0;
      s.b1 = 2.0 * (K * K - Vh) / a0;
      s.b2 = (K * K - Vb * K / Q + Vh) / a0;
      s.Clear();
    }
    {
      const double K = std::tan(119.80611514558424 / fs);
      const double Q = 0.50032703732504, G = 1.00499489871469;
      const double a0 = K * K + K / Q + 1.0;
      Biquad& h = k.highPass;
      h.a1 = 2.0 * (K * K - 1.0) / a0;
      h.a2 = (K * K - K / Q + 1.0) / a0;
      h.b0 = G / a0;
      h.b1 = -2.0 * G / a0;
      h.b2 = G / a0;
      h.Clear();
    }
  }
}

void CLevelDetector::Init(double w, double ta, double th, double tr, double offsetDb, double fs, int mode,
                          double lookAheadMs) {
  if (!(fs > 0.0)) fs = 44100.0;  // a rate is always known at set-up; never divide by zero
  mode_ = mode;
  window_.Configure(SamplesFor(0.4, fs), 0.4, 0.75, false);
  attack_ = release_ = 0.0;
  holdLength_ = 0;

  switch (mode) {
    case kDetectorRmsSum:
    case kDetectorRmsMean:
      attack_ = TimeCoefficient(ta, fs);
      release_ = TimeCoefficient(tr, fs);
      window_.Configure(SamplesFor(w, fs), w, 1.0, mode == kDetectorRmsMean);
      break;
    case kDetectorLoudnessM:
    case kDetectorLoudnessS:
      // A new mean square every 0.1 s; the envelope stays instant.
      window_.Configure(SamplesFor(w, fs), w, 1.0 - 0.1 / w, false);
      break;
    case kDetectorVu:
      vuCoefficient_ = (1.0 - std::exp(-2.0 * kPi / (w * fs))) * 0.5;
      vuScale_ = 0.75 * kPi;
      vuGain_ = 1.0;
      break;
    case kDetectorPeak:
      attack_ = TimeCoefficient(ta, fs);
      release_ = TimeCoefficient(tr, fs);
      break;
    default:
      break;
  }
  if (!std::isfinite(vuCoefficient_)) vuCoefficient_ = 0.0;
  ClearStages();
  const double hold = std::floor(th * fs);
  holdLength_ = hold > 0.0 ? static_cast<int>(std::min(hold, kMaxBufferSamples)) : 0;

  ConfigureKWeighting(fs);
  levelOffsetFactor_.store(offsetDb >= 144.0 ? 0.0 : std::pow(10.0, -offsetDb / 20.0), std::memory_order_relaxed);

  // A negative look-ahead would be a negative delay: clamp it to none. One second at most.
  const double capacity = std::floor(fs);
  double delay = std::floor(lookAheadMs / 1000.0 * fs);
  if (!(delay > 0.0)) delay = 0.0;
  delay = std::min({delay, capacity, kMaxBufferSamples});
  for (DelayLine& line : lookAhead_) {
    line.length = static_cast<int>(delay);
    line.buffer.assign(static_cast<size_t>(line.length), 0.0);
    line.position = 0;
  }
}

void CLevelDetector::ClearStages() {
  vuS1_ = vuS2_ = vuOutput_ = vuMaxOutput_ = 0.0;
  for (KWeighting& k : kWeighting_) {
    k.shelf.Clear();
    k.highPass.Clear();
  }
  lastMeanSquare_ = -1.0;
  lastLoudnessAmp_ = 0.0;
}

void CLevelDetector::Reset() {
  envelope_ = runningMaximum_ = 0.0;
  envelopeState_ = 0;
  holdCounter_ = 0;
  level_.store(0.0, std::memory_order_relaxed);
  maximum_.store(0.0, std::memory_order_relaxed);
  window_.Clear();
  ClearStages();
  for (DelayLine& line : lookAhead_) {
    std::fill(line.buffer.begin(), line.buffer.end(), 0.0);
    line.position = 0;
  }
}

double CLevelDetector::Detect(double a, double b) {
  switch (mode_) {
    case kDetectorRmsSum:
    case kDetectorRmsMean:
      window_.AddSample(a, b);
      return std::sqrt(window_.Current());
    case kDetectorLoudnessM:
    case kDetectorLoudnessS: {
      window_.AddSample(a, b);
      const double ms = window_.Current();
      if (ms != lastMeanSquare_) {
        lastMeanSquare_ = ms;
        if (ms > 0.0) {
          // Loudness in LU relative to full scale, then the amplitude whose dB level equals it.
          const double loudness = 4.342944819 * std::log(ms) - 0.691;
          lastLoudnessAmp_ = std::exp(loudness / kAmpToDbFactor);
        } else {
          lastLoudnessAmp_ = 0.0;  // silence: -inf LU reads as nothing
        }
      }
      return lastLoudnessAmp_;
    }
    case kDetectorVu: {
      // Two coupled smoothers; the -s2/2.01 feedback gives the needle its small overshoot, and in
      // the steady state s2 = x * 2.01 / 3.01, so a sine reads close to its peak amplitude.
      const double x = (std::fabs(a) + std::fabs(b)) * 0.5 + 1e-15;
      const double s1 = vuS1_ + vuCoefficient_ * (x - vuS2_ / 2.01 - vuS1_);
      const double s2 = vuS2_ + vuCoefficient_ * (s1 - vuS2_);
      vuS1_ = std::max(s1, 0.0);
      vuS2_ = std::max(s2, 0.0);
      vuOutput_ = vuS2_;
      vuMaxOutput_ = std::max(vuMaxOutput_, vuS2_);
      return vuS2_ * vuScale_ * vuGain_;
    }
    case kDetectorPeak:
      return std::max(std::fabs(a), std::fabs(b));
    default:
      return 0.0;
  }
}

template <class DetectFn>
void CLevelDetector::RunEnvelope(int n, const DetectFn& detect, double* levels) {
  double envelope = envelope_, maximum = runningMaximum_;
  int state = envelopeState_, holdCounter = holdCounter_;
  const double attack = attack_, release = release_;
  const int holdLength = holdLength_;
  for (int i = 0; i < n; ++i) {
    const double g = detect(i);
    if (g > envelope) {
      envelope = g + (envelope - g) * attack;
      state = 0;
    } else {
      if (state == 0) {
        holdCounter = 0;
        state = 1;
      }
      if (state == 1) {
        const int c = holdCounter++;
        if (c >= holdLength) state = 2;
      }
      if (state == 2) envelope = SnapDenormal(g + (envelope - g) * release);
    }
    maximum = std::max(maximum, envelope);
    if (levels) levels[i] = envelope;
  }
  envelope_ = envelope;
  runningMaximum_ = maximum;
  envelopeState_ = state;
  holdCounter_ = holdCounter;
  level_.store(envelope, std::memory_order_relaxed);
  maximum_.store(maximum, std::memory_order_relaxed);
}

void CLevelDetector::Process(double a, double b, int linkMode) { ProcessBlock(&a, &b, 1, linkMode, nullptr); }

void CLevelDetector::ProcessBlock(const double* a, const double* b, int n, int linkMode, double* levels) {
  if (n <= 0) return;
  if (mode_ == kDetectorPeak && lookAhead_[0].length == 0) {
    // The meter's default: the larger magnitude of the pair, nothing else to keep.
    RunEnvelope(
        n,
        [a, b, linkMode](int i) {
          double x = a[i], y = b[i];
          ApplyLink(linkMode, false, x, y);
          return std::max(std::fabs(x), std::fabs(y));
        },
        levels);
    return;
  }
  RunEnvelope(
      n,
      [this, a, b, linkMode](int i) {
        double x = a[i], y = b[i];
        if (lookAhead_[0].length > 0) {
          x = lookAhead_[0].Exchange(x);
          y = lookAhead_[1].Exchange(y);
        }
        const bool copy = mode_ == kDetectorRmsMean || mode_ == kDetectorVu;
        if (mode_ == kDetectorLoudnessM || mode_ == kDetectorLoudnessS) {
          ApplyLink(linkMode, false, x, y);
          x = kWeighting_[0].Run(x);
          y = kWeighting_[1].Run(y);
        }
        ApplyLink(linkMode, copy, x, y);
        return Detect(x, y);
      },
      levels);
}

}  // namespace vorn::dsp
