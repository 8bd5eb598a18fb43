// The plug-in's state chunk: byte-exact round trips, the layout of the chunk and of preset chunks,
// the reader's documented stops, and hostile chunks, each of which must fail and leave the
// instance exactly as it was (compared through the instance's own saved state).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "plugin/StateTestSupport.h"
#include "support/TestData.h"

namespace {

using namespace vorn::test;

// Where the sections of a chunk written by the plug-in lie (positions of the tags).
struct Layout {
  std::size_t params = 8, ab = 0, current = 0, other = 0, end = 0;
};

Layout LayoutOf(const Bytes& b) {
  Layout l;
  l.ab = l.params + 8 + WordAt(b, l.params + 4);
  l.current = l.ab + 8 + WordAt(b, l.ab + 4);
  l.other = l.current + 8 + WordAt(b, l.current + 4);
  l.end = l.other + 8 + WordAt(b, l.other + 4);
  return l;
}

// An end tag that matches no start tag: the document no longer parses.
void BreakEndTag(Bytes& b, std::size_t from) {
  const std::string text(b.begin(), b.end());
  const std::size_t at = text.find("</Parameter>", from);
  ASSERT_NE(at, std::string::npos);
  b[at + 2] = 'Q';
}

class StateChunk : public ::testing::Test {
 protected:
  std::unique_ptr<VORNMono> Make() { return std::unique_ptr<VORNMono>(CreateVORNMonoInstance()); }

  ScopedDataHome home;
  ScriptedEditors editors;
};

TEST_F(StateChunk, RoundTripIntoAFreshInstanceIsByteExactAlsoAcrossTheABSwap) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    auto a = Make();
    Randomise(*a, seed);
    const Bytes first = SaveState(*a);
    ASSERT_EQ(LayoutOf(first).end, first.size());

    auto b = Make();
    IChunkBuffer chunk = ChunkOf(first);
    EXPECT_EQ(b->UnserializeState(&chunk, 0), static_cast<int>(first.size()));
    EXPECT_EQ(SaveState(*b), first);
    EXPECT_EQ(b->mCurrentThresholdName, a->mCurrentThresholdName);
    EXPECT_EQ(b->mOtherThresholdName, a->mOtherThresholdName);
    EXPECT_EQ(b->audioFolder, a->audioFolder);
    EXPECT_EQ(0, std::memcmp(b->mCurrentThreshold.levels, a->mCurrentThreshold.levels, sizeof a->mCurrentThreshold.levels));
    EXPECT_EQ(0, std::memcmp(b->mOtherThreshold.frequencies, a->mOtherThreshold.frequencies,
                             sizeof a->mOtherThreshold.frequencies));
    for (int i = 0; i < a->NParams(); ++i) EXPECT_NEAR(b->GetParam(i)->Value(), a->GetParam(i)->Value(), 1e-6) << i;
    for (int e = 0; e < a->NEntries(); ++e) EXPECT_NEAR(b->GetStoredValue(e), a->GetStoredValue(e), 1e-6) << e;

    // The A/B exchange swaps the two spectra and names; the swapped state travels as exactly.
    {
      IMutexLock lock(a->GetMutex());
      a->ExchangeABSides();
    }
    const Bytes swapped = SaveState(*a);
    EXPECT_NE(swapped, first);
    auto c = Make();
    chunk = ChunkOf(swapped);
    EXPECT_EQ(c->UnserializeState(&chunk, 0), static_cast<int>(swapped.size()));
    EXPECT_EQ(SaveState(*c), swapped);
    EXPECT_EQ(c->mCurrentThresholdName, b->mOtherThresholdName);
  }
}

TEST_F(StateChunk, LayoutOfTheStateChunkAndOfPresetChunks) {
  auto plug = Make();
  plug->audioFolder.clear();
  const Bytes b = SaveState(*plug);
  EXPECT_EQ(WordAt(b, 0), 0xF0E1D2C3u);
  EXPECT_EQ(WordAt(b, 4), 4u);
  const Layout l = LayoutOf(b);
  EXPECT_EQ(WordAt(b, l.params), 0xF0E1D2C4u);
  EXPECT_EQ(WordAt(b, l.params + 8), WordAt(b, l.params + 4) - 4);  // the XML block's own length word
  EXPECT_EQ(WordAt(b, l.ab), 0xF0E1D2C5u);
  EXPECT_EQ(WordAt(b, l.current), 0xF0E1D2C6u);
  EXPECT_EQ(WordAt(b, l.other), 0xF0E1D2C7u);
  // The flat default named "----------" with an empty folder: 2170 bytes of payload, 2178 in all.
  EXPECT_EQ(l.other - l.current, 2178u);
  EXPECT_EQ(WordAt(b, l.current + 4), 2170u);
  EXPECT_EQ(WordAt(b, l.current + 8), 1u);
  EXPECT_EQ(WordAt(b, l.current + 12), 10u);
  EXPECT_EQ(std::string(b.begin() + l.current + 16, b.begin() + l.current + 26), "----------");
  EXPECT_EQ(WordAt(b, l.current + 26), 0u);    // folder length
  EXPECT_EQ(WordAt(b, l.current + 30), 134u);  // band count
  EXPECT_EQ(l.end, b.size());

  // Every preset slot the constructor made, and the factory default, holds a preset chunk.
  std::vector<const IPresetSlot*> slots = {&plug->factoryDefault};
  for (int i = 0; i < plug->NPresets(); ++i) slots.push_back(plug->GetPresetSlot(i));
  for (const IPresetSlot* slot : slots) {
    SCOPED_TRACE(slot->name);
    const Bytes p(slot->chunk.GetBytes(), slot->chunk.GetBytes() + slot->chunk.Size());
    ASSERT_GE(p.size(), 24u);
    const uint32_t n = WordAt(p, 12);
    EXPECT_EQ(WordAt(p, 0), 0xF0E1D2C3u);
    EXPECT_EQ(WordAt(p, 4), 4u);
    EXPECT_EQ(WordAt(p, 8), 0xF0E1D2C4u);
    EXPECT_EQ(WordAt(p, 16), n - 4);
    EXPECT_EQ(WordAt(p, 16 + n), 0xF0E1D2C5u);
    EXPECT_EQ(WordAt(p, 20 + n), 0u);
    EXPECT_EQ(p.size(), 24u + n);
  }
  EXPECT_STREQ(plug->factoryDefault.name, "Factory Default");
  EXPECT_TRUE(plug->QuerySpareFlag());
}

// The reader's outcomes that are not failures: an empty section, and the partial reads.
TEST_F(StateChunk, StopsAndPartialReads) {
  auto source = Make();
  Randomise(*source, 7);
  const Bytes full = SaveState(*source);
  const Layout l = LayoutOf(full);

  auto fresh = [&] { return Make(); };
  {  // a current section of length 0: the other side is read next
    auto t = fresh();
    Bytes b(full.begin(), full.begin() + l.current + 4);
    Bytes zero(4, 0);
    b.insert(b.end(), zero.begin(), zero.end());
    b.insert(b.end(), full.begin() + l.other, full.end());
    IChunkBuffer c = ChunkOf(b);
    EXPECT_EQ(t->UnserializeState(&c, 0), static_cast<int>(b.size()));
    EXPECT_EQ(t->mCurrentThresholdName, kEmptyThresholdName);
    EXPECT_EQ(t->mOtherThresholdName, source->mOtherThresholdName);
  }
  {  // a full chunk read partially: only flagged parameters, the A/B block skipped, thresholds read
    auto t = fresh();
    const Bytes storeBefore = [&] {
      Bytes s;
      for (int e = 0; e < t->NEntries(); ++e) s.push_back(static_cast<unsigned char>(t->GetStoredValue(e)));
      return s;
    }();
    const double guiScale = t->GetParam(kGUIScale)->Value();
    std::vector<double> before(t->NParams());
    for (int i = 0; i < t->NParams(); ++i) before[i] = t->GetParam(i)->Value();
    IChunkBuffer c = ChunkOf(full);
    EXPECT_EQ(t->UnserializeStatePartial(&c, 0, true), static_cast<int>(full.size()));
    for (int i = 0; i < t->NParams(); ++i) {
      const double expected = t->GetParam(i)->IsPartialRestore() ? source->GetParam(i)->Value() : before[i];
      if (i != kCurrentFilterNr) {
        EXPECT_NEAR(t->GetParam(i)->Value(), expected, 1e-6) << i;  // "%f" in the XML
      }
    }
    EXPECT_EQ(t->GetParam(kGUIScale)->Value(), guiScale);
    for (int e = 0; e < t->NEntries(); ++e)
      EXPECT_EQ(static_cast<unsigned char>(t->GetStoredValue(e)), storeBefore[e]);
    EXPECT_EQ(t->mCurrentThresholdName, source->mCurrentThresholdName);
    EXPECT_EQ(0, std::memcmp(t->mCurrentThreshold.levels, source->mCurrentThreshold.levels,
                             sizeof source->mCurrentThreshold.levels));
    t->HandleEditorTimer();  // the display's copy follows on the editor tick
    EXPECT_EQ(t->GetScopeLinks().thresholdLevels, t->mThresholdShown.levels);
    EXPECT_EQ(0, std::memcmp(t->mThresholdShown.levels, source->mCurrentThreshold.levels,
                             sizeof source->mCurrentThreshold.levels));
  }
  {  // a preset chunk read partially: 24 + N, the custom threshold untouched
    auto t = fresh();
    t->mCurrentThresholdName = "Kept";
    const IPresetSlot* slot = &source->factoryDefault;
    IChunkBuffer c = slot->chunk;
    const int n = static_cast<int>(WordAt(Bytes(c.GetBytes(), c.GetBytes() + c.Size()), 12));
    EXPECT_EQ(t->UnserializeStatePartial(&c, 0, true), 24 + n);
    EXPECT_EQ(t->mCurrentThresholdName, "Kept");
  }
}

TEST_F(StateChunk, HostileChunksFailAndChangeNothing) {
  auto source = Make();
  Randomise(*source, 11);
  const Bytes full = SaveState(*source);
  const Layout l = LayoutOf(full);
  const std::size_t curName = l.current + 12;
  const std::size_t curFolder = curName + 4 + source->mCurrentThresholdName.size();
  const std::size_t curCount = curFolder + 4 + source->audioFolder.size();
  const std::size_t curFreqs = curCount + 4;
  const std::size_t curLevels = curFreqs + 8 * kCustomThresholdBands;
  const std::size_t othName = l.other + 12;
  const std::size_t othCount = othName + 4 + source->mOtherThresholdName.size() + 4 + source->audioFolder.size();
  const std::size_t othLevels = othCount + 4 + 8 * kCustomThresholdBands;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  struct Case {
    std::string what;
    std::function<void(Bytes&)> spoil;
  };
  std::vector<Case> cases = {
      {"version 3", [](Bytes& b) { SetWord(b, 4, 3); }},
      {"version 5", [](Bytes& b) { SetWord(b, 4, 5); }},
      {"first tag wrong", [](Bytes& b) { SetWord(b, 8, 0xF0E1D2C5u); }},
      {"parameters XML damaged", [&](Bytes& b) { BreakEndTag(b, l.params); }},
      {"parameters of another plug-in", [&](Bytes& b) {
         const std::string text(b.begin(), b.end());
         const std::size_t at = text.find("VORNMono");
         ASSERT_NE(at, std::string::npos);
         b[at] = 'W';
       }},
      {"A/B XML damaged", [&](Bytes& b) { BreakEndTag(b, l.ab); }},
      {"current name length huge", [&](Bytes& b) { SetWord(b, curName, 0x7FFFFFF0u); }},
      {"current name length negative", [&](Bytes& b) { SetWord(b, curName, 0xFFFFFFFFu); }},
      {"current folder length huge", [&](Bytes& b) { SetWord(b, curFolder, 0x40000000u); }},
      {"other name length negative", [&](Bytes& b) { SetWord(b, othName, 0x80000000u); }},
      {"NaN frequency", [&](Bytes& b) { SetDouble(b, curFreqs + 8 * 3, nan); }},
      {"infinite level", [&](Bytes& b) { SetDouble(b, curLevels + 8 * 100, inf); }},
      {"NaN level on the other side", [&](Bytes& b) { SetDouble(b, othLevels, nan); }},
      {"unordered frequencies", [&](Bytes& b) { SetDouble(b, curFreqs + 8 * 60, 1.0); }},
      {"negative level", [&](Bytes& b) { SetDouble(b, curLevels, -0.5); }},
      {"other side frequency 0", [&](Bytes& b) { SetDouble(b, othCount + 4, 0.0); }},
      // A stop part-way would apply the parameters and silently drop what follows.
      {"A/B tag 0", [&](Bytes& b) { SetWord(b, l.ab, 0); }},
      {"another tag after the parameters", [&](Bytes& b) { SetWord(b, l.ab, 0x12345678u); }},
      {"current section's tag where the A/B's belongs", [&](Bytes& b) { SetWord(b, l.ab, 0xF0E1D2C6u); }},
      {"current section version 2", [&](Bytes& b) { SetWord(b, l.current + 8, 2); }},
      {"current section with 100 bands", [&](Bytes& b) { SetWord(b, curCount, 100); }},
      {"bytes after the chunk", [](Bytes& b) { b.insert(b.end(), {0xC6, 0xD2, 0xE1, 0xF0}); }},
  };
  // Zero, huge, negative and slightly wrong lengths in each of the four sections.
  for (std::size_t tag : {l.params, l.ab, l.current, l.other}) {
    const uint32_t n = WordAt(full, tag + 4);
    for (uint32_t bad : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, n + 1, n - 1}) {
      cases.push_back({"length " + std::to_string(bad) + " at " + std::to_string(tag),
                       [tag, bad](Bytes& b) { SetWord(b, tag + 4, bad); }});
    }
  }
  // Every cut, except the one that leaves exactly a preset chunk (parameters and A/B section); inside
  // the two XML texts every 61st byte and the bytes around their ends.
  auto insideXml = [&](std::size_t cut) {
    return (cut > l.params + 20 && cut + 4 < l.ab) || (cut > l.ab + 20 && cut + 4 < l.current);
  };
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    if (cut == l.current || (insideXml(cut) && cut % 61 != 0)) continue;
    cases.push_back({"cut at " + std::to_string(cut), [cut](Bytes& b) { b.resize(cut); }});
  }

  auto target = Make();
  Randomise(*target, 99);
  const Bytes before = SaveState(*target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = full;
    c.spoil(bytes);
    IChunkBuffer chunk = ChunkOf(bytes);
    EXPECT_LE(target->UnserializeState(&chunk, 0), 0);
    chunk = ChunkOf(bytes);
    EXPECT_LE(target->UnserializeStatePartial(&chunk, 0, true), 0);
    ASSERT_EQ(SaveState(*target), before);
  }

  // 137 plain doubles: the plug-in keeps its state in XML, so a plain block applies nothing.
  IChunkBuffer plain;
  for (int i = 0; i < kNumParams; ++i) plain.Put(0.5);
  EXPECT_LE(target->UnserializeState(&plain, 0), 0);
  EXPECT_EQ(SaveState(*target), before);
  // The parameters' XML block alone is read as plain parameter data; with bytes after it, it is not.
  const Bytes block(full.begin() + 16, full.begin() + static_cast<long>(l.ab));
  Bytes blockAndMore = block;
  blockAndMore.insert(blockAndMore.end(), {1, 2, 3, 4});
  IChunkBuffer c = ChunkOf(blockAndMore);
  EXPECT_LE(target->UnserializeState(&c, 0), 0);
  EXPECT_EQ(SaveState(*target), before);
  auto plainTarget = Make();
  c = ChunkOf(block);
  EXPECT_EQ(plainTarget->UnserializeState(&c, 0), static_cast<int>(block.size()));
  EXPECT_NEAR(plainTarget->GetParam(kdeq_threshold)->Value(), source->GetParam(kdeq_threshold)->Value(), 1e-6);
  IChunkBuffer empty;
  EXPECT_EQ(target->UnserializeState(&empty, 0), 0);
  EXPECT_EQ(SaveState(*target), before);

  // The cut that leaves a preset chunk loads as one.
  IChunkBuffer preset = ChunkOf(Bytes(full.begin(), full.begin() + l.current));
  EXPECT_EQ(target->UnserializeState(&preset, 0), static_cast<int>(l.current));
}

// A state restored into an instance that already runs with another threshold: its engine takes the
// restored spectrum, exactly as a fresh instance's does.
TEST_F(StateChunk, RestoredThresholdReachesARunningEngine) {
  auto source = Make();
  Randomise(*source, 31);
  source->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
  const Bytes saved = SaveState(*source);

  auto running = Make();
  Randomise(*running, 32);
  running->SetParameterFromGUI(kdeq_customthresholdoffon, 1.0);
  IChunkBuffer chunk = ChunkOf(saved);
  ASSERT_EQ(running->UnserializeState(&chunk, 0), static_cast<int>(saved.size()));
  auto fresh = Make();
  chunk = ChunkOf(saved);
  ASSERT_EQ(fresh->UnserializeState(&chunk, 0), static_cast<int>(saved.size()));

  const vorn::dsp::CSpectralDynamics& r = *running->mDynamics;
  const vorn::dsp::CSpectralDynamics& f = *fresh->mDynamics;
  ASSERT_EQ(r.GetHalfFrameLength(), f.GetHalfFrameLength());
  EXPECT_EQ(r.GetCustomThresholdReferenceDb(), f.GetCustomThresholdReferenceDb());
  double largest = 0.0;
  for (double l : source->mCurrentThreshold.levels) largest = std::max(largest, l);
  EXPECT_NEAR(r.GetCustomThresholdReferenceDb(), 20.0 * std::log10(largest), 1e-9);
  for (int i = 0; i <= r.GetHalfFrameLength(); ++i)
    ASSERT_EQ(r.BinStates(0)[i].customThresholdFactor, f.BinStates(0)[i].customThresholdFactor) << i;
  EXPECT_EQ(running->GetScopeLinks().thresholdReferenceDb, f.GetCustomThresholdReferenceDb());
}

// A restore while the editor's mouse is down (a drag in progress) is still no click on the A/B
// switch: the sides are not exchanged.
TEST_F(StateChunk, RestoreDuringAMouseGestureExchangesNothing) {
  auto source = Make();
  Randomise(*source, 41);
  source->SetParameterFromGUI(kParameterAB, 1.0);
  const Bytes saved = SaveState(*source);
  auto target = Make();
  target->GetGraphics()->SetMouseDown(true);
  IChunkBuffer chunk = ChunkOf(saved);
  ASSERT_EQ(target->UnserializeState(&chunk, 0), static_cast<int>(saved.size()));
  EXPECT_EQ(SaveState(*target), saved);
  EXPECT_EQ(target->mCurrentThresholdName, source->mCurrentThresholdName);
}

// Chunks built from the byte layouts alone by fuzz/plugin/make_state_seeds.py (Python struct), read
// by the plug-in: the layout the writer and reader agree on is the one documented.
TEST_F(StateChunk, ChunksBuiltIndependentlyReadAsDocumented) {
  auto read = [](const char* name) {
    std::ifstream in(SourcePath(std::string("fuzz/corpus/fuzz_state_chunk/") + name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto plug = Make();
  const Bytes full = read("full");
  ASSERT_FALSE(full.empty());
  IChunkBuffer c = ChunkOf(full);
  EXPECT_EQ(plug->UnserializeState(&c, 0), static_cast<int>(full.size()));
  EXPECT_EQ(plug->GetParam(kdeq_threshold)->Value(), -12.5);
  EXPECT_EQ(plug->GetParam(BandParam(2, kFilter_Freq))->Value(), 1234.5);
  EXPECT_EQ(plug->mCurrentThresholdName, "Seed curve");
  EXPECT_EQ(plug->mOtherThresholdName, "Other");
  EXPECT_EQ(plug->audioFolder, "/music/");
  EXPECT_EQ(plug->mCurrentThreshold.frequencies[kCustomThresholdBands - 1], 22050.0);
  // Written again by the plug-in, it reads back to the same state.
  const Bytes again = SaveState(*plug);
  auto other = Make();
  c = ChunkOf(again);
  EXPECT_EQ(other->UnserializeState(&c, 0), static_cast<int>(again.size()));
  EXPECT_EQ(SaveState(*other), again);

  const Bytes preset = read("preset_chunk");
  c = ChunkOf(preset);
  EXPECT_EQ(other->UnserializeStatePartial(&c, 0, true), static_cast<int>(preset.size()));
  EXPECT_EQ(preset.size(), 24u + WordAt(preset, 12));
}

// The A/B copy's entry point: the other side takes the current spectrum, its name and loaded flag,
// and the copy travels in the state.
TEST_F(StateChunk, ThresholdCopyToTheOtherSide) {
  auto plug = Make();
  Randomise(*plug, 21);
  plug->mCurrentThreshold.loaded = true;
  {
    IMutexLock lock(plug->GetMutex());
    plug->CopyCurrentThresholdToOther();
  }
  EXPECT_EQ(plug->mOtherThresholdName, plug->mCurrentThresholdName);
  EXPECT_TRUE(plug->mOtherThreshold.loaded);
  EXPECT_EQ(0, std::memcmp(plug->mOtherThreshold.frequencies, plug->mCurrentThreshold.frequencies,
                           sizeof plug->mCurrentThreshold.frequencies));
  EXPECT_EQ(0, std::memcmp(plug->mOtherThreshold.levels, plug->mCurrentThreshold.levels,
                           sizeof plug->mCurrentThreshold.levels));
  const Bytes b = SaveState(*plug);
  const Layout l = LayoutOf(b);
  // Both threshold sections now differ only in their tags.
  EXPECT_TRUE(std::equal(b.begin() + l.current + 4, b.begin() + l.other, b.begin() + l.other + 4));
}

}  // namespace
