#pragma once
// What the analyser display reads of the plug-in while it draws, without a lock: counts, the
// addresses of the band mirrors, of the analysers' display arrays and of the current custom
// threshold, and the call-back that answers the pre-filter response. The plug-in owns this record
// and rewrites it during set-up (sample-rate changes move the analysers' spectra) and whenever the
// custom threshold changes; every field is a relaxed atomic, so a draw sees each field either before
// or after a rewrite, never torn.
//
// The arrays behind the addresses never move: band mirrors, custom-threshold arrays, and the
// analysers' display arrays and per-bin spectra, which the analysers allocate once at their largest
// size, so a draw that read an address just before a set-up still reads live memory.

#include <cstdint>

#include "framework/RelaxedAtomic.h"

// The level in dB of the pre-filter board at a frequency, for one channel key, for one band or (-1)
// for the sum of the bands that count.
using ScopeResponseCallback_t = double (*)(void* owner, double frequencyHz, int channelKey, int band);

struct ScopeAnalyzerLinks {
  RelaxedAtomic<int> bandCount{0};
  RelaxedAtomic<const double*> bandFrequencies{nullptr};
  RelaxedAtomic<const double*> displayMean{nullptr};
  RelaxedAtomic<const double*> displaySmoothed{nullptr};
  RelaxedAtomic<const double*> displayPeak{nullptr};
  RelaxedAtomic<int> binCount{0};
  RelaxedAtomic<const double*> meanSpectrum{nullptr};
  RelaxedAtomic<const double*> smoothedSpectrum{nullptr};
  RelaxedAtomic<const double*> peakSpectrum{nullptr};
};

struct ScopeDataLinks {
  // The band mirrors (twelve entries each).
  RelaxedAtomic<int> bandCount{0};
  RelaxedAtomic<const MirrorInt*> bandActive{nullptr};
  RelaxedAtomic<const MirrorInt*> bandType{nullptr};  // EqFilterType
  RelaxedAtomic<const MirrorDouble*> bandGain{nullptr};
  RelaxedAtomic<const MirrorDouble*> bandFreq{nullptr};
  RelaxedAtomic<const MirrorDouble*> bandQ{nullptr};
  RelaxedAtomic<const MirrorInt*> bandChMode{nullptr};
  RelaxedAtomic<const MirrorInt*> bandSlope{nullptr};
  RelaxedAtomic<const MirrorInt*> bandSolo{nullptr};

  ScopeAnalyzerLinks input, output;
  RelaxedAtomic<double> sampleRate{44100.0};
  RelaxedAtomic<int> analyzerDisplaySetting{0};
  RelaxedAtomic<double> lowestFrequencyHz{10.0};

  // The current custom threshold.
  RelaxedAtomic<double> thresholdReferenceDb{0.0};  // dB of its largest level
  RelaxedAtomic<double> thresholdSlope{0.0};        // dB per octave
  RelaxedAtomic<int> thresholdCount{0};
  // The plug-in's display copy, rewritten only by the editor tick on the thread that draws.
  RelaxedAtomic<const double*> thresholdFrequencies{nullptr};
  RelaxedAtomic<const double*> thresholdLevels{nullptr};
  RelaxedAtomic<intptr_t> thresholdLink0{0};
  RelaxedAtomic<intptr_t> thresholdLink1{0};

  RelaxedAtomic<double> thresholdOffsetDb{-46.0};  // -46 - kdeq_threshold

  RelaxedAtomic<ScopeResponseCallback_t> responseCallback{nullptr};
  RelaxedAtomic<void*> responseOwner{nullptr};
};
