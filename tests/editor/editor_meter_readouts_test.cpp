// The meters and readouts of a built editor move with a signal of known level through the plug-in's
// meter detectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "editor/EditorMeters.h"
#include "graphics/controls/ITextControls.h"
#include "plugin/ChainTestRig.h"

namespace {

using EditorMeterReadouts = EditorFixture;

// A sine at a quarter of the sample rate: its samples are 0, a, 0, -a, so its sampled peak is a.
void FeedQuarterRateSine(vorn::dsp::CLevelDetector* meter, double amplitude, int frames) {
  const double pattern[4] = {0.0, amplitude, 0.0, -amplitude};
  for (int i = 0; i < frames; ++i) meter->Process(pattern[i & 3], pattern[i & 3], 0);
}

std::string ReadoutText(IGraphics* g, int idx) {
  auto* text = dynamic_cast<ITextControlExt*>(g->GetControl(idx));
  return text ? text->GetTextString() : std::string("(none)");
}

std::string Expected(double db) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", std::floor(db * 10.0 + 0.5) / 10.0);
  return s;
}

TEST_F(EditorMeterReadouts, PeakMetersShowTheSinesLevel) {
  const EditorControlIndices& ix = Ix();
  ASSERT_EQ(plug->Mirrors().mainMeterMode.Load(), 0);  // "Peak"
  const int frames = static_cast<int>(plug->mStoredRate / 2);
  FeedQuarterRateSine(&plug->mMeterA, 0.5, frames);
  FeedQuarterRateSine(&plug->mMeterB, 0.02, frames);
  UpdateMeterDisplays(plug.get());

  const double inDb = 20.0 * std::log10(0.5), outDb = 20.0 * std::log10(0.02);  // -6.02, -33.98
  EXPECT_NEAR(C(ix.inMeterBar)->GetValue(), (inDb + 60.0) / 72.0, 1e-6);
  EXPECT_NEAR(C(ix.outMeterBar)->GetValue(), (outDb + 60.0) / 72.0, 1e-6);
  EXPECT_NEAR(C(ix.inMeterPeakLine)->GetValue(), 1.0 - (inDb + 60.0) / 72.0, 1e-6);
  EXPECT_NEAR(C(ix.outMeterPeakLine)->GetValue(), 1.0 - (outDb + 60.0) / 72.0, 1e-6);
  EXPECT_EQ(ReadoutText(graphics, ix.inMeterPeakText), Expected(inDb));
  EXPECT_EQ(ReadoutText(graphics, ix.outMeterPeakText), Expected(outDb));
  EXPECT_EQ(ReadoutText(graphics, ix.inMeterPeakText), "-6.0");

  // The running maximum holds the louder past while the bar follows the quieter present.
  FeedQuarterRateSine(&plug->mMeterA, 0.05, frames * 4);
  UpdateMeterDisplays(plug.get());
  EXPECT_LT(C(ix.inMeterBar)->GetValue(), (inDb + 60.0) / 72.0 - 0.1);
  EXPECT_EQ(ReadoutText(graphics, ix.inMeterPeakText), "-6.0");
}

TEST_F(EditorMeterReadouts, SilenceReadsMinusInfAndEmptyBars) {
  const EditorControlIndices& ix = Ix();
  plug->mMeterA.Reset();
  plug->mMeterB.Reset();
  UpdateMeterDisplays(plug.get());
  EXPECT_EQ(C(ix.inMeterBar)->GetValue(), 0.0);
  EXPECT_EQ(C(ix.outMeterBar)->GetValue(), 0.0);
  EXPECT_EQ(C(ix.inMeterPeakLine)->GetValue(), 1.0);
  EXPECT_EQ(ReadoutText(graphics, ix.inMeterPeakText), "-inf");
  EXPECT_EQ(ReadoutText(graphics, ix.outMeterPeakText), "-inf");
  // Without a learn run there is no gain reduction: the smart page's meter is empty.
  EXPECT_EQ(C(ix.aiMeter)->GetValue(), 0.0);
}

TEST_F(EditorMeterReadouts, MeterPartsCarryTheirCommandsAndClicksChangeNoParameter) {
  const EditorControlIndices& ix = Ix();
  EXPECT_EQ(CommandOf(C(ix.inMeterPeakText)), 156);
  EXPECT_EQ(CommandOf(C(ix.inPeakLed)), 157);
  EXPECT_EQ(CommandOf(C(ix.outMeterPeakText)), 160);
  EXPECT_EQ(CommandOf(C(ix.outPeakLed)), 161);

  FeedQuarterRateSine(&plug->mMeterA, 0.5, 4096);
  const double held = plug->mMeterA.GetMaximum();
  const std::vector<double> before = ParamValues(plug.get());
  for (int idx : {ix.inMeterBar, ix.inMeterPeakLine, ix.outMeterBar, ix.outMeterPeakLine}) {
    SCOPED_TRACE(idx);
    IMouseMod left;
    left.L = true;
    const IRECT r = C(idx)->GetRECT();
    // Directly: the peak line lies over its bar and takes the clicks there.
    C(idx)->OnMouseDown(r.L + 1, r.T + 1, &left);
    C(idx)->OnMouseDrag(r.L + 1, r.T + 5, 0, 4, &left);
    C(idx)->OnMouseUp(r.L + 1, r.T + 5, &left);
  }
  EXPECT_EQ(ParamValues(plug.get()), before);
  EXPECT_EQ(plug->mMeterA.GetMaximum(), held);
}

}  // namespace

namespace {

// Through the whole plug-in: a quarter-rate sine of amplitude 0.5 at the input, the chain meters
// input and output, and the editor timer's meter step shows what the formulas give for them.
TEST(EditorMetersThroughThePlugIn, SineMovesTheMetersAndReadouts) {
  vorn::test::ChainRig rig(44100.0, 512);
  VORNMono& plug = *rig.plug;
  IGraphics* g = plug.GetGraphics();
  const EditorControlIndices& ix = plug.GetEditorLinks().controls;
  ASSERT_GE(ix.inMeterBar, 0);
  rig.Set(kdeq_threshold, -30.0);  // low enough for the engine to reduce the sine

  std::vector<double> in(44100);
  const double pattern[4] = {0.0, 0.5, 0.0, -0.5};
  for (size_t i = 0; i < in.size(); ++i) in[i] = pattern[i & 3];
  const std::vector<double> out = rig.Run(in, 512);
  UpdateMeterDisplays(&plug);

  const double inDb = 20.0 * std::log10(0.5);
  EXPECT_NEAR(g->GetControl(ix.inMeterPeakLine)->GetValue(), 1.0 - (inDb + 60.0) / 72.0, 1e-6);
  EXPECT_EQ(ReadoutText(g, ix.inMeterPeakText), "-6.0");
  EXPECT_NEAR(g->GetControl(ix.inMeterBar)->GetValue(), (inDb + 60.0) / 72.0, 0.01);

  // The output readout is the loudest output sample, within its one decimal.
  double outPeak = 0.0;
  for (double y : out) outPeak = std::max(outPeak, std::fabs(y));
  ASSERT_GT(outPeak, 0.0);
  const double outDb = 20.0 * std::log10(outPeak);
  const std::string outText = ReadoutText(g, ix.outMeterPeakText);
  ASSERT_NE(outText, "-inf");
  EXPECT_NEAR(std::atof(outText.c_str()), outDb, 0.051);
  EXPECT_NEAR(g->GetControl(ix.outMeterPeakLine)->GetValue(), 1.0 - (std::max(outDb, -60.0) + 60.0) / 72.0, 0.002);

}

// The smart page's meter shows the reduction in dB as a fraction of the learn strength's range: full
// at 6, 12 or 18 dB ("Soft", "Normal", "Strong"). The engine holds every bin at a maximum reduction of
// 9 dB, which the signal shows too: the meter reads 1, 0.75 and 0.5.
TEST(EditorMetersThroughThePlugIn, GainReductionMeterShowsTheReductionOverTheStrengthsRange) {
  vorn::test::ChainRig rig(44100.0, 512);
  VORNMono& plug = *rig.plug;
  IGraphics* g = plug.GetGraphics();
  const int meter = plug.GetEditorLinks().controls.aiMeter;
  ASSERT_GE(meter, 0);
  ASSERT_NEAR(vorn::test::RunAtTheMaximumReduction(rig, -9.0), -9.0, 0.2) << "the signal";
  const struct {
    int procMode;
    double value;
  } strengths[] = {{0, 1.0}, {1, 0.75}, {2, 0.5}};
  for (const auto& s : strengths) {
    rig.Set(kAIProcMode, s.procMode);
    UpdateMeterDisplays(&plug);
    EXPECT_NEAR(g->GetControl(meter)->GetValue(), s.value, 0.01) << "processing mode " << s.procMode;
  }
}

}  // namespace
