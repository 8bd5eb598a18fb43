// Every factory preset and random parameter sets: each renders clean output, and its state saved,
// restored into a fresh instance and saved again comes back byte for byte.
#include "platform/rtas_host/PresetMenu.h"
#include "tests/battery/BatteryHost.h"

namespace battery {
namespace {

// Saves a, loads the chunk into a fresh instance b, saves b: the two chunks are equal.
::testing::AssertionResult StateRoundTrips(HostInstance& a, HostInstance& b) {
  std::vector<unsigned char> first, second;
  int32_t code = 0;
  if (!a.SaveChunk(&first, &code)) return ::testing::AssertionFailure() << "save refused: " << code;
  const int32_t loaded = b.LoadChunk(first);
  if (loaded != 0) return ::testing::AssertionFailure() << "load refused: " << loaded;
  if (!b.SaveChunk(&second, &code)) return ::testing::AssertionFailure() << "second save refused: " << code;
  if (first.size() != second.size())
    return ::testing::AssertionFailure() << "sizes differ: " << first.size() << " then " << second.size();
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] != second[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i << " of " << first.size();
  return ::testing::AssertionSuccess();
}

TEST_F(Battery, EveryFactoryPresetRendersCleanAndItsStateRoundTrips) {
  auto h = Make(48000);
  // The presets as a user reaches them: picked in the editor's preset menu.
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(ListPresets(*h, &names, &error)) << error;
  ASSERT_EQ(names.size(), 52u);
  const std::vector<float> noise = MakeSignal(Signal::kNoise, FullMode() ? 48000 : 8192, 48000, 3);
  for (size_t p = 0; p <= names.size(); ++p) {
    const std::string preset = p == 0 ? "Init" : std::to_string(p);
    SCOPED_TRACE(::testing::Message() << "preset " << preset << (p ? " \"" + names[p - 1] + "\"" : ""));
    PresetChoice chosen;
    ASSERT_TRUE(RecallPreset(*h, preset, &chosen, &error)) << error;
    EXPECT_EQ(chosen.name, p == 0 ? "Init" : names[p - 1]);
    h->Process()->TakeControlEvents();
    ASSERT_TRUE(Clean(RenderAll(*h, noise, 512)));
    auto fresh = Make(48000, 2);
    ASSERT_TRUE(StateRoundTrips(*h, *fresh));
  }
}

TEST_F(Battery, RandomParameterSetsRenderCleanAndTheirStateRoundTrips) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int sets = FullMode() ? 60 : 6;
  const std::vector<float> noise = MakeSignal(Signal::kNoise, 8192, 48000, 4);
  const std::vector<float> square = MakeSignal(Signal::kSquare, 8192, 48000);
  for (int s = 0; s < sets; ++s) {
    SCOPED_TRACE(::testing::Message() << "random set " << s);
    auto h = Make(s % 2 ? 44100 : 96000);
    // Every control but the bypass (control 1) at a random position; some at their ends.
    for (int c = 2; c <= h->CountControls(); ++c) {
      const double r = unit(rng);
      SetAt(*h, c, r < 0.1 ? 0.0 : r > 0.9 ? 1.0 : unit(rng));
    }
    ASSERT_TRUE(Clean(RenderAll(*h, noise, 256)));
    ASSERT_TRUE(Clean(RenderAll(*h, square, 1000)));
    auto fresh = Make(48000, 2);
    ASSERT_TRUE(StateRoundTrips(*h, *fresh));
  }
}

}  // namespace
}  // namespace battery
