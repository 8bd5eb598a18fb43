#pragma once
// The host-facing base of the plug-in class. The RTAS binding's IPlugRTAS takes this place once it
// is part of the build; until then a stand-in with the same constructor fills the operations the
// binding would (host reporting does nothing, there is no transport) so that the plug-in can be
// built, run and tested on its own. Switching is the one `using` line below.

#include "framework/HostCode.h"
#include "framework/IPlugBase.h"
#include "host_rtas/IPlugRTAS.h"

class IPlugRTASStandIn : public IPlugBase {
 public:
  // The binding's constructor: IPlugBase with the RTAS format code, the bypass delay line, every
  // channel record connected, block size 1024.
  IPlugRTASStandIn(int hostParamCount, int nParams, const char* channelIO, int nPresets, const char* effectName,
                   const char* productName, const char* makerName, int version, int uniqueId, int makerId,
                   int latency, bool flagA, bool flagB, bool flagC, int sideChainInputs)
      : IPlugBase(nParams, channelIO, nPresets, effectName, productName, makerName, version, uniqueId, makerId,
                  latency, flagA, flagB, flagC, kFormatRTAS),
        mHostParamCount(hostParamCount),
        mSideChainPresent(sideChainInputs > 0) {
    CreateDelayLine();
    ConnectInputChannels(0, NInChannels(), true);
    ConnectOutputChannels(0, NOutChannels(), true);
    SetBlockSize(1024);
  }

  void BeginHostParamEdit(int) override {}
  void ReportParamToHost(int, double) override {}
  void EndHostParamEdit(int) override {}
  void ReportProgramChangeToHost() override {}
  double GetTransportSamplePos() override { return 0.0; }
  double GetTransportTempo() override { return 0.0; }
  void GetTransportTimeSig(int* numerator, int* denominator) override {
    if (numerator) *numerator = 0;
    if (denominator) *denominator = 0;
  }
  void GetTransportInfo(ITransportInfo* info) override {
    if (info) *info = ITransportInfo();
  }
  bool RequestEditorResize(int, int, int) override { return true; }
  bool SendEvent(IPlugEvent*) override { return false; }
  int GetHostCode() override {
    if (mHostCode == kHostUninit) SetHost("ProTools", 10);
    return mHostCode;
  }

  int HostParamCount() const { return mHostParamCount; }
  bool SideChainPresent() const { return mSideChainPresent; }

 private:
  int mHostParamCount;
  bool mSideChainPresent;
};

using VORNMonoHostBase = IPlugRTAS;
