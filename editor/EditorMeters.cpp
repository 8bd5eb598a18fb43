/*
 * Turns linear meter readings into control values. MeterDb converts a level through the group's
 * gain and factor, the bar and peak-line functions map -60 .. +12 dB onto 0..1 (the line counted
 * from the top), FormatPeakReadout makes the text and AiMeterValue the gain-reduction fill.
 * UpdateMeterDisplays applies these to the controls whose indices the layout recorded, one group
 * at a time.
 */
#include "editor/EditorMeters.h"

#include <cmath>
#include <cstdio>

#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ITextControls.h"

namespace {

constexpr double kScaleBottomDb = -60.0;
constexpr double kScaleTopDb = 12.0;
constexpr double kScaleRangeDb = kScaleTopDb - kScaleBottomDb;
constexpr double kReadoutFloorDb = -90.0;
// 20 / ln 10: dB per natural-log unit of amplitude.
constexpr double kDbPerNeper = 8.685889638065037;

// max(d, -60) that turns NaN into the bottom of the scale too.
double Clip(double db) { return std::fmax(db, kScaleBottomDb); }

void SetReadout(IGraphics* graphics, int idx, double db) {
  char text[32];
  FormatPeakReadout(db, text, sizeof text);
  // The text is set only when the control at idx is an ITextControlExt; otherwise nothing is
  // written.
  if (auto* readout = dynamic_cast<ITextControlExt*>(graphics->GetControl(idx))) readout->SetText(text);
}

void UpdateGroup(IGraphics* graphics, const MeterReading& m, int bar, int line, int readout, int led) {
  // The bar follows the current level; the peak line and the readout both follow the running
  // maximum.
  const double level = MeterDb(m, m.level);
  const double max = MeterDb(m, m.runningMax);
  graphics->SetControlValueByIndex(bar, MeterBarValue(level));
  graphics->SetControlValueByIndex(line, MeterPeakLineValue(max));
  SetReadout(graphics, readout, max);
  graphics->SetControlValueByIndex(led, PeakLedValue(m.indicator, m.invertIndicator));
}

}  // namespace

// A zero level gives log 0 = -inf, and a negative or NaN level gives NaN; Clip turns both into the
// bottom of the scale. Example: 0.5 with gain 1 and the default factor gives about -6.02 dB.
double MeterDb(const MeterReading& m, double linear) { return std::log(linear * m.displayGain) * m.dbFactor; }

double MeterBarValue(double db) {
  const double d = Clip(db);
  // Example: -24 dB gives (-24 + 60) / 72 = 0.5; +12 dB and above give 1; NaN is clipped to -60
  // and gives 0.
  return d < kScaleTopDb ? (d - kScaleBottomDb) / kScaleRangeDb : 1.0;
}

double MeterPeakLineValue(double db) {
  const double d = Clip(db);
  // The bar's complement: -24 dB gives 0.5, -60 dB gives 1.
  return d < kScaleTopDb ? 1.0 - (d - kScaleBottomDb) / kScaleRangeDb : 0.0;
}

void FormatPeakReadout(double db, char* out, std::size_t size) {
  if (!out || size == 0) return;
  // -3.25 becomes floor(-32.5 + 0.5) / 10 = -3.2, and -90.04 becomes -90.0, which fails the test
  // and prints "-inf". NaN also fails the comparison.
  const double r = std::floor(db * 10.0 + 0.5) / 10.0;
  if (r > kReadoutFloorDb) std::snprintf(out, size, "%.1lf", r);
  else std::snprintf(out, size, "%s", "-inf");
}

double PeakLedValue(double indicator, int invert) { return invert != 0 ? 1.0 - indicator : indicator; }

double AiMeterValue(int aiProcMode, double gainReduction) {
  // Mode 2 gives -18 dB, mode 1 gives -12 dB, and any other value gives -6 dB.
  const double range = aiProcMode == 2 ? -18.0 : (aiProcMode == 1 ? -12.0 : -6.0);
  const double g = std::log(std::fabs(gainReduction)) * kDbPerNeper;
  // fabs ignores the sign, and zero gives -inf, which fills the meter. Example: 0.5 in mode 1
  // gives about -6.02 / -12 = 0.50. A gain above 1 gives 0.
  if (g < range) return 1.0;
  return std::fmin(g, 0.0) / range;  // NaN gives 0
}

void UpdateMeterDisplays(IGraphics* graphics, const EditorControlIndices& ix, const MeterDisplayInputs& inputs) {
  if (!graphics) return;
  UpdateGroup(graphics, inputs.in, ix.inMeterBar, ix.inMeterPeakLine, ix.inMeterPeakText, ix.inPeakLed);
  UpdateGroup(graphics, inputs.out, ix.outMeterBar, ix.outMeterPeakLine, ix.outMeterPeakText, ix.outPeakLed);
  graphics->SetControlValueByIndex(ix.aiMeter, AiMeterValue(inputs.aiProcMode, inputs.gainReduction));
}
