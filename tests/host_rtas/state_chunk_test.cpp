// State chunks: the 56-byte host header around the plug-in's state, foreign ids, and hostile or
// ill-sized chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BindingTestSupport.h"

namespace {

int32_t SizeField(const std::vector<unsigned char>& c) {
  return static_cast<int32_t>(c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24));
}
void SetSizeField(std::vector<unsigned char>& c, int32_t v) {
  for (int i = 0; i < 4; ++i)
    c[static_cast<size_t>(i)] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(StateChunks, RoundTripIntoAFreshInstance) {
  // Plain doubles and XML text: the values a load pushes to the host come back unchanged (not
  // re-read from the host's grid), so the second save is byte-identical in both state modes.
  for (bool xmlState : {false, true}) {
    FixturePlug::Settings xml;
    xml.xmlState = xmlState;
    FixtureHost source(xml);
    source.plug->GetParam(FixturePlug::kGain)->SetValue(-6.5);
    source.plug->GetParam(FixturePlug::kMode)->SetValue(2.0);
    source.plug->GetParam(FixturePlug::kSwitch)->SetValue(1.0);
    std::vector<unsigned char> chunk;
    ASSERT_TRUE(source.instance->SaveChunk(&chunk, nullptr, 0xA5));
    EXPECT_EQ(SizeField(chunk), static_cast<int32_t>(chunk.size()));
    // The host's header fields are left as the host wrote them.
    for (int i = 4; i < 56; ++i) {
      if (i >= 20 && i < 24) continue;  // the id
      ASSERT_EQ(chunk[static_cast<size_t>(i)], 0xA5) << i;
    }

    FixtureHost target(xml);
    const int counter = target.process->GetChangeCounter();
    EXPECT_EQ(target.instance->LoadChunk(chunk), 0);
    EXPECT_EQ(target.process->GetChangeCounter(), counter + 1);
    for (int i = 0; i < FixturePlug::kNumParams; ++i) {
      EXPECT_EQ(target.plug->GetParam(i)->Value(), source.plug->GetParam(i)->Value()) << i;
      int32_t hostValue = 0, expected = 0;
      ASSERT_TRUE(target.process->HostValueOfParam(i, &expected));
      target.process->ReadControlValue(i + 2, &hostValue);
      EXPECT_EQ(hostValue, expected) << i;
    }
    std::vector<unsigned char> again;
    ASSERT_TRUE(target.instance->SaveChunk(&again, nullptr, 0xA5));
    EXPECT_EQ(again, chunk) << "xml " << xmlState;
  }
}

TEST(StateChunks, ForeignIdsAndOtherIndicesAreRefusedWithoutChange) {
  FixtureHost host;
  std::vector<unsigned char> chunk;
  ASSERT_TRUE(host.instance->SaveChunk(&chunk));
  const std::vector<unsigned char> original = chunk;
  const OSType foreign = FourCC("XXXX");
  const int counter = host.process->GetChangeCounter();
  host.plug->GetParam(FixturePlug::kGain)->SetValue(3.0);
  int size = -1;
  PlugInChunk c{chunk.data(), static_cast<int>(chunk.size())};
  EXPECT_EQ(host.process->MeasureStateChunk(foreign, &size), kChunkIdMismatch);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(host.process->SaveStateChunk(foreign, &c), kChunkIdMismatch);
  EXPECT_EQ(host.process->LoadStateChunk(foreign, &c), kChunkIdMismatch);
  c.WriteID(foreign);
  bool equal = true;
  EXPECT_EQ(host.process->CompareStateChunk(&c, &equal), kChunkIdMismatch);
  c.WriteID(FourCC("QN35"));
  EXPECT_EQ(chunk, original);
  EXPECT_EQ(host.plug->GetParam(FixturePlug::kGain)->Value(), 3.0);
  EXPECT_EQ(host.process->GetChangeCounter(), counter);

  OSType id = 0;
  EXPECT_EQ(host.process->StateChunkIdAt(0, &id), kChunkIdMismatch);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(host.process->StateChunkIdAt(2, &id), kChunkIdMismatch);
  EXPECT_EQ(host.process->StateChunkIdAt(1, &id), 0);
  EXPECT_EQ(id, FourCC("QN35"));
  int count = 0;
  EXPECT_EQ(host.process->CountStateChunks(&count), 0);
  EXPECT_EQ(count, 1);
}

TEST(StateChunks, HostileSizeFieldsChangeNothing) {
  FixtureHost host;
  host.plug->GetParam(FixturePlug::kGain)->SetValue(-20.0);
  std::vector<unsigned char> chunk;
  ASSERT_TRUE(host.instance->SaveChunk(&chunk));
  host.plug->GetParam(FixturePlug::kGain)->SetValue(5.0);
  const int counter = host.process->GetChangeCounter();
  const int32_t real = static_cast<int32_t>(chunk.size());
  for (int32_t size : {-100, 0, 55, real + 1, real + 100000, INT32_MAX, INT32_MIN}) {
    std::vector<unsigned char> hostile = chunk;
    SetSizeField(hostile, size);
    EXPECT_EQ(host.instance->LoadChunk(hostile), kChunkIdMismatch) << size;
    EXPECT_EQ(host.plug->GetParam(FixturePlug::kGain)->Value(), 5.0) << size;
    bool equal = true;
    PlugInChunk c{hostile.data(), static_cast<int>(hostile.size())};
    host.process->CompareStateChunk(&c, &equal);  // must not read past the chunk either
  }
  // A chunk shorter than the header.
  std::vector<unsigned char> tiny(10, 0);
  PlugInChunk t{tiny.data(), 10};
  EXPECT_EQ(host.process->LoadStateChunk(FourCC("QN35"), &t), kChunkIdMismatch);
  EXPECT_EQ(host.process->GetChangeCounter(), counter);
}

TEST(StateChunks, WriterEdgeCases) {
  {
    FixturePlug::Settings empty;
    empty.stateMode = FixturePlug::StateMode::kEmpty;
    FixtureHost host(empty);
    std::vector<unsigned char> chunk;
    ASSERT_TRUE(host.instance->SaveChunk(&chunk, nullptr, 0x5A));
    ASSERT_EQ(chunk.size(), 56u);
    EXPECT_EQ(SizeField(chunk), 56);
    EXPECT_EQ(host.instance->LoadChunk(chunk), 0);
  }
  {
    // The state grows between measure and save: the save refuses rather than overflow or cut.
    FixturePlug::Settings growing;
    growing.stateMode = FixturePlug::StateMode::kGrowing;
    FixtureHost host(growing);
    int size = 0;
    ASSERT_EQ(host.process->MeasureStateChunk(FourCC("QN35"), &size), 0);
    std::vector<unsigned char> chunk(static_cast<size_t>(size), 0xEE);
    PlugInChunk c{chunk.data(), size};
    EXPECT_EQ(host.process->SaveStateChunk(FourCC("QN35"), &c), kChunkIdMismatch);
    for (unsigned char b : chunk) ASSERT_EQ(b, 0xEE);
  }
  {
    FixturePlug::Settings failing;
    failing.stateMode = FixturePlug::StateMode::kFailing;
    FixtureHost host(failing);
    int32_t code = 0;
    std::vector<unsigned char> chunk;
    EXPECT_FALSE(host.instance->SaveChunk(&chunk, &code));
    EXPECT_EQ(code, kChunkIdMismatch);
    // A state the plug-in cannot read is an error for the host, yet the controls are resynced
    // and the host learns that the state may have changed.
    std::vector<unsigned char> junk(56 + 8, 0x11);
    SetSizeField(junk, 64);
    PlugInChunk view{junk.data(), 64};
    view.WriteID(FourCC("QN35"));
    const int counter = host.process->GetChangeCounter();
    host.process->TakeControlEvents();
    EXPECT_EQ(host.instance->LoadChunk(junk), kChunkIdMismatch);
    EXPECT_EQ(host.process->GetChangeCounter(), counter + 1);
    EXPECT_EQ(host.process->TakeControlEvents().size(), static_cast<size_t>(FixturePlug::kNumParams));
  }
}

// A process that measures its chunk at a size the host is handed as it is: a chunk too small for the
// host's own header is a failed save, and the plug-in is never asked to write into it.
class MeasuredChunkProcess : public CEffectProcessRTAS {
 public:
  static inline int measured = 0;
  static inline int saves = 0;
  int32_t CountStateChunks(int* count) override {
    *count = 1;
    return kLibraryNoErr;
  }
  int32_t StateChunkIdAt(int, OSType* id) override {
    *id = FourCC("QN35");
    return kLibraryNoErr;
  }
  int32_t MeasureStateChunk(OSType, int* size) override {
    *size = measured;
    return kLibraryNoErr;
  }
  int32_t SaveStateChunk(OSType, PlugInChunk* chunk) override {
    ++saves;
    chunk->WriteSize(measured);
    return kLibraryNoErr;
  }
};

TEST(StateChunks, AChunkMeasuredSmallerThanTheHeaderIsAFailedSave) {
  CEffectTypeRTAS type(FourCC("EFN1"), FourCC("QN35"), 1);
  type.SetProcessFactory([]() -> CEffectProcess* { return new MeasuredChunkProcess; });
  HostInstance host(&type, HostInstance::Setup());
  for (int size : {-8, 0, 20, 55, 56}) {
    SCOPED_TRACE(testing::Message() << "measured " << size);
    MeasuredChunkProcess::measured = size;
    MeasuredChunkProcess::saves = 0;
    std::vector<unsigned char> chunk = {7, 7, 7};
    int32_t code = 0;
    const bool saved = host.SaveChunk(&chunk, &code);
    if (size < 56) {
      EXPECT_FALSE(saved);
      EXPECT_EQ(code, HostInstance::kNoChunk);
      EXPECT_EQ(chunk, (std::vector<unsigned char>{7, 7, 7}));
      EXPECT_EQ(MeasuredChunkProcess::saves, 0);
    } else {
      EXPECT_TRUE(saved);
      EXPECT_EQ(code, 0);
      EXPECT_EQ(chunk.size(), 56u);
      EXPECT_EQ(MeasuredChunkProcess::saves, 1);
    }
  }
}

TEST(StateChunks, CompareFollowsTheStateMode) {
  FixtureHost plain;
  std::vector<unsigned char> chunk;
  ASSERT_TRUE(plain.instance->SaveChunk(&chunk));
  PlugInChunk c{chunk.data(), static_cast<int>(chunk.size())};
  bool equal = false;
  EXPECT_EQ(plain.process->CompareStateChunk(&c, &equal), 0);
  EXPECT_TRUE(equal);

  FixturePlug::Settings xml;
  xml.xmlState = true;
  FixtureHost host(xml);
  ASSERT_TRUE(host.instance->SaveChunk(&chunk));
  PlugInChunk x{chunk.data(), static_cast<int>(chunk.size())};
  equal = true;
  EXPECT_EQ(host.process->CompareStateChunk(&x, &equal), 0);
  EXPECT_FALSE(equal);  // an XML state never matches
}

}  // namespace
