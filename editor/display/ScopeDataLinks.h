#pragma once
// What the analyser display reads of the plug-in: band settings, analyser spectra, the custom
// threshold and the pre-filter response callback. All pointers are borrowed.

using ScopeResponseFn = double (*)(void* context, double hz, int channelKey, int band);
using ScopePreDrawFn = void (*)(void* context);

struct ScopeDataLinks {
  int numBands = 0;
  const int* bandActive = nullptr;
  const int* bandType = nullptr;
  const double* bandGain = nullptr;
  const double* bandFreq = nullptr;
  const double* bandQ = nullptr;
  const int* bandChMode = nullptr;
  const int* bandSlope = nullptr;
  const int* bandSolo = nullptr;

  int ctCount = 0;
  const double* ctFreqs = nullptr;
  const double* ctLevels = nullptr;
  int ctBinCount = 0;
  const double* ctBins = nullptr;

  int inBandCount = 0;
  const double* inBandFreqs = nullptr;
  const double* inMeanBands = nullptr;
  const double* inSmoothBands = nullptr;
  const double* inPeakBands = nullptr;
  int inBinCount = 0;
  const double* inPeakBins = nullptr;
  const double* inSmoothBins = nullptr;
  const double* inMeanBins = nullptr;

  int outBandCount = 0;
  const double* outBandFreqs = nullptr;
  const double* outPeakBands = nullptr;
  const double* outMeanBands = nullptr;
  const double* outSmoothBands = nullptr;
  int outBinCount = 0;
  const double* outPeakBins = nullptr;
  const double* outSmoothBins = nullptr;
  const double* outMeanBins = nullptr;

  int commandId = 140;
  int typeParamIdx = 5, chModeParamIdx = 6, slopeParamIdx = 7;

  ScopeResponseFn responseFn = nullptr;
  void* responseContext = nullptr;
  ScopePreDrawFn preDrawFn = nullptr;
  void* preDrawContext = nullptr;
};
