#pragma once
// A small plug-in for the framework's fuzz targets: the tests' TestPlug with recording off (the
// host-facing operations then do nothing), four named parameters to give the readers something to
// match, and Check(), which traps when a reader left a value that is not finite or lies outside its
// range.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/TestPlug.h"

class FuzzPlug : public TestPlug {
 public:
  explicit FuzzPlug(bool xml) : TestPlug(4, "2-1", 2) {
    recording = false;
    GetParam(0)->ConfigureDouble("Gain", 0.5, 0.0, 1.0, 0.001);
    GetParam(1)->ConfigureDouble("Freq", 1000.0, 20.0, 20000.0, 1.0);
    GetParam(2)->ConfigureEnum("Mode", 0, 3);
    GetParam(3)->ConfigureDouble("Level", 50.0, 0.0, 100.0, 0.1);
    GetParam(3)->SetPartialRestore(false);
    SetPresetIdentity("V", "N", "1.0");
    SetXMLStateMode(xml);
    SetPresetSlotName(0, "start");
  }

  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }

  // Every value finite and inside its range; the slot name inside its field.
  void Check() const {
    for (int i = 0; i < NParams(); ++i) {
      const IParam* p = GetParam(i);
      if (!std::isfinite(p->Value()) || p->Value() < p->GetMin() || p->Value() > p->GetMax()) std::abort();
    }
    for (int i = 0; i < NPresets(); ++i) {
      if (std::string(GetPresetSlotName(i)).size() > 255) std::abort();
    }
  }
};
