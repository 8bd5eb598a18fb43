#pragma once
// The host controls of a process. The host sees every control as a signed 32-bit value; each class
// maps its own range onto that: [min, max] linearly onto [INT32_MIN, INT32_MAX] and back, whole
// values to the nearest integer. Out-of-range and NaN inputs are clamped before any conversion.
// The on/off control uses 0 and 1. The current value is atomic: the audio thread reads the bypass
// control while the host writes it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtas_sdk/LibraryTypes.h"

class CPluginControl {
 public:
  // The name holds its shorter forms after '\n' separators, longest first.
  CPluginControl(OSType id, const char* name, int32_t defaultValue, bool automatable);
  virtual ~CPluginControl() = default;
  CPluginControl(const CPluginControl&) = delete;
  CPluginControl& operator=(const CPluginControl&) = delete;

  OSType GetID() const { return mID; }
  const std::string& GetName() const { return mName; }
  int32_t GetValue() const { return mValue.load(std::memory_order_relaxed); }
  void SetValue(int32_t value) { mValue.store(value, std::memory_order_relaxed); }
  int32_t GetDefaultValue() const { return mDefault; }
  bool IsAutomatable() const { return mAutomatable; }

 protected:
  void SetDefaultValue(int32_t value) {
    mDefault = value;
    SetValue(value);
  }

 private:
  OSType mID;
  std::string mName;
  std::atomic<int32_t> mValue;
  int32_t mDefault;
  bool mAutomatable;
};

class CPluginControl_OnOff : public CPluginControl {
 public:
  CPluginControl_OnOff(OSType id, const char* name, bool defaultOn, bool automatable);
  bool IsOn() const { return GetValue() > 0; }
};

class CPluginControl_Discrete : public CPluginControl {
 public:
  // A maximum below the minimum is taken as the minimum.
  CPluginControl_Discrete(OSType id, const char* name, int min, int max, int defaultValue, bool automatable);
  int32_t IntToHostValue(int value) const;
  int HostValueToInt(int32_t hostValue) const;
  int GetMin() const { return mMin; }
  int GetMax() const { return mMax; }

 private:
  int mMin, mMax;
};

class CPluginControl_List : public CPluginControl_Discrete {
 public:
  // Values 0 .. texts - 1; an empty list has the single value 0.
  CPluginControl_List(OSType id, const char* name, const std::vector<std::string>& texts, int defaultValue,
                      bool automatable);
  const std::vector<std::string>& GetTexts() const { return mTexts; }

 private:
  std::vector<std::string> mTexts;
};

class CPluginControl_Continuous : public CPluginControl {
 public:
  CPluginControl_Continuous(OSType id, const char* name, double min, double max, double defaultValue,
                            bool automatable);
  int32_t DoubleToHostValue(double value) const;
  double HostValueToDouble(int32_t hostValue) const;
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }

 private:
  double mMin, mMax;
};

// How a linear control shows its value and steps; the library's own defaults are shared by every
// such control and carry nothing the host here uses.
struct ControlDisplayDefaults {
  const char* kind;
};
extern const ControlDisplayDefaults kDefaultDisplayFormat;
extern const ControlDisplayDefaults kDefaultDisplayTaper;

class CPluginControl_Linear : public CPluginControl_Continuous {
 public:
  CPluginControl_Linear(OSType id, const char* name, double min, double max, double step, double defaultValue,
                        bool automatable, const ControlDisplayDefaults* format,
                        const ControlDisplayDefaults* taper);
  double GetStep() const { return mStep; }

 private:
  double mStep;
};
