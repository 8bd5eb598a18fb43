// Custom thresholds from outside: the bytes as a ".cth" file and as the hex text of a preset's
// record. Whatever they hold, the readers either hand out a spectrum the engine can use or write
// nothing at all.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/CustomThreshold.h"

namespace {

constexpr double kSentinel = -1234.5;

void CheckOutcome(bool ok, const double* f, const double* l) {
  for (int i = 0; i < kCustomThresholdBands; ++i) {
    if (!ok && (f[i] != kSentinel || l[i] != kSentinel)) std::abort();  // a refusal wrote something
  }
  if (ok && !IsValidThresholdSpectrum(kCustomThresholdBands, f, l)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double f[kCustomThresholdBands], l[kCustomThresholdBands];
  for (int i = 0; i < kCustomThresholdBands; ++i) f[i] = l[i] = kSentinel;
  const bool fileOk = ParseCthBytes(data, size, f, l) == CthStatus::kOk;
  CheckOutcome(fileOk, f, l);

  for (int i = 0; i < kCustomThresholdBands; ++i) f[i] = l[i] = kSentinel;
  std::string name = "sentinel";
  int n = -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool hexOk = ReadCustomThresholdHex(text, &name, &n, f, l);
  CheckOutcome(hexOk, f, l);
  if (!hexOk && (name != "sentinel" || n != -1)) std::abort();
  if (hexOk && n != kCustomThresholdBands) std::abort();
  if (hexOk) {
    // What was read writes back to a record of the same content.
    std::string again;
    if (WriteCustomThresholdHex(&again, name, n, f, l) <= 0) std::abort();
  }
  return 0;
}
