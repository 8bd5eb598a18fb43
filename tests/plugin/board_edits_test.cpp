// The display's band edits on a plug-in: each goes through the band's controls, stores the mirror and
// asks for the redesign of its band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/ChainTestRig.h"

namespace {

using vorn::test::ChainRig;

struct EditRig : ChainRig {
  EditRig() { BindControls(kFirstBandParam, kLastBandParam); }
  double Value(int b, int field) const { return plug->GetParam(BandParam(b, field))->Value(); }
  double Normalized(int b, int field) const { return plug->GetParam(BandParam(b, field))->GetNormalizedValue(); }
};

TEST(BoardEdits, StepsStayAtTheEnds) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  EditRequest r;
  rig.Set(BandParam(2, kFilter_Type), 16);
  p.StepBandType(2, +3, r);
  EXPECT_EQ(rig.Value(2, kFilter_Type), 16.0);
  EXPECT_EQ(p.mMirrors.band.type[2], int(vorn::dsp::kEqDBandPass));
  p.StepBandType(2, -3, r);
  EXPECT_EQ(rig.Value(2, kFilter_Type), 15.0) << "one step per gesture";
  p.StepBandSlope(2, -1, r);
  EXPECT_EQ(rig.Value(2, kFilter_Slope), 0.0);
  p.StepBandChannelMode(2, +1, r);
  p.StepBandChannelMode(2, +1, r);
  p.StepBandChannelMode(2, +1, r);
  EXPECT_EQ(rig.Value(2, kFilter_Source), 2.0);
  EXPECT_EQ(p.mMirrors.band.source[2], 2);
  EXPECT_TRUE(r.displayChanged);
  EXPECT_FALSE(r.processingChanged) << "band 2 is not active";
  EXPECT_EQ(r.band, 2);
}

TEST(BoardEdits, QWheelMovesTheNormalisedValueAndOnlyForQTypes) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  struct Case {
    int preType;
    int count;
    bool fine;
    double delta;  // expected change of the normalised Q
  };
  const Case cases[] = {{0, 1, false, -0.01}, {0, -1, false, 0.01}, {3, 2, true, -0.002}, {16, -1, false, 0.01},
                        {6, 1, false, 0.0},   {13, 1, false, 0.0},  {14, 1, false, 0.0},  {15, 1, false, 0.0},
                        {9, 1, false, 0.0},   {1, 1, false, 0.0}};
  for (const Case& c : cases) {
    rig.Set(BandParam(4, kFilter_Type), c.preType);
    rig.Set(BandParam(4, kFilter_Q), 2.0);
    const double before = rig.Normalized(4, kFilter_Q);
    EditRequest r;
    p.WheelBandQ(4, c.count, c.fine, r);
    SCOPED_TRACE(testing::Message() << "type " << c.preType << " count " << c.count);
    EXPECT_NEAR(rig.Normalized(4, kFilter_Q) - before, c.delta, 1e-4);  // the parameter's step rounds a little
    EXPECT_EQ(r.displayChanged, c.delta != 0.0);
    EXPECT_NEAR(p.mMirrors.band.q[4], rig.Value(4, kFilter_Q), 5e-4);
  }
  // Near the top a large count stays within the range the controls can show.
  rig.Set(BandParam(4, kFilter_Type), 0);
  rig.Set(BandParam(4, kFilter_Q), 30.0);
  EditRequest r;
  p.WheelBandQ(4, -50, false, r);
  EXPECT_EQ(rig.Value(4, kFilter_Q), 30.0);
  p.WheelBandQ(4, 500, false, r);
  EXPECT_EQ(rig.Value(4, kFilter_Q), 0.01);
}

TEST(BoardEdits, LevelDragByType) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  // A gain type moves the gain; a cut type moves Q in dB; band-pass and notch stay.
  rig.Set(BandParam(1, kFilter_Type), 0);
  EditRequest r;
  p.DragBandLevel(1, -10.0, 0.5, false, r);  // 10 px up at 0.5 dB per px
  EXPECT_NEAR(rig.Value(1, kFilter_Gain), 5.0, 1e-9);
  EXPECT_EQ(p.mMirrors.band.gain[1], 5.0);
  p.DragBandLevel(1, -10.0, 0.5, true, r);
  EXPECT_NEAR(p.mMirrors.band.gain[1], 5.5, 1e-12);

  rig.Set(BandParam(1, kFilter_Type), 11);  // D-Low Cut
  rig.Set(BandParam(1, kFilter_Q), 1.0);
  p.DragBandLevel(1, -12.0, 0.5, false, r);  // +6 dB on Q
  EXPECT_NEAR(p.mMirrors.band.q[1], 1.995, 1e-9);
  for (int preType : {7, 8, 16}) {
    rig.Set(BandParam(1, kFilter_Type), preType);
    const double gain = rig.Value(1, kFilter_Gain), q = rig.Value(1, kFilter_Q);
    EditRequest none;
    p.DragBandLevel(1, -12.0, 0.5, false, none);
    EXPECT_EQ(rig.Value(1, kFilter_Gain), gain) << preType;
    EXPECT_EQ(rig.Value(1, kFilter_Q), q) << preType;
    EXPECT_FALSE(none.displayChanged);
  }
}

TEST(BoardEdits, FrequencyDragInDecades) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  EditRequest r;
  p.DragBandFrequency(6, 10.0, 0.01, false, r);  // +0.1 decade from 1000 Hz
  EXPECT_NEAR(p.mMirrors.band.freq[6], 1258.925, 1e-9);
  p.DragBandFrequency(6, -10.0, 0.01, true, r);
  EXPECT_NEAR(p.mMirrors.band.freq[6], std::pow(10.0, std::log10(1258.925) - 0.01), 1e-3);
}

TEST(BoardEdits, ResetKeepsActiveAndSoloAndToggleResetsEveryProcessingFilter) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  rig.Set(BandParam(8, kFilter_Active), 1);
  rig.Set(BandParam(8, kFilter_Solo), 1);
  rig.Set(BandParam(8, kFilter_Type), 12);
  rig.Set(BandParam(8, kFilter_Slope), 5);
  rig.Set(BandParam(8, kFilter_Gain), -7.0);
  rig.Set(BandParam(8, kFilter_Q), 4.0);
  rig.Set(BandParam(8, kFilter_Freq), 321.0);
  EditRequest r;
  p.ResetBandToDefaults(8, r);
  EXPECT_EQ(rig.Value(8, kFilter_Active), 1.0);
  EXPECT_EQ(rig.Value(8, kFilter_Solo), 1.0);
  EXPECT_EQ(rig.Value(8, kFilter_Type), 0.0);
  EXPECT_EQ(rig.Value(8, kFilter_Slope), 0.0);
  EXPECT_EQ(p.mMirrors.band.gain[8], 0.0);
  EXPECT_EQ(p.mMirrors.band.q[8], 0.7);
  EXPECT_EQ(p.mMirrors.band.freq[8], 4000.0);
  EXPECT_TRUE(r.processingChanged);
  EXPECT_EQ(r.band, 8);

  // Make every processing filter ring, then toggle a band: all 48 start from silence.
  for (int b : {0, 11}) {
    rig.Set(BandParam(b, kFilter_Active), 1);
    rig.Set(BandParam(b, kFilter_Gain), 12.0);
    rig.Set(BandParam(b, kFilter_Q), 8.0);
  }
  for (int bank : {kBankProcessing0, kBankProcessing1, kBankHost0, kBankHost1})
    for (int b : {0, 11}) p.mBanks[bank][b].ProcessSample(1.0);
  EditRequest t;
  p.ToggleBandActive(3, t);
  EXPECT_EQ(p.mMirrors.band.active[3], 1);
  EXPECT_EQ(t.band, -1);
  for (int bank : {kBankProcessing0, kBankProcessing1, kBankHost0, kBankHost1})
    for (int b : {0, 11}) EXPECT_LT(std::fabs(p.mBanks[bank][b].ProcessSample(0.0)), 1e-12) << bank << " " << b;
}

TEST(BoardEdits, NodeMenuAndBandsOutsideTheBoard) {
  EditRig rig;
  VORNMono& p = *rig.plug;
  EditRequest r;
  p.HandleBandEditCommand(5, 1, 9, r);  // type "Gain"
  EXPECT_EQ(p.mMirrors.band.type[5], int(vorn::dsp::kEqGain));
  p.HandleBandEditCommand(5, 2, 2, r);
  EXPECT_EQ(p.mMirrors.band.source[5], 2);
  p.HandleBandEditCommand(5, 3, 7, r);
  EXPECT_EQ(p.mMirrors.band.slope[5], 7);
  p.HandleBandEditCommand(5, 8, 0, r);
  EXPECT_EQ(p.mMirrors.band.solo[5], 1);
  p.HandleBandEditCommand(5, 8, 0, r);
  EXPECT_EQ(p.mMirrors.band.solo[5], 0);
  EditRequest none;
  p.HandleBandEditCommand(5, 5, 0, none);
  p.HandleBandEditCommand(12, 0, 0, none);
  p.HandleBandEditCommand(-1, 0, 0, none);
  p.DragBandLevel(12, 5, 1, false, none);
  p.WheelBandQ(-3, 1, false, none);
  p.StepBandType(99, 1, none);
  EXPECT_FALSE(none.displayChanged || none.processingChanged);
}

TEST(BoardEdits, DisplayListenAndZoom) {
  EditRig rig;
  rig.BindControls(kEQScale, kEQScale);
  VORNMono& p = *rig.plug;
  const DisplayListenDesign d = p.DesignDisplayListenFilter(30.0, 40.0);
  EXPECT_TRUE(p.mDisplayListenOn);
  EXPECT_EQ(d.centre, 50.0);
  EXPECT_NEAR(d.q, 22.1359, 1e-4);
  EXPECT_EQ(p.mDisplayListen.section[1][1].a1, d.a1);
  // With the display-listen flag on the output is the band-passed signal at unity output gain. The
  // processor is mixed out, so what reaches the filter is the input delayed by the latency: a sine at
  // the centre passes whole and in phase (a band-pass designed at its centre has gain 1 there), one at
  // 1 kHz, over four octaves away from a band of Q 22, is gone.
  rig.Set(kOutputGain, -20.0);
  rig.Set(kdeq_mix, 0.0);
  const double rate = 44100.0;
  const int latency = p.GetPluginLatency();
  std::vector<double> in(2 * 44100);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = 0.3 * std::sin(2 * M_PI * 50.0 * i / rate) + 0.3 * std::sin(2 * M_PI * 1000.0 * i / rate);
  const auto out = rig.Run(in, 512);
  ASSERT_TRUE(p.mDisplayListenOn);
  double worst = 0.0;
  for (size_t i = 3 * 44100 / 2; i < out.size(); ++i)  // after the narrow band has settled
    worst = std::max(worst, std::fabs(out[i] - 0.3 * std::sin(2 * M_PI * 50.0 * (double(i) - latency) / rate)));
  EXPECT_LT(worst, 1e-3);

  EXPECT_NEAR(p.ApplyEQScaleFromWheel(2), 0.46, 1e-12);
  EXPECT_NEAR(p.StepEQScale(true), 0.41, 1e-12);
  EXPECT_NEAR(p.ApplyEQScaleFromWheel(-40), 0.01, 1e-12) << "held by the parameter's range";
  EXPECT_EQ(p.mMirrors.eqScale, 1.0);
}

}  // namespace
