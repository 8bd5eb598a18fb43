#include "plugin/EngineSettings.h"

#include <algorithm>
#include <cmath>

#include "dsp/common/Levels.h"

using vorn::dsp::CSpectralDynamics;

namespace {

void TimeConstants(CSpectralDynamics& e, const ParamMirrors& m) {
  e.SetBinTimeConstants(m.attack / 100.0, m.release / 100.0);
}

// The knob's 0 dB sits 30 dB above the engine's reference.
void Threshold(CSpectralDynamics& e, const ParamMirrors& m) {
  e.thresholdDb = m.threshold - 30.0;
  e.threshold = vorn::dsp::DbToAmp(e.thresholdDb);
}

// The cutoff is per frame: at a higher processing rate each frame is shorter, so the same
// selectivity takes the factor's root.
void Selectivity(CSpectralDynamics& e, const ParamMirrors& m) {
  const double s = m.selectivity / 100.0;
  const double factor = e.GetOversamplingFactor() > 0.0 ? e.GetOversamplingFactor() : 1.0;
  e.selectivityCutoff = std::pow(s * s, 1.0 / factor);
}

void Tilt(CSpectralDynamics& e, const ParamMirrors& m) {
  e.tilt = m.slope;
}

void ChannelLink(CSpectralDynamics& e, const ParamMirrors& m) {
  e.channelLink = m.balance / 100.0 * 0.5;
}

void Strength(CSpectralDynamics& e, const ParamMirrors& m) {
  e.strength = std::clamp(m.grStrength.Load(), 0.1, 10.0);
}

void MaximumReduction(CSpectralDynamics& e, const ParamMirrors& m) {
  e.SetMaximumReduction(m.maxGr);
}

void CustomThresholdOn(CSpectralDynamics& e, const ParamMirrors& m) {
  e.customThresholdOn = m.customThresholdOn > 0;
}

void SlopeEstimation(CSpectralDynamics& e, const ParamMirrors& m) {
  e.slopeEstimationOn = m.showSpectrumSlope > 0;
}

const EngineSetting kEngineSettings[] = {
    {kdeq_attack, TimeConstants, true},
    {kdeq_release, TimeConstants, true},
    {kdeq_threshold, Threshold, true},
    {kdeq_selectivity, Selectivity, true},
    {kdeq_slope, Tilt, true},
    {kdeq_balance, ChannelLink, true},
    {kdeq_grstrength, Strength, true},
    // A new limit does not change what the engine measures.
    {kdeq_maxgr, MaximumReduction, false},
    {kdeq_customthresholdoffon, CustomThresholdOn, true},
    {kShowSpectrumSlope, SlopeEstimation, false},
};

}  // namespace

CSpectralDynamics::QualityLink QualityLinkOf(int linkMirror) {
  return linkMirror == 1 ? CSpectralDynamics::QualityLink::kFollowRate
                         : CSpectralDynamics::QualityLink::kFixed;
}

const EngineSetting* EngineSettingOf(int paramIdx) {
  for (const EngineSetting& row : kEngineSettings)
    if (row.param == paramIdx) return &row;
  return nullptr;
}

void ApplyEngineSettings(CSpectralDynamics& engine, const ParamMirrors& m) {
  for (const EngineSetting& row : kEngineSettings)
    if (row.param != kdeq_release) row.apply(engine, m);  // attack's row sets both time constants
}
