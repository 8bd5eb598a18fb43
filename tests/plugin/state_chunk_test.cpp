// The plug-in's state chunk: byte-exact round trips, the layout of the chunk and of preset chunks,
// chunks of other versions read up to where reading stops, and broken chunks, each of which must
// fail and leave the instance exactly as it was (compared through the instance's own saved state).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "editor/menus/ICustomThresholdMenu.h"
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

// Where the fields of both threshold sections lie in a chunk the plug-in saved.
struct Fields {
  std::size_t curName, curFolder, curCount, curFreqs, curLevels, othName, othCount, othLevels;
};

Fields FieldsOf(const Bytes& b) {
  const Layout l = LayoutOf(b);
  Fields f;
  f.curName = l.current + 12;
  f.curFolder = f.curName + 4 + WordAt(b, f.curName);
  f.curCount = f.curFolder + 4 + WordAt(b, f.curFolder);
  f.curFreqs = f.curCount + 4;
  f.curLevels = f.curFreqs + 8 * kCustomThresholdBands;
  f.othName = l.other + 12;
  const std::size_t othFolder = f.othName + 4 + WordAt(b, f.othName);
  f.othCount = othFolder + 4 + WordAt(b, othFolder);
  f.othLevels = f.othCount + 4 + 8 * kCustomThresholdBands;
  return f;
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

// Chunks another version of the plug-in may write, or a chunk that ends between sections: reading
// stops at the first tag that is not the next one expected, or leaves out a section it does not
// know how to read, and applies everything before. Each read into an instance with other settings;
// what it took must be the source's, what it left must be unchanged; both read modes stop alike.
TEST_F(StateChunk, ChunksOfOtherVersionsLoadWhatThisVersionKnows) {
  auto source = Make();
  Randomise(*source, 11);
  const Bytes full = SaveState(*source);
  const Layout l = LayoutOf(full);
  const Fields f = FieldsOf(full);
  const Bytes later = {0xC8, 0xD2, 0xE1, 0xF0, 4, 0, 0, 0, 'n', 'e', 'x', 't'};  // a later version's section
  auto insert = [](Bytes& b, std::size_t at, const Bytes& what) {
    b.insert(b.begin() + static_cast<long>(at), what.begin(), what.end());
  };
  auto erase = [](Bytes& b, std::size_t from, std::size_t to) {
    b.erase(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
  };

  // What a read took from the source; the rest stays as it was.
  enum Part : unsigned {
    kParams = 1,
    kAB = 2,
    kCurrentName = 4,  // with the audio folder
    kCurrentArrays = 8,
    kOtherName = 16,
    kOtherArrays = 32,
  };
  const unsigned kCurrent = kCurrentName | kCurrentArrays, kOther = kOtherName | kOtherArrays;
  const unsigned kAll = kParams | kAB | kCurrent | kOther;
  struct Case {
    std::string what;
    std::function<void(Bytes&)> edit;
    std::size_t end;  // where reading stops, in the edited chunk
    unsigned taken;
  };
  const std::size_t abPayload = WordAt(full, l.ab + 4);
  const std::size_t curPayload = WordAt(full, l.current + 4);
  const Case cases[] = {
      {"a later section where the A/B store's belongs", [&](Bytes& b) { insert(b, l.ab, later); }, l.ab,
       kParams},
      {"the current threshold's tag where the A/B store's belongs",
       [&](Bytes& b) { SetWord(b, l.ab, 0xF0E1D2C6u); }, l.ab, kParams},
      {"A/B length 0 before its block", [&](Bytes& b) { SetWord(b, l.ab + 4, 0); }, l.ab + 8, kParams},
      {"an empty A/B section",
       [&](Bytes& b) {
         erase(b, l.ab + 8, l.current);
         SetWord(b, l.ab + 4, 0);
       },
       full.size() - abPayload, kParams | kCurrent | kOther},
      {"current section of version 2", [&](Bytes& b) { SetWord(b, l.current + 8, 2); }, l.current + 12,
       kParams | kAB},
      {"current section of version 2 holding only its version",
       [&](Bytes& b) {
         erase(b, l.current + 12, l.other);
         SetWord(b, l.current + 4, 4);
         SetWord(b, l.current + 8, 2);
       },
       full.size() - (curPayload - 4), kParams | kAB | kOther},
      {"current section of 100 bands",
       [&](Bytes& b) {
         erase(b, f.curLevels + 8 * 100, l.other);
         erase(b, f.curFreqs + 8 * 100, f.curLevels);
         SetWord(b, f.curCount, 100);
         SetWord(b, l.current + 4, static_cast<uint32_t>(curPayload - 16 * 34));
       },
       f.curCount + 4, kParams | kAB | kCurrentName},
      {"current length 0 before its payload", [&](Bytes& b) { SetWord(b, l.current + 4, 0); }, l.current + 8,
       kParams | kAB},
      {"other section of version 2", [&](Bytes& b) { SetWord(b, l.other + 8, 2); }, l.other + 12,
       kParams | kAB | kCurrent},
      {"other side of 100 bands", [&](Bytes& b) { SetWord(b, f.othCount, 100); }, f.othCount + 4,
       kParams | kAB | kCurrent | kOtherName},
      {"other length 0 before its payload", [&](Bytes& b) { SetWord(b, l.other + 4, 0); }, l.other + 8,
       kParams | kAB | kCurrent},
      {"a later section after the other side", [&](Bytes& b) { insert(b, b.size(), later); }, full.size(),
       kAll},
      {"three bytes after the other side",
       [&](Bytes& b) {
         insert(b, b.size(), {1, 2, 3});
       },
       full.size(), kAll},
      // The content says where a section ends; its length only has to stay inside the chunk.
      {"section lengths one short and one long",
       [&](Bytes& b) {
         SetWord(b, l.params + 4, WordAt(b, l.params + 4) - 1);
         SetWord(b, l.current + 4, WordAt(b, l.current + 4) + 1);
         SetWord(b, l.other + 4, WordAt(b, l.other + 4) - 1);
       },
       full.size(), kAll},
      {"chunk version 3", [&](Bytes& b) { SetWord(b, 4, 3); }, 8, 0},
      {"chunk version 5", [&](Bytes& b) { SetWord(b, 4, 5); }, 8, 0},
      {"the A/B store's tag where the parameters' belongs", [&](Bytes& b) { SetWord(b, 8, 0xF0E1D2C5u); }, 8,
       0},
      {"parameters length 0", [&](Bytes& b) { SetWord(b, l.params + 4, 0); }, 16, 0},
      {"ends inside the parameters' tag", [&](Bytes& b) { b.resize(10); }, 8, 0},
      {"ends inside the A/B store's tag", [&](Bytes& b) { b.resize(l.ab + 2); }, l.ab, kParams},
      {"ends before the current threshold (a preset chunk)", [&](Bytes& b) { b.resize(l.current); },
       l.current, kParams | kAB},
      {"ends before the other side", [&](Bytes& b) { b.resize(l.other + 3); }, l.other,
       kParams | kAB | kCurrent},
  };

  // The target's settings, as the target holds them after reading them from a chunk.
  auto settings = Make();
  Randomise(*settings, 99);
  const Bytes keptState = SaveState(*settings);
  auto kept = Make();
  IChunkBuffer keptChunk = ChunkOf(keptState);
  ASSERT_EQ(kept->UnserializeState(&keptChunk, 0), static_cast<int>(keptState.size()));
  auto target = Make();
  ASSERT_NE(target->GetEditorLinks().customThresholdMenu, nullptr);
  for (const Case& c : cases) {
    for (bool partial : {false, true}) {
      SCOPED_TRACE(c.what + (partial ? " (partial)" : ""));
      IChunkBuffer chunk = ChunkOf(keptState);
      ASSERT_EQ(target->UnserializeState(&chunk, 0), static_cast<int>(keptState.size()));
      Bytes bytes = full;
      c.edit(bytes);
      chunk = ChunkOf(bytes);
      const int end =
          partial ? target->UnserializeStatePartial(&chunk, 0, true) : target->UnserializeState(&chunk, 0);
      EXPECT_EQ(end, static_cast<int>(c.end));

      // The first parameter and A/B entry that is not as expected, -1 when there is none.
      int wrongParam = -1, wrongEntry = -1;
      for (int i = kNumParams - 1; i >= 0; --i) {
        const bool taken = (c.taken & kParams) && (!partial || target->GetParam(i)->IsPartialRestore());
        const double expected = (taken ? *source : *kept).GetParam(i)->Value();
        if (!(std::fabs(target->GetParam(i)->Value() - expected) <= (taken ? 1e-6 : 0.0))) wrongParam = i;
      }
      const bool abTaken = (c.taken & kAB) && !partial;  // a partial read skips the A/B block
      for (int e = target->NEntries() - 1; e >= 0; --e) {
        const double expected = (abTaken ? *source : *kept).GetStoredValue(e);
        if (!(std::fabs(target->GetStoredValue(e) - expected) <= (abTaken ? 1e-6 : 0.0))) wrongEntry = e;
      }
      EXPECT_EQ(wrongParam, -1);
      EXPECT_EQ(wrongEntry, -1);

      const VORNMono& name = (c.taken & kCurrentName) ? *source : *kept;
      EXPECT_EQ(target->mCurrentThresholdName, name.mCurrentThresholdName);
      EXPECT_EQ(target->audioFolder, name.audioFolder);
      // The menu shows the name that came with the section, also when its arrays stayed.
      EXPECT_EQ(target->GetEditorLinks().customThresholdMenu->GetLabel(), name.mCurrentThresholdName);
      const VORNMono& arrays = (c.taken & kCurrentArrays) ? *source : *kept;
      EXPECT_EQ(0, std::memcmp(target->mCurrentThreshold.frequencies, arrays.mCurrentThreshold.frequencies,
                               sizeof arrays.mCurrentThreshold.frequencies));
      EXPECT_EQ(0, std::memcmp(target->mCurrentThreshold.levels, arrays.mCurrentThreshold.levels,
                               sizeof arrays.mCurrentThreshold.levels));
      EXPECT_EQ(target->mOtherThresholdName, ((c.taken & kOtherName) ? *source : *kept).mOtherThresholdName);
      const VORNMono& other = (c.taken & kOtherArrays) ? *source : *kept;
      EXPECT_EQ(0, std::memcmp(target->mOtherThreshold.frequencies, other.mOtherThreshold.frequencies,
                               sizeof other.mOtherThreshold.frequencies));
      EXPECT_EQ(0, std::memcmp(target->mOtherThreshold.levels, other.mOtherThreshold.levels,
                               sizeof other.mOtherThreshold.levels));
    }
  }
}

TEST_F(StateChunk, HostileChunksFailAndChangeNothing) {
  auto source = Make();
  Randomise(*source, 11);
  const Bytes full = SaveState(*source);
  const Layout l = LayoutOf(full);
  const Fields f = FieldsOf(full);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();

  // A document or spectrum that does not read gives 0; a length or data past the end gives -1.
  struct Case {
    std::string what;
    std::function<void(Bytes&)> spoil;
    int result = 0;
  };
  std::vector<Case> cases = {
      {"parameters XML damaged", [&](Bytes& b) { BreakEndTag(b, l.params); }},
      {"parameters of another plug-in",
       [&](Bytes& b) {
         const std::string text(b.begin(), b.end());
         const std::size_t at = text.find("VORNMono");
         ASSERT_NE(at, std::string::npos);
         b[at] = 'W';
       }},
      {"A/B XML damaged", [&](Bytes& b) { BreakEndTag(b, l.ab); }},
      {"current name length huge", [&](Bytes& b) { SetWord(b, f.curName, 0x7FFFFFF0u); }, -1},
      {"current name length negative", [&](Bytes& b) { SetWord(b, f.curName, 0xFFFFFFFFu); }, -1},
      {"current folder length huge", [&](Bytes& b) { SetWord(b, f.curFolder, 0x40000000u); }, -1},
      {"other name length negative", [&](Bytes& b) { SetWord(b, f.othName, 0x80000000u); }, -1},
      {"NaN frequency", [&](Bytes& b) { SetDouble(b, f.curFreqs + 8 * 3, nan); }},
      {"infinite level", [&](Bytes& b) { SetDouble(b, f.curLevels + 8 * 100, inf); }},
      {"NaN level on the other side", [&](Bytes& b) { SetDouble(b, f.othLevels, nan); }},
      {"unordered frequencies", [&](Bytes& b) { SetDouble(b, f.curFreqs + 8 * 60, 1.0); }},
      {"negative level", [&](Bytes& b) { SetDouble(b, f.curLevels, -0.5); }},
      {"other side frequency 0", [&](Bytes& b) { SetDouble(b, f.othCount + 4, 0.0); }},
  };
  // Lengths that run past the end of the chunk in each of the four sections.
  for (std::size_t tag : {l.params, l.ab, l.current, l.other}) {
    for (uint32_t bad :
         {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, static_cast<uint32_t>(full.size() - tag - 7)}) {
      cases.push_back({"length " + std::to_string(bad) + " at " + std::to_string(tag),
                       [tag, bad](Bytes& b) { SetWord(b, tag + 4, bad); }, -1});
    }
  }
  // Every cut inside a length word or a payload; inside the two XML texts every 61st byte and the
  // bytes around their ends. A cut inside a tag word is no failure: reading stops before the tag.
  auto insideXml = [&](std::size_t cut) {
    return (cut > l.params + 20 && cut + 4 < l.ab) || (cut > l.ab + 20 && cut + 4 < l.current);
  };
  auto insideTag = [&](std::size_t cut) {
    for (std::size_t tag : {l.params, l.ab, l.current, l.other})
      if (cut >= tag && cut < tag + 4) return true;
    return false;
  };
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    if (insideTag(cut) || (insideXml(cut) && cut % 61 != 0)) continue;
    // Shorter than the magic: plain parameter data that does not read.
    cases.push_back({"cut at " + std::to_string(cut), [cut](Bytes& b) { b.resize(cut); }, cut < 4 ? 0 : -1});
  }

  auto target = Make();
  Randomise(*target, 99);
  const Bytes before = SaveState(*target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = full;
    c.spoil(bytes);
    IChunkBuffer chunk = ChunkOf(bytes);
    EXPECT_EQ(target->UnserializeState(&chunk, 0), c.result);
    chunk = ChunkOf(bytes);
    EXPECT_EQ(target->UnserializeStatePartial(&chunk, 0, true), c.result);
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

  // Chunks as other versions may write them, each read into a fresh instance up to where it stops;
  // each has the parameters of "full".
  const std::string flat = kEmptyThresholdName;
  struct Later {
    const char* seed;
    std::function<std::size_t(const Bytes&)> end;  // the A/B tag follows the parameters at 16 + N1
    std::string current, folder, other;            // names and the audio folder after the read
    bool currentArrays;
  } later[] = {
      {"foreign_tag_after_params", [](const Bytes& b) { return 16 + WordAt(b, 12); }, flat, "", flat, false},
      {"ab_length_zero", [](const Bytes& b) { return 24 + WordAt(b, 12); }, flat, "", flat, false},
      {"count_100", [](const Bytes& b) { return FieldsOf(b).curCount + 4; }, "Seed curve", "/music/", flat, false},
      {"current_version_2_alone", [](const Bytes& b) { return b.size(); }, flat, "", "Other", false},
      {"other_count_100", [](const Bytes& b) { return FieldsOf(b).othCount + 4; }, "Seed curve", "/music/", "Short",
       true},
      {"trailing_section", [](const Bytes& b) { return b.size() - 12; }, "Seed curve", "/music/", "Other", true},
  };
  for (const Later& s : later) {
    SCOPED_TRACE(s.seed);
    const Bytes bytes = read(s.seed);
    ASSERT_FALSE(bytes.empty());
    auto fresh = Make();
    const std::string folderBefore = fresh->audioFolder;
    const double level = fresh->mCurrentThreshold.levels[3];
    c = ChunkOf(bytes);
    EXPECT_EQ(fresh->UnserializeState(&c, 0), static_cast<int>(s.end(bytes)));
    EXPECT_EQ(fresh->GetParam(kdeq_threshold)->Value(), -12.5);
    EXPECT_EQ(fresh->mCurrentThresholdName, s.current);
    EXPECT_EQ(fresh->audioFolder, s.folder.empty() ? folderBefore : s.folder);
    EXPECT_EQ(fresh->mOtherThresholdName, s.other);
    // The seeds' fourth level, -18 dB times 1 + sin(3/7) / 2; the flat default holds -18 dB.
    EXPECT_EQ(fresh->mCurrentThreshold.levels[3], s.currentArrays ? 0.15205123961328265 : level);
  }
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
