/*
 * Checks the display analyser, the MFFT analyser, the preferred-frequency table and the two
 * spectrum-to-band mappers against numpy/scipy lists from one text file, against FFTW, and against
 * values worked out in the tests themselves. The lists are read once into a map by name, and
 * Fixture fails the running test when a name is absent. SignalX and SignalY reproduce the fixture
 * script's signals, so feeding them from sample 0 in order yields the same frames as the stored
 * spectra. Several tests also run audio-side calls inside the allocation counter to show they
 * allocate nothing.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dsp/common/Numbers.h"
#include "dsp/analysis/CMFFT.h"
#include "dsp/analysis/CSpectrumAnalyzer.h"
#include "dsp/analysis/PreferredFrequencyTable.h"
#include "support/AllocationCounter.h"
#include "support/TestData.h"

namespace {

using vorn::dsp::CMFFT;
using vorn::dsp::CSpectrumAnalyzer;

using vorn::dsp::kPi;  // dsp/common/Numbers.h

// The numpy/scipy references (tests/dsp/make_analyser_fixtures.py), by name.
const std::map<std::string, std::vector<double>>& Fixtures() {
  // The function-local static is built once per program run by the lambda; every later call shares
  // the map. A missing file leaves the map empty, so each lookup then fails rather than the load.
  static const std::map<std::string, std::vector<double>> lists = [] {
    std::map<std::string, std::vector<double>> m;
    std::ifstream in(vorn::test::SourcePath("tests/dsp/data/analysers.txt"));
    std::string line;
    while (std::getline(in, line)) {
      // Blank lines and lines starting with '#' are skipped.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string name;
      // The first field names the list and the rest are its values. A name that appears on several
      // lines gets all their values appended in order, and a token that does not parse as a number
      // ends that line.
      fields >> name;
      double v;
      while (fields >> v) m[name].push_back(v);
    }
    return m;
  }();
  return lists;
}

// On a missing name the failure is non-fatal and a static empty list is returned, so the reference
// stays valid; callers check the size before indexing.
const std::vector<double>& Fixture(const std::string& name) {
  static const std::vector<double> empty;
  const auto it = Fixtures().find(name);
  EXPECT_NE(it, Fixtures().end()) << "missing fixture " << name;
  return it == Fixtures().end() ? empty : it->second;
}

// The same test signals as the fixture script.
double SignalX(int j) { return 0.5 * std::sin(0.37 * j) + 0.25 * std::cos(1.3 * j + 0.3) + 0.1 * std::sin(0.011 * j * j); }
double SignalY(int j) { return 0.3 * std::cos(0.21 * j) - 0.2 * std::sin(2.1 * j); }

// The tolerance is relative to the largest wanted value plus a small absolute floor, so an
// all-zero reference still gets a nonzero bound: a maximum of 2.0 allows 2.001e-12. An ASSERT here
// returns from this helper only, not from the calling test.
void ExpectSpectrumNear(const double* got, const std::vector<double>& want, const char* what) {
  ASSERT_FALSE(want.empty());
  double scale = 0.0;
  for (double v : want) scale = std::max(scale, v);
  for (size_t k = 0; k < want.size(); ++k) ASSERT_NEAR(got[k], want[k], 1e-12 * scale + 1e-15) << what << " bin " << k;
}

// ------------------------------------------------------------------ preferred frequencies and band lists

TEST(PreferredFrequencies, TableEntriesAndBandListsMatchTheReference) {
  using vorn::dsp::PreferredFrequencyTable;
  // Index 0 is 1 Hz and each 80 entries span a decade, so index 160 is 100 Hz; entries past 20 kHz
  // continue the same list.
  EXPECT_EQ(PreferredFrequencyTable[0], 1.0);
  EXPECT_EQ(PreferredFrequencyTable[80], 10.0);
  EXPECT_EQ(PreferredFrequencyTable[160], 100.0);
  EXPECT_EQ(PreferredFrequencyTable[344], 20000.0);
  EXPECT_EQ(PreferredFrequencyTable[347], 21800.0);
  EXPECT_EQ(PreferredFrequencyTable[399], 97500.0);
  EXPECT_EQ(PreferredFrequencyTable[80 + 7], 12.2);  // a literal, not 1.22 * 10
  // Strictly increasing over the whole table, which the band lists and the mapping below depend
  // on.
  for (int i = 1; i < vorn::dsp::kPreferredFrequencyCount; ++i) EXPECT_LT(PreferredFrequencyTable[i - 1], PreferredFrequencyTable[i]);

  // Band counts for resolutions 0 to 3; each list roughly doubles the one before.
  const int expectedCounts[] = {34, 67, 134, 268};
  for (int resolution = 0; resolution <= 3; ++resolution) {
    const auto& want = Fixture("display_bands_" + std::to_string(resolution));
    ASSERT_EQ(static_cast<int>(want.size()), expectedCounts[resolution]);
    ASSERT_EQ(vorn::dsp::CountPreferredBands(resolution), expectedCounts[resolution]);
    CMFFT mfft;
    ASSERT_EQ(mfft.CountBandCenters(resolution), expectedCounts[resolution]);
    // One extra slot, filled with -1, shows that GetBandCenters writes exactly the counted number
    // of values.
    std::vector<double> got(want.size() + 1, -1.0);
    mfft.GetBandCenters(resolution, got.data());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << resolution << " " << i;
    EXPECT_EQ(got.back(), -1.0);  // nothing written past the list
  }
  // 268 is the resolution-3 count, so an unknown resolution gets the finest list.
  EXPECT_EQ(vorn::dsp::CountPreferredBands(9), 268);  // anything else: every entry
}

// ------------------------------------------------------------------ display analyser

// B = 64 (128-point frames, hop 16) at 8 kHz keeps the reference small.
void ConfigureSmall(CSpectrumAnalyzer& a, int delay = 0) { a.Configure(8000, 64, delay); }

// At 44.1 kHz the list ends with a band at half the rate, 22050 Hz, after the table's 20000 Hz.
TEST(SpectrumAnalyzer, DisplayBandsAreTheR40List) {
  CSpectrumAnalyzer a;
  a.Configure(44100, 4096, 0);
  const auto& want = Fixture("display_bands_2");
  ASSERT_EQ(a.GetBandCount(), 134);
  for (int i = 0; i < 134; ++i) EXPECT_EQ(a.GetBandFrequencies()[i], want[i]) << i;
  EXPECT_EQ(a.GetBandFrequencies()[1], 10.6);
  EXPECT_EQ(a.GetBandFrequencies()[132], 20000.0);
  EXPECT_EQ(a.GetBandFrequencies()[133], 22050.0);
}

// With 64 bins the frame is 128 points and the hop 16. A frame is taken only when more than a hop
// is buffered, and each taken frame removes a hop from the fill.
TEST(SpectrumAnalyzer, FramesAndSpectraMatchNumpy) {
  CSpectrumAnalyzer a;
  ConfigureSmall(a);
  const int hop = 16;
  int next = 0;
  auto push = [&](int n) {
    for (int i = 0; i < n; ++i) a.PushSample(SignalX(next++));
  };
  push(hop);
  a.Compute();  // fill == hop: nothing yet
  EXPECT_FALSE(a.HasNewData());
  EXPECT_EQ(a.GetFill(), hop);

  // The seventeenth sample makes the fill exceed the hop: one frame, and 17 - 16 = 1 sample left.
  push(1);
  a.Compute();
  ASSERT_TRUE(a.HasNewData());
  EXPECT_EQ(a.GetFill(), 1);
  const auto& f1 = Fixture("display_frame_1");
  const auto& f2 = Fixture("display_frame_2");
  const auto& f3 = Fixture("display_frame_3");
  ExpectSpectrumNear(a.GetMagnitudes(), f1, "magnitude 1");
  // After the first frame the mean, the smoothed and the peak spectra all equal that frame.
  ExpectSpectrumNear(a.GetMeanSpectrum(), f1, "mean after the first frame");
  ExpectSpectrumNear(a.GetSmoothedSpectrum(), f1, "smoothed rises at once");
  ExpectSpectrumNear(a.GetPeakSpectrum(), f1, "peak");

  // The fill becomes 1 + 36 = 37: two frames take 32 samples and leave 5.
  push(2 * hop + 4);  // fill 2H + 5: two frames, five left
  a.Compute();
  EXPECT_EQ(a.GetFill(), 5);
  ExpectSpectrumNear(a.GetMagnitudes(), f3, "magnitude 3");
  std::vector<double> mean(64), peak(64);
  for (int k = 0; k < 64; ++k) {
    // The mean is the plain average over every frame so far and the peak the per-bin maximum.
    mean[k] = (f1[k] + f2[k] + f3[k]) / 3;
    peak[k] = std::max({f1[k], f2[k], f3[k]});
  }
  ExpectSpectrumNear(a.GetMeanSpectrum(), mean, "mean of three");
  ExpectSpectrumNear(a.GetPeakSpectrum(), peak, "peak of three");
}

// With 4096 bins the frame is 8192 points and the hop 1024, so eight hops of tone fill one frame.
TEST(SpectrumAnalyzer, SmoothedFalls0771DbPerFrameAt44k) {
  CSpectrumAnalyzer a;
  a.Configure(44100, 4096, 0);
  // A fall of 0.771 dB per frame is a coefficient of about 0.915.
  EXPECT_NEAR(20 * std::log10(a.GetFallCoefficient()), -0.771, 5e-4);
  const int hop = 1024, bin = 93;  // 1001.3 Hz sits on bin 93 of 4096 bins up to 22050 Hz
  int j = 0;
  for (; j < 8 * hop + 1; ++j) a.PushSample(std::sin(2 * kPi * 1001.3 * j / 44100));
  a.Compute();
  std::vector<double> smoothed;
  for (int frame = 0; frame < 12; ++frame) {
    for (int i = 0; i < hop; ++i, ++j) a.PushSample(0.0);
    a.Compute();
    smoothed.push_back(a.GetSmoothedSpectrum()[bin]);
  }
  // Once the frame holds only silence, each frame takes 0.771 dB off.
  for (size_t f = 9; f < smoothed.size(); ++f) {
    EXPECT_NEAR(20 * std::log10(smoothed[f] / smoothed[f - 1]), -0.771, 5e-4) << f;
  }
  // The peak keeps the tone's level while the smoothed spectrum falls.
  EXPECT_GT(a.GetPeakSpectrum()[bin], smoothed.back());  // the peak never falls
}

// Each row gives the channel count and the side flag, whether the analyser takes the samples at
// all, and the constant it should then see.
TEST(SpectrumAnalyzer, FeedTakesMidOrSideAndIgnoresWhatItCannotServe) {
  const struct {
    int channels, side;
    bool feeds;
    double value;
  } rows[] = {
      {2, 0, true, 0.4},  // mid of 0.6 and 0.2
      {2, 1, true, 0.2},  // side
      {1, 0, true, 0.6},  // the one channel
      {1, 1, false, 0},   // "Side" of a mono signal
      {3, 0, false, 0},   // more channels than the analyser has
  };
  std::vector<double> left(200, 0.6), right(200, 0.2), third(200, 0.9);
  double* in[] = {left.data(), right.data(), third.data()};
  for (const auto& r : rows) {
    CSpectrumAnalyzer a;
    ConfigureSmall(a);
    a.Feed(in, 144, r.channels, r.side, true);
    ASSERT_EQ(a.GetFill(), r.feeds ? 144 : 0) << r.channels << " " << r.side;
    if (!r.feeds) continue;
    a.Compute();
    // A constant through the normalised window: its DC bin is the value times the window gain.
    EXPECT_NEAR(a.GetMagnitudes()[0], r.value * std::pow(10.0, 6.0 / 20.0), 1e-12) << r.channels << " " << r.side;
  }
  CSpectrumAnalyzer a;
  ConfigureSmall(a);
  // A zero-length block leaves the fill at zero.
  a.Feed(in, 0, 2, 0, true);
  EXPECT_EQ(a.GetFill(), 0);
}

// Seventeen samples make one frame that ends with the sixteenth, so with no delay the impulse sits
// at window index 112; a delay of 10 moves it to 122. Any bin serves, since an impulse's magnitude
// is the same in every bin.
TEST(SpectrumAnalyzer, DelayLineDelaysByTheConfiguredLatency) {
  for (int delay : {0, 10}) {
    CSpectrumAnalyzer a;
    ConfigureSmall(a, delay);
    for (int i = 0; i < 17; ++i) a.PushSample(i == 0 ? 1.0 : 0.0);
    a.Compute();
    // One impulse in the frame: every bin's magnitude is the window value where the impulse sits.
    EXPECT_NEAR(a.GetMagnitudes()[5], a.GetWindow()[128 - 16 + delay], 1e-15) << delay;
  }
}

// At 8 kHz the 2 s ring holds 16000 samples; 20000 are pushed, so 4000 are dropped.
TEST(SpectrumAnalyzer, FullRingDropsAndABacklogIsCappedToTheNewestConsecutiveFrames) {
  CSpectrumAnalyzer a;
  ConfigureSmall(a);  // ring of 2 s = 16000 samples
  std::vector<double> s(20000);
  for (int j = 0; j < 20000; ++j) s[j] = SignalX(j) + 0.1 * std::sin(0.003 * j * j);
  for (double x : s) a.PushSample(x);
  EXPECT_EQ(a.GetFill(), 16000);
  a.Compute();
  // Compute empties the whole backlog, though it analyses only the newest kMaxFramesPerCompute
  // frames of it.
  EXPECT_EQ(a.GetFill(), 0);

  // Only the newest frames were analysed, each made of consecutive samples: check their mean against
  // FFTW on the same frames.
  const int n = 128, hop = 16, frames = CSpectrumAnalyzer::kMaxFramesPerCompute;
  std::vector<double> in(n), mean(64, 0.0);
  std::vector<fftw_complex> out(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
  for (int f = 0; f < frames; ++f) {
    // The frames used end at sample 16000 and step back a hop at a time, so the samples dropped
    // from the full ring were the newest pushed, not the oldest.
    const int end = 16000 - (frames - 1 - f) * hop;
    for (int i = 0; i < n; ++i) in[i] = s[end - n + i] * a.GetWindow()[i];
    fftw_execute(plan);
    // Only bins 0 to 63 are compared, not FFTW's Nyquist bin.
    for (int k = 0; k < 64; ++k) mean[k] += std::hypot(out[k][0], out[k][1]) / frames;
  }
  fftw_destroy_plan(plan);
  ExpectSpectrumNear(a.GetMeanSpectrum(), mean, "mean of the newest frames");
}

// Twenty blocks of 512 stereo samples, then every call of the display side and a reset, all inside
// the allocation counter.
TEST(SpectrumAnalyzer, AudioAndEditorCallsAllocateNothingAndDisplayArraysNeverMove) {
  CSpectrumAnalyzer a;
  a.Configure(48000, 4096, 100);
  const double* display = a.GetDisplayMean();
  const double* bands = a.GetBandFrequencies();
  // The display keeps these addresses across set-ups and reads them without a lock.
  const double* spectra[] = {a.GetMeanSpectrum(), a.GetSmoothedSpectrum(), a.GetPeakSpectrum()};
  std::vector<double> l(512), r(512);
  for (int i = 0; i < 512; ++i) l[i] = r[i] = std::sin(i * 0.1);
  double* in[] = {l.data(), r.data()};
  {
    vorn::test::ScopedAllocationCounter guard;
    for (int b = 0; b < 20; ++b) a.Feed(in, 512, 2, 0, true);
    a.Compute();
    a.MapToDisplay();
    a.Reset();
    EXPECT_EQ(guard.Count(), 0u);
  }
  // A rate or resolution change reallocates the ring, not what the display reads: a draw that
  // took the addresses just before the set-up still reads live memory (the sanitizer checks).
  for (auto [rate, bins] : {std::pair{96000.0, 16384}, {22050.0, 16}, {44100.0, 4096}}) {
    a.Configure(rate, bins, 0);
    EXPECT_EQ(a.GetDisplayMean(), display);
    EXPECT_EQ(a.GetBandFrequencies(), bands);
    const double* now[] = {a.GetMeanSpectrum(), a.GetSmoothedSpectrum(), a.GetPeakSpectrum()};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(now[k], spectra[k]) << rate;
      double sum = 0.0;
      // 4096 entries are read whatever the bin count, including 16 bins, on the addresses taken at
      // the start.
      for (int i = 0; i < 4096; ++i) sum += spectra[k][i];
      EXPECT_EQ(sum, 0.0) << "a fresh set-up clears the spectra";
    }
  }
}

// ------------------------------------------------------------------ band mapping

TEST(MapSpectrumToBands, MeanInterpolationAndLastBinBranches) {
  // 11 bins at 20 Hz: one bin per hertz. The spectrum has a steep skirt between bins 2 and 3.
  const std::vector<double> s = {4.0, 3.0, 1.0, 0.05, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 2.0};
  // Each case maps the 11-bin spectrum onto a short band list and checks one band. A band spanning
  // several bins takes their mean, a band between two bins is interpolated, and a band above half
  // the rate takes the last bin.
  const struct {
    std::vector<double> bands;
    int index;
    double expected;
    const char* what;
  } cases[] = {
      {{1, 3, 5}, 1, (3.0 + 1.0 + 0.05 + 0.5 + 0.6) / 5, "mean of bins 1..5"},
      {{2, 2.5, 3}, 1, 1.0 + (0.05 - 1.0) * 0.5, "interpolated between bins 2 and 3"},
      // The centre lies past both bins below it: a line through bins 2 and 3 would give -0.33.
      {{2, 3.4, 3.9}, 1, 0.05 + (0.5 - 0.05) * 0.4, "interpolated between bins 3 and 4"},
      {{9.6, 12, 13}, 1, 2.0, "above half the rate: the last bin"},
      {{9.6, 10, 30}, 2, 2.0, "last band far above"},
      {{0, 0.25, 0.5}, 0, 4.0, "at DC"},
  };
  // The output starts at -9 so an unwritten band shows. In the second case the centre 2.5 Hz lies
  // halfway between bins 2 and 3: 1.0 + (0.05 - 1.0) x 0.5 = 0.525. The third gives 0.05 + 0.45 x
  // 0.4 = 0.23.
  for (const auto& c : cases) {
    std::vector<double> out(c.bands.size(), -9.0);
    vorn::dsp::MapSpectrumToBands(s.data(), static_cast<int>(s.size()), c.bands.data(),
                                  static_cast<int>(c.bands.size()), out.data(), 20.0);
    EXPECT_NEAR(out[c.index], c.expected, 1e-12) << c.what;
  }
}

// Every spectrum value lies between 0 and 1 (peaks of 1.0 on every seventh bin, otherwise 0 to
// 2e-7), so a mean or an interpolation inside the bins cannot leave that range; a value outside
// it, or an unwritten -1, fails.
TEST(MapSpectrumToBands, RealBandListsStayInsideAndNonNegativeAtEveryRate) {
  // A spectrum of narrow peaks over deep skirts, in a buffer of exactly B values (the sanitizer
  // catches any read past it), mapped onto every display band list at low and high rates.
  for (int bins : {64, 4096, 16384}) {
    std::vector<double> s(bins);
    for (int k = 0; k < bins; ++k) s[k] = (k % 7 == 0) ? 1.0 : 1e-7 * (k % 3);
    for (int resolution = 0; resolution <= 3; ++resolution) {
      std::vector<double> bands(vorn::dsp::kMaxPreferredBands);
      const int m = vorn::dsp::GetPreferredBands(resolution, bands.data());
      for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 192000.0}) {
        std::vector<double> out(m, -1.0);
        vorn::dsp::MapSpectrumToBands(s.data(), bins, bands.data(), m, out.data(), rate);
        for (int i = 0; i < m; ++i) {
          ASSERT_TRUE(out[i] >= 0.0 && out[i] <= 1.0) << bins << " " << resolution << " " << rate << " band " << i;
        }
      }
    }
  }
}

// ------------------------------------------------------------------ CMFFT

TEST(Mfft, DefaultsIdsAndName) {
  // A fresh instance: half frame 4096, 12 bands, no new data and four parameters.
  CMFFT m;
  EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoHalfFrame), 4096);
  EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoBandCount), 12);
  EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 0);
  EXPECT_EQ(m.GetNumParams(), 4);
  EXPECT_EQ(m.GetParam(vorn::dsp::kMfftParamReset), 0.0);
  EXPECT_EQ(m.GetInfo(2), 0.0);
  EXPECT_EQ(m.GetBuffer(0), nullptr);
  // By default both average ids return the same buffer.
  EXPECT_EQ(m.GetBuffer(vorn::dsp::kMfftBufferAverage), m.GetBuffer(vorn::dsp::kMfftBufferAverage2));
  EXPECT_TRUE(m.GetFlag1());
  EXPECT_FALSE(m.GetFlag2());
  // The buffer is prefilled with 'x', so the comparison shows GetName writes the four letters and
  // a terminator and nothing past them.
  char name[8];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(m.GetName(name), 1);
  EXPECT_EQ(std::memcmp(name, "MFFT\0xxx", 8), 0);
}

// Resolutions 0, 1 and 7 share the one-division list. Each count is 11 x divisions + 1, so 24
// divisions give 265 bands.
TEST(Mfft, BandFrequenciesPerResolution) {
  const struct {
    int resolution, divisions, count;
  } rows[] = {{0, 1, 12}, {1, 1, 12}, {2, 3, 34}, {3, 6, 67}, {4, 12, 133}, {5, 24, 265}, {7, 1, 12}};
  for (const auto& r : rows) {
    CMFFT m;
    m.SetParam(vorn::dsp::kMfftParamBandResolution, r.resolution);
    ASSERT_EQ(m.GetInfo(vorn::dsp::kMfftInfoBandCount), r.count) << r.resolution;
    const auto& want = Fixture("mfft_bands_" + std::to_string(r.divisions));
    ASSERT_EQ(static_cast<int>(want.size()), r.count);
    const double* got = m.GetBuffer(vorn::dsp::kMfftBufferBandFrequencies);
    for (int i = 0; i < r.count; ++i) EXPECT_NEAR(got[i], want[i], 1e-10 * want[i]) << r.resolution << " " << i;
  }
}

// Half frame 64 at 8 kHz, the same small size as the display analyser's version above.
void ConfigureSmall(CMFFT& m, int inputs) {
  m.SetNumInputs(inputs);
  m.SetSampleRate(8000);
  m.SetParam(vorn::dsp::kMfftParamHalfFrame, 64);
}

// Starting at from, so consecutive calls continue both signals where the last call stopped.
void FeedXY(CMFFT& m, int from, int count) {
  std::vector<double> x(count), y(count);
  for (int i = 0; i < count; ++i) {
    x[i] = SignalX(from + i);
    y[i] = SignalY(from + i);
  }
  double* in[] = {x.data(), y.data()};
  m.AnalyseBlock(in, nullptr, count);
}

// A frame is ready every 64 samples: 63 give nothing and the 64th gives the first.
TEST(Mfft, FrameTimingAndSpectraMatchNumpy) {
  CMFFT m;
  ConfigureSmall(m, 2);
  FeedXY(m, 0, 63);
  EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 0);
  FeedXY(m, 63, 1);
  EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 1);
  const auto& f1 = Fixture("mfft_frame_1");
  const auto& f2 = Fixture("mfft_frame_2");
  const auto& f3 = Fixture("mfft_frame_3");
  ExpectSpectrumNear(m.GetCurrentMagnitude(), f1, "frame 1");
  FeedXY(m, 64, 64);
  ExpectSpectrumNear(m.GetCurrentMagnitude(), f2, "frame 2");
  FeedXY(m, 128, 64);
  ExpectSpectrumNear(m.GetCurrentMagnitude(), f3, "frame 3");

  std::vector<double> sum(64), average(64), hold(64), peak(64);
  for (int k = 0; k < 64; ++k) {
    sum[k] = f1[k] + f2[k] + f3[k];
    average[k] = sum[k] / 3;
    hold[k] = std::max({f1[k], f2[k], f3[k]});
    double p = f1[k];
    // The peak takes a new value only when it is higher; otherwise it falls to a quarter. With 3,
    // 1, 2 it goes 3, 0.75, 2.
    for (double v : {f2[k], f3[k]}) p = v > p ? v : p * 0.25;
    peak[k] = p;
  }
  ExpectSpectrumNear(m.GetRunningSum(), sum, "sum");
  ExpectSpectrumNear(m.GetBuffer(vorn::dsp::kMfftBufferAverage), average, "average");
  ExpectSpectrumNear(m.GetBuffer(vorn::dsp::kMfftBufferMaximumHold), hold, "maximum hold");
  ExpectSpectrumNear(m.GetPeak(), peak, "peak");
  // Smoothing per frame of N samples: 10^(-N / (0.01 rate)), about 0.16 for N = 64 at 8 kHz.
  const double a = std::pow(10.0, -64 / (0.01 * 8000));
  std::vector<double> smoothed(64);
  for (int k = 0; k < 64; ++k) {
    double v = 0.0;
    // Each frame moves the smoothed value from its previous value (0 at the start) towards the new
    // magnitude, keeping the fraction a of the difference.
    for (double mag : {f1[k], f2[k], f3[k]}) v = (v - mag) * a + mag;
    smoothed[k] = v;
  }
  ExpectSpectrumNear(m.GetSmoothed(), smoothed, "smoothed");
}

// Bin 10 of a 128-point frame completes exactly ten cycles per frame. Eight half-frames of tone
// are followed by four of silence.
TEST(Mfft, SteadySineAverageEqualsHoldAndPeakFallsByQuarters) {
  CMFFT m;
  ConfigureSmall(m, 1);
  const int bin = 10;
  std::vector<double> x(64 * 12);
  for (size_t j = 0; j < x.size(); ++j) x[j] = j < 64 * 8 ? std::cos(2 * kPi * bin * j / 128.0) : 0.0;
  double* in[] = {x.data()};
  // The reset after three half-frames keeps the start-up frames out of the statistics.
  m.AnalyseBlock(in, nullptr, 64 * 3);  // past the start-up frame
  m.SetParam(vorn::dsp::kMfftParamReset, 0);
  std::vector<double> peaks;
  for (int f = 3; f < 12; ++f) {
    double* block[] = {x.data() + 64 * f};
    m.AnalyseBlock(block, nullptr, 64);
    peaks.push_back(m.GetPeak()[bin]);
    if (f == 7) {
      // Frames 3..7 lie wholly inside the tone: their average equals their maximum.
      EXPECT_NEAR(m.GetBuffer(vorn::dsp::kMfftBufferAverage)[bin], m.GetBuffer(vorn::dsp::kMfftBufferMaximumHold)[bin],
                  1e-12);
      EXPECT_NEAR(m.GetBuffer(vorn::dsp::kMfftBufferMaximumHold)[bin], 0.5 * 2.51188643150958, 1e-3);
    }
  }
  // The last frames hold only silence, so the current magnitude of the tone's bin is exactly zero.
  EXPECT_EQ(m.GetCurrentMagnitude()[bin], 0.0);
  // Once the frames hold silence (from frame 9 on), the peak falls to a quarter per frame.
  for (size_t i = 6; i < peaks.size(); ++i) EXPECT_EQ(peaks[i], peaks[i - 1] * 0.25) << i;
}

// Bit-exact doubling is required, not just a near match.
TEST(Mfft, TwoIdenticalInputsGiveTwiceTheMagnitude) {
  CMFFT one, two;
  ConfigureSmall(one, 1);
  ConfigureSmall(two, 2);
  std::vector<double> x(256);
  for (int j = 0; j < 256; ++j) x[j] = SignalX(j);
  double* in1[] = {x.data()};
  double* in2[] = {x.data(), x.data()};
  one.AnalyseBlock(in1, nullptr, 256);
  two.AnalyseBlock(in2, nullptr, 256);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(two.GetCurrentMagnitude()[k], 2 * one.GetCurrentMagnitude()[k]) << k;
}

// 74 samples give one frame and 10 over. The reset clears the statistics and the new-data flag but
// keeps those 10, so 54 more complete frame 2.
TEST(Mfft, ResetKeepsTheHalfFilledFrameReinitClearsIt) {
  const auto& f2 = Fixture("mfft_frame_2");
  {
    CMFFT m;
  ConfigureSmall(m, 2);
    FeedXY(m, 0, 74);
    m.SetParam(vorn::dsp::kMfftParamReset, 0);
    EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 0);
    EXPECT_EQ(m.GetBuffer(vorn::dsp::kMfftBufferAverage)[3], 0.0);
    FeedXY(m, 74, 54);
    ASSERT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 1);
    ExpectSpectrumNear(m.GetCurrentMagnitude(), f2, "frame kept across the reset");
    ExpectSpectrumNear(m.GetBuffer(vorn::dsp::kMfftBufferAverage), f2, "statistics restarted");
  }
  for (int id : {0, 1, 2}) {
    CMFFT m;
  ConfigureSmall(m, 2);
    FeedXY(m, 0, 74);
    // Setting any of ids 0 to 2, even to its current value, restarts the frame, so 54 more samples
    // are no longer enough for one.
    m.SetParam(id, m.GetParam(id));
    FeedXY(m, 74, 54);
    EXPECT_EQ(m.GetInfo(vorn::dsp::kMfftInfoNewData), 0) << id;  // the frame started over
  }
}

// At 16 kHz with half frame 1024, ProcessBlock passes input to output unchanged and fills the band
// values, twice, around a reset, without allocating.
TEST(Mfft, ProcessBlockCopiesAndBandAveragesAllocationFree) {
  CMFFT m;
  m.SetNumInputs(2);
  m.SetSampleRate(16000);  // bands above 8 kHz cannot be measured
  m.SetParam(vorn::dsp::kMfftParamHalfFrame, 1024);
  m.SetParam(vorn::dsp::kMfftParamBandResolution, vorn::dsp::kBandsSixth);
  std::vector<double> x(4096), y(4096), ox(4096, -1), oy(4096, -1);
  for (int j = 0; j < 4096; ++j) {
    x[j] = SignalX(j);
    y[j] = SignalY(j);
  }
  double* in[] = {x.data(), y.data()};
  double* out[] = {ox.data(), oy.data()};
  {
    vorn::test::ScopedAllocationCounter guard;
    m.ProcessBlock(in, out, 4096);
    m.SetParam(vorn::dsp::kMfftParamReset, 0);
    m.ProcessBlock(in, out, 4096);
    EXPECT_EQ(guard.Count(), 0u);
  }
  EXPECT_EQ(ox, x);
  EXPECT_EQ(oy, y);
  const int bands = static_cast<int>(m.GetInfo(vorn::dsp::kMfftInfoBandCount));
  const double* f = m.GetBuffer(vorn::dsp::kMfftBufferBandFrequencies);
  std::vector<double> want(bands, 0.0);
  // The band values must equal AverageBinsIntoBands applied to the average buffer with the same
  // bands and rate.
  vorn::dsp::AverageBinsIntoBands(m.GetBuffer(vorn::dsp::kMfftBufferAverage), 1024, f, bands, want.data(), 16000);
  const double* a = m.GetBuffer(vorn::dsp::kMfftBufferBandValuesA);
  for (int i = 0; i < bands; ++i) {
    EXPECT_EQ(a[i], want[i]) << i;
    // A band is judged by its upper neighbour; the last band is judged by itself.
    const double upper = f[std::min(i + 1, bands - 1)];
    if (upper > 8000) {
      EXPECT_EQ(a[i], 0.0) << i;  // never measured
    }
    else EXPECT_GT(a[i], 0.0) << i;
  }
}

// Each inner band averages the bins from its lower to its upper neighbour inclusive; the first and
// last bands take their own bin, so 9.5 Hz lands on bin 9.
TEST(AverageBinsIntoBands, MeanEndBandsAndBandsAboveHalfTheRate) {
  // 11 bins at 20 Hz: bin k stands for k Hz.
  const std::vector<double> s = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto run = [&](std::vector<double> bands) {
    std::vector<double> out(bands.size(), -7.0);
    vorn::dsp::AverageBinsIntoBands(s.data(), 11, bands.data(), static_cast<int>(bands.size()), out.data(), 20.0);
    return out;
  };
  const auto a = run({1, 2, 4, 7, 9.5});
  EXPECT_EQ(a[0], 1.0);                            // first band: its own bin
  EXPECT_EQ(a[1], (1 + 2 + 3 + 4) / 4.0);          // bins 1..4
  EXPECT_EQ(a[2], (2 + 3 + 4 + 5 + 6 + 7) / 6.0);  // bins 2..7
  EXPECT_EQ(a[3], (4 + 5 + 6 + 7 + 8 + 9) / 6.0);  // bins 4..9
  EXPECT_EQ(a[4], 9.0);                            // last band: its own bin
  // With the built-in list's 22000 Hz at a low rate, the bands whose upper neighbour lies above
  // 10 Hz stay as they were, the last one included (its own bin would lie far past the spectrum).
  const auto b = run({1, 2, 4, 12, 22000});
  EXPECT_EQ(b[0], 1.0);
  // 2.5 is the mean of bins 1 to 4, the same as a[1], since band 1's neighbours are still 1 and 4
  // Hz.
  EXPECT_EQ(b[1], 2.5);
  EXPECT_EQ(b[2], -7.0);
  EXPECT_EQ(b[3], -7.0);
  EXPECT_EQ(b[4], -7.0);
}

}  // namespace
