#pragma once
// A plug-in set up for a rate and block size, driven the way the host binding drives it: parameters
// stored clamped and handed to HandleParamChange, blocks run through ProcessBlock on planar buffers
// (main input, side-chain input, one output). Offline rendering is switched per test.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"

namespace vorn::test {

// The plug-in with the host's offline flag switchable and its parameter reports counted. Built
// directly, not by the factory, so the editor's worker thread stays off.
class RenderSwitchPlug : public VORNMono {
 public:
  bool IsOfflineRendering() override { return offline.load(); }
  void ReportParamToHost(int paramIdx, double normalized) override {
    lastReported.store(paramIdx);
    ++reportCount;
    VORNMono::ReportParamToHost(paramIdx, normalized);
  }
  void SetOfflineRendering(bool on) { offline.store(on); }
  int ReportCount() const { return reportCount.load(); }
  int LastReportedParam() const { return lastReported.load(); }

 private:
  std::atomic<bool> offline{false};
  std::atomic<int> reportCount{0};
  std::atomic<int> lastReported{-1};
};

// An invisible control bound to a parameter, as the editor binds one to every parameter the plug-in
// sets through the editor.
class BoundControl : public IControl {
 public:
  BoundControl(IPlugBase* plug, int paramIdx) : IControl(plug, IRECTResize::Scaled(0, 0, 1, 1), paramIdx) {}
  bool Draw(IGraphics*) override { return false; }
};

struct ChainRig {
  explicit ChainRig(double rate = 44100.0, int block = 512) : plug(new RenderSwitchPlug()) {
    plug->SetSampleRate(rate);
    plug->SetBlockSize(block);
    plug->Reset();
  }

  // The host's path: the editor's controls show the value, the parameter stores it clamped, then
  // the handler runs.
  void Set(int idx, double value) {
    IParam* p = plug->GetParam(idx);
    const double v = p->ClampToRange(value);
    if (IGraphics* g = plug->GetGraphics()) g->ApplyParamValueToControls(idx, p->ValueToNormalized(v), true);
    p->SetValue(v);
    plug->HandleParamChange(idx);
  }

  // Binds a control to each parameter in first..last that the editor's layout has not bound one to
  // already, and shows it the parameter's value.
  void BindControls(int first, int last) {
    IGraphics* g = plug->GetGraphics();
    for (int i = first; i <= last; ++i) {
      bool bound = false;
      for (int c = 0; c < g->NControls() && !bound; ++c) bound = g->GetControl(c)->ParamIdx() == i;
      if (bound) continue;
      g->AddControl(std::make_unique<BoundControl>(plug.get(), i));
      g->ApplyParamValueToControls(i, plug->GetParam(i)->GetNormalizedValue(), true);
    }
  }

  // Runs main (and side chain) through in blocks of `block` frames; returns the output.
  std::vector<double> Run(const std::vector<double>& main, const std::vector<double>& side, int block) {
    std::vector<double> out(main.size(), 0.0);
    for (size_t at = 0; at < main.size(); at += block) {
      const int n = int(std::min<size_t>(block, main.size() - at));
      in0.assign(main.begin() + at, main.begin() + at + n);
      in1.assign(n, 0.0);
      if (!side.empty()) std::copy_n(side.begin() + at, n, in1.begin());
      out0.assign(n, 0.0);
      double* ins[2] = {in0.data(), in1.data()};
      double* outs[1] = {out0.data()};
      plug->ProcessBlock(ins, outs, n);
      std::copy_n(out0.begin(), n, out.begin() + at);
    }
    return out;
  }
  std::vector<double> Run(const std::vector<double>& main, int block) { return Run(main, {}, block); }

  ScopedDataHome home;
  std::unique_ptr<RenderSwitchPlug> plug;
  std::vector<double> in0, in1, out0;
};

// Loud white noise (peaks at 0.5) with the threshold at its lowest and the maximum reduction at
// maxGrDb: every bin lies far above the threshold, so the engine holds all of them at the maximum
// reduction and the output is the input lowered by exactly that, a reduction known without the
// engine. Runs long enough for the meters to settle; returns the level change of the last half
// second measured on the signal, in dB (output RMS over input RMS, the latency left out).
inline double RunAtTheMaximumReduction(ChainRig& rig, double maxGrDb) {
  rig.Set(kdeq_threshold, -60.0);
  rig.Set(kdeq_maxgr, maxGrDb);
  const double rate = rig.plug->GetSampleRate();
  std::vector<double> in(static_cast<size_t>(2 * rate));
  uint32_t seed = 77;
  for (double& x : in) {
    seed = seed * 1664525u + 1013904223u;
    x = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.5;
  }
  const std::vector<double> out = rig.Run(in, 512);
  const size_t count = static_cast<size_t>(rate / 2), latency = static_cast<size_t>(rig.plug->GetLatency());
  double a = 0.0, b = 0.0;
  for (size_t i = out.size() - count; i < out.size(); ++i) {
    a += in[i - latency] * in[i - latency];
    b += out[i] * out[i];
  }
  return 10.0 * std::log10(b / a);
}

// The audio thread of the stress tests: renders 256-frame blocks of a sine (and, with sideGain, a
// side-chain sine at 3.1 times the phase) under the plug-in mutex until stop, counting blocks and
// clearing *finite at the first non-finite output sample.
inline void RenderUntilStopped(VORNMono& p, const std::atomic<bool>& stop, double phaseStep, double sideGain,
                               std::atomic<long>* blocks, bool* finite) {
  std::vector<double> a(256), b(256), y(256);
  double phase = 0.0;
  while (!stop) {
    for (int i = 0; i < 256; ++i) {
      a[i] = 0.5 * std::sin(phase);
      b[i] = sideGain * std::sin(3.1 * phase);
      phase += phaseStep;
    }
    double* ins[2] = {a.data(), b.data()};
    double* outs[1] = {y.data()};
    {
      std::lock_guard<std::recursive_mutex> lock(p.GetMutex());
      p.ProcessBlock(ins, outs, 256);
    }
    for (double v : y) *finite = *finite && std::isfinite(v);
    ++*blocks;
  }
}

}  // namespace vorn::test
