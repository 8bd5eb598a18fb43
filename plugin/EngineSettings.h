#pragma once
// The spectral dynamics engine's settings derived from the parameter mirrors: one function per
// derived value. The parameter handler calls the one its parameter feeds; the DSP set-up calls all
// of them. Both paths therefore give the engine the same numbers for the same mirrors.
//
// Host or editor thread, under the plug-in mutex (the audio thread reads these fields under it).

#include "dsp/dynamics/SpectralDynamics.h"
#include "plugin/ParamMirrors.h"

struct EngineSetting {
  int param;
  void (*apply)(vorn::dsp::CSpectralDynamics& engine, const ParamMirrors& m);
  // A new value starts the engine's peak measurement (which the threshold command and the learn
  // run read) afresh.
  bool restartsPeak;
};

// The row of a parameter that sets something in the engine; nullptr for any other index.
const EngineSetting* EngineSettingOf(int paramIdx);

// How the engine's frame follows the rate, from the kdeq_linksratequality mirror (1: it follows).
vorn::dsp::CSpectralDynamics::QualityLink QualityLinkOf(int linkMirror);

// Every engine setting from the mirrors (the set-up); does not touch the peak measurement.
void ApplyEngineSettings(vorn::dsp::CSpectralDynamics& engine, const ParamMirrors& m);
