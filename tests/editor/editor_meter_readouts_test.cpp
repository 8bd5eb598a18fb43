// The meters and readouts of a built editor move with a signal of known level through the plug-in's
// meter detectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "EditorFixture.h"
#include "graphics/controls/ITextControls.h"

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

TEST_F(EditorMeterReadouts, MeterPartsSendTheirCommandsAndChangeNoParameter) {
  const EditorControlIndices& ix = Ix();
  struct Case {
    int idx, command;
  } cases[] = {{ix.inMeterBar, 154}, {ix.inMeterPeakLine, 155}, {ix.inMeterPeakText, 156}, {ix.inPeakLed, 157},
               {ix.outMeterBar, 158}, {ix.outMeterPeakLine, 159}, {ix.outMeterPeakText, 160}, {ix.outPeakLed, 161}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    plug->commands.clear();
    plug->params.clear();
    const IRECT r = C(c.idx)->GetRECT();
    IMouseMod left;
    left.L = true;
    // Directly: the peak line lies over its bar and takes the clicks there.
    C(c.idx)->OnMouseDown(r.L + 1, r.T + 1, &left);
    C(c.idx)->OnMouseUp(r.L + 1, r.T + 1, &left);
    ASSERT_EQ(plug->commands.size(), 1u);
    EXPECT_EQ(plug->commands[0], c.command);
    EXPECT_TRUE(plug->params.empty());
  }
}

}  // namespace
