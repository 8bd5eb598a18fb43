// The display against the real plug-in: the set-up from its parameters and links, the display state
// that follows parameter changes, and a gesture command end to end.

#include <gtest/gtest.h>

#include <memory>

#include "plugin/EditorLayout.h"
#include "editor/display/IScope.h"
#include "plugin/ScopeConfigure.h"
#include "plugin/Ids.h"
#include "plugin/VORNMono.h"
#include "../../plugin/PluginTestSupport.h"

namespace {

struct PluginScope {
  vorn::test::ScopedDataHome home;
  std::unique_ptr<VORNMono> plug{new VORNMono()};  // its handler serves the display's command
  IScope* scope = nullptr;

  PluginScope() {
    IGraphics* g = plug->GetGraphics();
    auto owned = std::make_unique<IScope>(plug.get(), IRECT(93, 85, 780, 429), kCmdScopeGesture, 10.0, 30000.0,
                                          plug->GetSampleRate());
    scope = owned.get();
    plug->GetEditorLinks().scopeIdx = g->AddControl(std::move(owned));
    plug->GetEditorLinks().scope = scope;
  }
  ~PluginScope() { plug->GetEditorLinks().scope = nullptr; }
  // Through the plug-in's own handling, as an edit in the editor arrives.
  void Set(int idx, double value) { plug->SetParameterFromGUI(idx, plug->GetParam(idx)->ValueToNormalized(value)); }
};

TEST(ScopePlugin, ConfigureScopeFromTheParametersAndLinks) {
  PluginScope p;
  p.Set(kGScale, 36.0);
  ConfigureScope(p.plug.get());
  const ScopeAxes& a = p.scope->Axes();
  EXPECT_EQ(a.fLo, 40.0);
  EXPECT_EQ(a.fHi, 30000.0);
  EXPECT_NEAR(a.eqLo, -30.24, 1e-12);
  EXPECT_NEAR(a.eqHi, 21.6, 1e-12);
  EXPECT_EQ(p.scope->GridSteps().minor, 3.0);
  EXPECT_EQ(p.scope->GetLinks(), &p.plug->GetScopeLinks());
  const ScopeDataLinks& links = p.plug->GetScopeLinks();
  EXPECT_EQ(links.bandCount.Load(), kNumBands);
  EXPECT_EQ(links.input.binCount.Load(), 4096);
  EXPECT_EQ(links.input.smoothedSpectrum.Load(), p.plug->mInputAnalyzer->GetSmoothedSpectrum());
  EXPECT_EQ(p.scope->State().currentBand.load(), static_cast<int>(p.plug->Mirrors().currentFilterNr));
  // Node positions come from the band mirrors.
  const int b = 4;
  EXPECT_EQ(p.scope->NodeX(b), a.XTrunc(p.plug->Mirrors().band.freq[b]));
}

TEST(ScopePlugin, DisplayStateFollowsParameters) {
  PluginScope p;
  ConfigureScope(p.plug.get());
  ScopeDisplayState& s = p.scope->State();
  p.Set(kInputSpectrum, 1);
  EXPECT_EQ(s.inputSpectrumShown.load(), 1);
  p.Set(kCustomThresholdSpectrum, 1);
  EXPECT_EQ(s.customThresholdShown.load(), 0);  // needs the custom threshold on as well
  p.Set(kdeq_customthresholdoffon, 1);
  EXPECT_EQ(s.customThresholdShown.load(), 1);
  EXPECT_TRUE(s.customThresholdOn.load());
  p.Set(kdeq_slope, -4.5);
  EXPECT_EQ(s.tilt.load(), -4.5);
  p.Set(kEQCheatSheet, 3);
  EXPECT_EQ(s.overlay.load(), 3);
  p.Set(kCurrentFilterNr, 9);
  EXPECT_EQ(s.currentBand.load(), 9);
  p.Set(kPreFilterListenMode, 1);
  EXPECT_EQ(s.bandListenShown.load(), 1);
  p.Set(kShowSpectrumSlope, 0);
  EXPECT_FALSE(s.slopeReadoutShown.load());
  p.Set(kGScale, 10.0);
  const ScopeAxes& a = p.scope->Axes();
  EXPECT_NEAR(a.eqLo, -8.4, 1e-12);
  EXPECT_NEAR(a.eqHi, 6.0, 1e-12);
  EXPECT_EQ(p.scope->GridSteps().label, 1.0);
  p.Set(BandParam(2, kFilter_Freq), 5000.0);
  EXPECT_EQ(p.scope->NodeX(2), p.scope->Axes().XTrunc(5000.0));
}

TEST(ScopePlugin, DoubleClickCommandTogglesTheBandThroughTheHost) {
  PluginScope p;
  ConfigureScope(p.plug.get());
  IGraphics* g = p.plug->GetGraphics();
  // The band board is not laid out here: bind a control to the band's Active parameter.
  class Bound : public IControl {
   public:
    Bound(IPlugBase* plug, int idx) : IControl(plug, IRECTResize::Scaled(0, 0, 1, 1), idx) {}
    bool Draw(IGraphics*) override { return true; }
  };
  const int idx = BandParam(6, kFilter_Active);
  g->AddControl(std::make_unique<Bound>(p.plug.get(), idx));
  g->ApplyParamValueToControls(idx, p.plug->GetParam(idx)->Value(), false);
  const double before = p.plug->GetParam(idx)->Value();
  p.scope->Axes();  // applies the pending node positions, as any draw or event does
  const int x = p.scope->NodeX(6), y = p.scope->NodeY(6);
  ASSERT_TRUE(p.scope->PlotRect().Contains(x, y));
  IMouseMod mod(true);
  g->OnMouseDoubleClick(x, y, &mod);
  EXPECT_EQ(p.plug->GetParam(idx)->Value(), before > 0.0 ? 0.0 : 1.0);
  EXPECT_EQ(static_cast<int>(p.plug->Mirrors().band.active[6]), before > 0.0 ? 0 : 1);
  g->OnMouseDoubleClick(x, y, &mod);
  EXPECT_EQ(p.plug->GetParam(idx)->Value(), before);
}

}  // namespace
