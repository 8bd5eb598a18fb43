#pragma once
// One plug-in parameter: its kind, plain value and range, the curve between the normalised 0..1
// values that controls and hosts exchange and the plain value, its display text, and its value
// texts. Conversions clamp out-of-range input; nothing here fails except FindValueForText.
// Not used on the audio path (pow per conversion).

#include <atomic>
#include <cstddef>
#include <vector>

enum ParamKind { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

// One breakpoint of a custom curve: a plain value and its normalised position.
struct ValPair {
  double plain;
  double normalized;
};

class IParam {
 public:
  static constexpr int kTextCapacity = 32;  // names, labels, groups and value texts, terminator included
  static constexpr int kMaxPrecision = 6;

  struct DisplayText {
    int value;
    char text[kTextCapacity];
  };

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Range 0..count-1 (0..1 for count 0 or 1), step 1. A kind set before the call stays.
  void ConfigureEnum(const char* name, int defaultValue, int count, const char* label = "",
                     const char* group = "");
  // max becomes at least min + step; the display precision is the number of decimals of step
  // (at most 6); shape 0 keeps the previous shape.
  void ConfigureDouble(const char* name, double defaultValue, double min, double max, double step,
                       const char* label = "", const char* group = "", double shape = 1.0);
  void AddValueText(int value, const char* text);
  // For frequency-like ranges: the curve's exponent becomes the number of decades of the range.
  void SetShapeFromDecades();
  // A piecewise-linear curve through the given points (in ascending order); count 0 switches it off.
  void SetCustomShape(const ValPair* points, int count);

  void SetFromNormalized(double normalized) { SetValue(NormalizedToValue(normalized)); }
  double NormalizedToValue(double normalized) const;
  double ValueToNormalized(double value) const;
  double GetNormalizedValue() const { return ValueToNormalized(Value()); }
  // The curve alone: no clamping of the input, no step rounding, no limit to max.
  double NormalizedToValueRaw(double normalized) const;

  // Writes the display text of v (plain, or normalised when isNormalized) into out, cut to capacity.
  void FormatValue(double v, bool isNormalized, char* out, std::size_t outCapacity, bool useValueTexts) const;
  template <std::size_t N>
  void FormatValue(double v, bool isNormalized, char (&out)[N], bool useValueTexts) const {
    FormatValue(v, isNormalized, out, N, useValueTexts);
  }

  const char* GetName() const { return name_; }
  const char* GetLabel() const { return label_; }
  const char* GetGroup() const { return group_; }
  // "" when the current value has a non-empty value text, else the label.
  const char* GetUnitLabel() const;

  const char* GetValueText(int value) const;
  int CountValueTexts() const { return static_cast<int>(valueTexts_.size()); }
  // "" (and *value untouched) for idx outside 0..count-1.
  const char* GetValueTextAt(int idx, int* value) const;
  bool FindValueForText(const char* text, int* value) const;

  // Plain fields. SetValue stores as given: a caller that stores a plain value clamps it first.
  ParamKind GetKind() const { return kind_; }
  void SetKind(ParamKind kind) { kind_ = kind; }
  // The value is written under the plug-in mutex and read by the editor's drawing without it.
  double Value() const { return value_.load(std::memory_order_relaxed); }
  void SetValue(double value) { value_.store(value, std::memory_order_relaxed); }
  double GetMin() const { return min_; }
  double GetMax() const { return max_; }
  double GetStep() const { return step_; }
  double GetShape() const { return shape_; }
  double GetDefault() const { return default_; }
  int GetPrecision() const { return precision_; }
  bool HasCustomShape() const { return customShapeOn_; }
  bool GetNegateDisplay() const { return negateDisplay_; }
  void SetNegateDisplay(bool negate) { negateDisplay_ = negate; }
  bool IsAutomatable() const { return automatable_; }
  void SetAutomatable(bool automatable) { automatable_ = automatable; }
  bool IsPartialRestore() const { return partialRestore_; }
  void SetPartialRestore(bool partial) { partialRestore_ = partial; }

  // v limited to [min, max]; NaN gives min.
  double ClampToRange(double v) const;

 private:
  // The kind (when none was set), texts and value shared by both configurations.
  void ConfigureCommon(ParamKind kind, const char* name, double defaultValue, const char* label,
                       const char* group);
  double CustomNormToPlain(double normalized) const;
  double CustomPlainToNorm(double plain) const;

  ParamKind kind_ = kTypeNone;
  std::atomic<double> value_{0.0};
  double min_ = 0.0;
  double max_ = 1.0;
  double step_ = 1.0;
  double shape_ = 1.0;
  double default_ = 0.0;
  bool customShapeOn_ = false;
  int precision_ = 0;
  char name_[kTextCapacity] = {};
  char label_[kTextCapacity] = {};
  char group_[kTextCapacity] = {};
  bool negateDisplay_ = false;
  bool automatable_ = true;
  std::vector<ValPair> customPoints_;
  bool partialRestore_ = true;
  std::vector<DisplayText> valueTexts_;
};
