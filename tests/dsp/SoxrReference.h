#pragma once
// libsoxr as the outside reference resampler (tests and benchmarks only), set up to match our
// converters: linear phase, the same pass band (1 - 2 T of the lower rate's Nyquist frequency),
// stop band from that Nyquist frequency, double samples, one thread. 15 bits is the lowest precision
// soxr accepts, the closest it comes to our 76 dB kernels (its rejection is higher). At that precision
// soxr filters in single precision unless told to use its double-precision engine.
#include <soxr.h>

#include <vector>

namespace vorn::test {

class SoxrStream {
public:
  enum class Engine { kSoxrChoice, kDoublePrecision };
  SoxrStream(double inputRate, double outputRate, double transitionPercent, double precisionBits = 15.0,
             Engine engine = Engine::kSoxrChoice) {
    soxr_quality_spec_t q =
        soxr_quality_spec(SOXR_16_BITQ, SOXR_LINEAR_PHASE | (engine == Engine::kDoublePrecision ? SOXR_DOUBLE_PRECISION : 0));
    q.precision = precisionBits;
    q.passband_end = 1.0 - 2.0 * transitionPercent / 100.0;
    q.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    soxr_error_t err = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, 1, &err, &io, &q, &rt);
    if (err) soxr_ = nullptr;
  }
  ~SoxrStream() {
    if (soxr_) soxr_delete(soxr_);
  }
  SoxrStream(const SoxrStream&) = delete;
  SoxrStream& operator=(const SoxrStream&) = delete;

  bool Ok() const { return soxr_ != nullptr; }

  // Consumes count inputs, writes at most capacity outputs; returns their number.
  int Process(const double* input, int count, double* output, int capacity) {
    size_t done = 0, produced = 0;
    soxr_process(soxr_, input, static_cast<size_t>(count), &done, output, static_cast<size_t>(capacity), &produced);
    return static_cast<int>(produced);
  }

private:
  soxr_t soxr_ = nullptr;
};

}  // namespace vorn::test
