/*
 * Maps each control's own range onto the host's signed 32-bit range. UnitToHost spreads a fraction
 * in [0, 1] over INT32_MIN .. INT32_MAX, and HostToUnit undoes it. Discrete and continuous
 * controls turn their values into that fraction from min and max, and back, clamping at both ends;
 * list and linear controls reuse those mappings.
 */
#include "platform/rtas_sdk/PluginControls.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kHostSpan = 4294967295.0;  // INT32_MAX - INT32_MIN
constexpr int64_t kHostMin = std::numeric_limits<int32_t>::min();

// t in [0, 1] (NaN as 0) to the host range.
int32_t UnitToHost(double t) {
  // Negative, zero and NaN all land here, because every comparison with NaN is false.
  if (!(t > 0.0)) return std::numeric_limits<int32_t>::min();
  if (t >= 1.0) return std::numeric_limits<int32_t>::max();
  // Example: t = 0.5 gives llround(2147483647.5) = 2147483648, plus INT32_MIN is 0, so the
  // midpoint maps to host 0.
  return static_cast<int32_t>(kHostMin + std::llround(t * kHostSpan));
}

double HostToUnit(int32_t hostValue) {
  // Widening to int64 keeps the subtraction from overflowing: INT32_MIN gives 0.0 and INT32_MAX
  // gives 1.0.
  return (static_cast<int64_t>(hostValue) - kHostMin) / kHostSpan;
}

}  // namespace

const ControlDisplayDefaults kDefaultDisplayFormat{"number"};
const ControlDisplayDefaults kDefaultDisplayTaper{"linear"};

CPluginControl::CPluginControl(OSType id, const char* name, int32_t defaultValue, bool automatable)
    : mID(id),
      mName(name ? name : ""),
      mValue(defaultValue),
      mDefault(defaultValue),
      mAutomatable(automatable) {}

CPluginControl_OnOff::CPluginControl_OnOff(OSType id, const char* name, bool defaultOn, bool automatable)
    : CPluginControl(id, name, defaultOn ? 1 : 0, automatable) {}

CPluginControl_Discrete::CPluginControl_Discrete(OSType id, const char* name, int min, int max,
                                                 int defaultValue, bool automatable)
    : CPluginControl(id, name, 0, automatable), mMin(min), mMax(max < min ? min : max) {
  // The base gets a placeholder 0 because the default needs mMin and mMax, which are set only
  // after the base constructor returns.
  SetDefaultValue(IntToHostValue(defaultValue));
}

int32_t CPluginControl_Discrete::IntToHostValue(int value) const {
  if (mMax == mMin) return std::numeric_limits<int32_t>::min();
  const int64_t k = value < mMin ? mMin : (value > mMax ? mMax : value);
  // Example: min 0, max 4, value 2 gives fraction 0.5 and host 0. The difference is taken in
  // double so that wide ranges cannot overflow int.
  return UnitToHost(static_cast<double>(k - mMin) / (static_cast<double>(mMax) - mMin));
}

int CPluginControl_Discrete::HostValueToInt(int32_t hostValue) const {
  const double range = static_cast<double>(mMax) - mMin;
  const int64_t k = mMin + std::llround(HostToUnit(hostValue) * range);
  // The clamp keeps the result within mMin .. mMax.
  return static_cast<int>(k < mMin ? mMin : (k > mMax ? mMax : k));
}

CPluginControl_List::CPluginControl_List(OSType id, const char* name, const std::vector<std::string>& texts,
                                         int defaultValue, bool automatable)
    : CPluginControl_Discrete(id, name, 0, texts.empty() ? 0 : static_cast<int>(texts.size()) - 1,
                              defaultValue, automatable),
      mTexts(texts) {}

CPluginControl_Continuous::CPluginControl_Continuous(OSType id, const char* name, double min, double max,
                                                     double defaultValue, bool automatable)
    : CPluginControl(id, name, 0, automatable), mMin(min), mMax(max < min ? min : max) {
  SetDefaultValue(DoubleToHostValue(defaultValue));
}

int32_t CPluginControl_Continuous::DoubleToHostValue(double value) const {
  if (!(mMax > mMin)) return std::numeric_limits<int32_t>::min();
  return UnitToHost((value - mMin) / (mMax - mMin));
}

double CPluginControl_Continuous::HostValueToDouble(int32_t hostValue) const {
  const double v = mMin + HostToUnit(hostValue) * (mMax - mMin);
  return v < mMin ? mMin : (v > mMax ? mMax : v);
}

// The format and taper arguments are accepted but not kept.
CPluginControl_Linear::CPluginControl_Linear(OSType id, const char* name, double min, double max, double step,
                                             double defaultValue, bool automatable,
                                             const ControlDisplayDefaults*, const ControlDisplayDefaults*)
    : CPluginControl_Continuous(id, name, min, max, defaultValue, automatable), mStep(step) {}
