#include "framework/IParam.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/NumberText.h"
#include "framework/TextCopy.h"

namespace {

// Limits n to [0, 1]; NaN behaves like 0.
double ClampUnit(double n) {
  if (!(n > 0.0)) return 0.0;
  return n > 1.0 ? 1.0 : n;
}

// v rounded or truncated to an int without undefined behaviour: NaN gives 0, values beyond the
// int range give its ends.
int SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

// Segment of a sorted breakpoint list that holds x: the last index in 0..count-2 whose key is <= x.
template <class KeyOf>
size_t SegmentFor(const std::vector<ValPair>& points, double x, KeyOf key) {
  size_t seg = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    if (key(points[i]) <= x) seg = i;
  }
  return seg;
}

// Linear map along the line through segment seg, from the coordinate `from` to the coordinate `to`.
// Two points at the same position would divide by zero: the segment's start value is used then.
template <class From, class To>
double MapAlong(const std::vector<ValPair>& points, double x, From from, To to) {
  if (points.empty()) return 0.0;
  if (points.size() == 1) return to(points[0]);
  const size_t i = SegmentFor(points, x, from);
  const double dFrom = from(points[i + 1]) - from(points[i]);
  if (dFrom == 0.0) return to(points[i]);
  const double slope = (to(points[i + 1]) - to(points[i])) / dFrom;
  return x * slope + (to(points[i + 1]) - from(points[i + 1]) * slope);
}

double PlainOf(const ValPair& p) {
  return p.plain;
}
double NormOf(const ValPair& p) {
  return p.normalized;
}

}  // namespace

IParam::IParam() = default;

void IParam::ConfigureCommon(ParamKind kind, const char* name, double defaultValue, const char* label,
                             const char* group) {
  if (kind_ == kTypeNone) kind_ = kind;
  valueTexts_.clear();
  CopyText(name_, name);
  CopyText(label_, label);
  CopyText(group_, group);
  default_ = defaultValue;
  SetValue(defaultValue);
}

void IParam::ConfigureEnum(const char* name, int defaultValue, int count, const char* label,
                           const char* group) {
  ConfigureCommon(kTypeEnum, name, defaultValue, label, group);
  min_ = 0.0;
  max_ = count >= 2 ? count - 1 : 1;
  step_ = 1.0;
  shape_ = 1.0;
  precision_ = 0;
}

void IParam::ConfigureDouble(const char* name, double defaultValue, double min, double max, double step,
                             const char* label, const char* group, double shape) {
  ConfigureCommon(kTypeDouble, name, defaultValue, label, group);
  min_ = min;
  max_ = max > min + step ? max : min + step;
  step_ = step;
  // Exact comparison on purpose: the decimal steps in use (0.1, 0.01, 0.001, 0.25 ...) become
  // whole within a few multiplications; a step that never does shows the full 6 decimals.
  int precision = 0;
  double s = step;
  while (s != std::floor(s) && precision < kMaxPrecision) {
    ++precision;
    s *= 10.0;
  }
  precision_ = precision;
  if (shape != 0.0) shape_ = shape;
}

void IParam::AddValueText(int value, const char* text) {
  DisplayText entry{};
  entry.value = value;
  CopyText(entry.text, text);
  valueTexts_.push_back(entry);
}

void IParam::SetShapeFromDecades() {
  if (min_ < step_) min_ = step_;
  if (max_ < step_) max_ = step_;
  const double decades = std::log10(max_) - std::log10(min_);
  if (decades != 0.0) shape_ = decades;
}

void IParam::SetCustomShape(const ValPair* points, int count) {
  customPoints_.clear();
  if (points && count > 0) customPoints_.assign(points, points + count);
  customShapeOn_ = !customPoints_.empty();
}

double IParam::CustomNormToPlain(double normalized) const {
  return MapAlong(customPoints_, normalized, NormOf, PlainOf);
}

double IParam::CustomPlainToNorm(double plain) const {
  return MapAlong(customPoints_, plain, PlainOf, NormOf);
}

double IParam::NormalizedToValueRaw(double normalized) const {
  if (customShapeOn_) {
    const double lo = customPoints_.front().normalized, hi = customPoints_.back().normalized;
    const double n = normalized < lo ? lo : (normalized > hi ? hi : normalized);
    return CustomNormToPlain(n);
  }
  return min_ + (max_ - min_) * std::pow(normalized, shape_);
}

double IParam::NormalizedToValue(double normalized) const {
  double x = NormalizedToValueRaw(ClampUnit(normalized));
  if (kind_ != kTypeDouble && step_ > 0.0) x = step_ * std::floor(x / step_ + 0.5);
  return x < max_ ? x : max_;
}

double IParam::ClampToRange(double v) const {
  if (!(v >= min_)) return min_;
  return v > max_ ? max_ : v;
}

double IParam::ValueToNormalized(double value) const {
  const double v = ClampToRange(value);
  if (customShapeOn_) {
    const double lo = customPoints_.front().plain, hi = customPoints_.back().plain;
    return CustomPlainToNorm(v < lo ? lo : (v > hi ? hi : v));
  }
  if (!(max_ > min_)) return 0.0;
  return std::pow((v - min_) / (max_ - min_), 1.0 / shape_);
}

void IParam::FormatValue(double v, bool isNormalized, char* out, std::size_t outCapacity,
                         bool useValueTexts) const {
  if (!out || outCapacity == 0) return;
  if (isNormalized) v = NormalizedToValueRaw(v);
  if (useValueTexts) {
    const char* text = GetValueText(SaturateToInt(std::trunc(v)));
    if (text[0] != '\0') {
      CopyText(out, outCapacity, text);
      return;
    }
  }
  if (negateDisplay_) v = -v;
  if (precision_ > 0) {
    // Display texts are typed back by the user and parsed without the locale, so they must not
    // follow the host process's locale either ("12,50" would read back as 12).
    CopyText(out, outCapacity, FormatFixed(v, precision_).c_str());
  } else {
    std::snprintf(out, outCapacity, "%d", SaturateToInt(std::floor(v + 0.5)));
  }
}

const char* IParam::GetUnitLabel() const {
  const char* text = GetValueText(SaturateToInt(std::trunc(Value())));
  return text[0] != '\0' ? "" : label_;
}

const char* IParam::GetValueText(int value) const {
  for (const DisplayText& entry : valueTexts_) {
    if (entry.value == value) return entry.text;
  }
  return "";
}

const char* IParam::GetValueTextAt(int idx, int* value) const {
  if (idx < 0 || idx >= CountValueTexts()) return "";
  const DisplayText& entry = valueTexts_[static_cast<size_t>(idx)];
  if (value) *value = entry.value;
  return entry.text;
}

bool IParam::FindValueForText(const char* text, int* value) const {
  if (!text) return false;
  for (const DisplayText& entry : valueTexts_) {
    if (std::strcmp(entry.text, text) == 0) {
      if (value) *value = entry.value;
      return true;
    }
  }
  return false;
}
