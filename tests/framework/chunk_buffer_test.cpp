#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/IChunkBuffer.h"
#include "framework/IPresetSlot.h"

namespace {

struct NumberCase {
  char kind;
  std::int32_t i;
  double d;
  std::vector<unsigned char> bytes;
};
const NumberCase kNumbers[] = {
#define CHUNK_NUMBERS
#include "data/chunk_fixtures.inc"
#undef CHUNK_NUMBERS
};

struct TextCase {
  const char* name;
  std::vector<unsigned char> bytes;
  int end;
  const char* text;
};
const TextCase kTexts[] = {
#define CHUNK_TEXTS
#include "data/chunk_fixtures.inc"
#undef CHUNK_TEXTS
};

IChunkBuffer FromBytes(const std::vector<unsigned char>& bytes) {
  IChunkBuffer chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return chunk;
}

std::vector<unsigned char> BytesOf(const IChunkBuffer& chunk, int from = 0) {
  return std::vector<unsigned char>(chunk.GetBytes() + from, chunk.GetBytes() + chunk.Size());
}

// Byte images made by Python's struct.pack ('<i', '<d'): written bytes match, and reading them
// back gives the value, behind an odd offset so nothing relies on alignment.
TEST(IChunkBuffer, NumbersAreLittleEndianAndUnaligned) {
  for (const NumberCase& c : kNumbers) {
    IChunkBuffer chunk;
    chunk.PutBytes("x", 1);
    const int width = c.kind == 'i' ? 4 : 8;
    EXPECT_EQ(c.kind == 'i' ? chunk.Put(c.i) : chunk.Put(c.d), 1 + width);
    EXPECT_EQ(BytesOf(chunk, 1), c.bytes) << c.kind << " " << c.i << " " << c.d;

    if (c.kind == 'i') {
      std::int32_t v = 0;
      EXPECT_EQ(chunk.Get(&v, 1), 5);
      EXPECT_EQ(v, c.i);
    } else {
      double v = 42.0;
      EXPECT_EQ(chunk.Get(&v, 1), 9);
      EXPECT_EQ(std::memcmp(&v, &c.d, sizeof v), 0) << c.d;  // bit-exact, sign of zero included
    }
  }
}

// The boundary table of every reader: a value must lie wholly inside the buffer, and a failed read
// leaves the output alone. A negative position must fail too, not read before the buffer.
TEST(IChunkBuffer, GetRefusesPositionsOutsideTheBuffer) {
  IChunkBuffer chunk;
  for (int i = 0; i < 4; ++i) chunk.Put(1.25 * (i + 1));
  const int size = chunk.Size();  // 32
  struct Case {
    int pos, doubleEnd, intEnd;
  };
  const Case cases[] = {{0, 8, 4},
                        {size - 8, size, size - 4},
                        {size - 7, -1, size - 3},
                        {size - 4, -1, size},
                        {size - 3, -1, -1},
                        {size, -1, -1},
                        {-1, -1, -1},
                        {-8, -1, -1},
                        {INT_MIN, -1, -1},
                        {INT_MAX, -1, -1},
                        {INT_MAX - 3, -1, -1}};
  for (const Case& c : cases) {
    double d = -9.0;
    std::int32_t i = -9;
    EXPECT_EQ(chunk.Get(&d, c.pos), c.doubleEnd) << c.pos;
    EXPECT_EQ(chunk.Get(&i, c.pos), c.intEnd) << c.pos;
    if (c.doubleEnd < 0) {
      EXPECT_EQ(d, -9.0) << c.pos;
    }
    if (c.intEnd < 0) {
      EXPECT_EQ(i, -9) << c.pos;
    }
  }
  IChunkBuffer empty;
  double d = 0;
  EXPECT_EQ(empty.Get(&d, 0), -1);
}

TEST(IChunkBuffer, GetTextTable) {
  for (const TextCase& c : kTexts) {
    IChunkBuffer chunk = FromBytes(c.bytes);
    std::string out = "unchanged";
    EXPECT_EQ(chunk.GetText(&out, 0), c.end) << c.name;
    EXPECT_EQ(out, c.end < 0 ? std::string("unchanged") : std::string(c.text)) << c.name;
    if (c.end > chunk.Size()) {
      // A text cut short: the reader into a name leaves it empty, and every read after it fails.
      std::int32_t next = 0;
      EXPECT_EQ(chunk.Get(&next, c.end), -1) << c.name;
      EXPECT_EQ(chunk.GetText(&out, c.end), -1) << c.name;
    }
  }
  // A length word near INT_MAX at a later position must not wrap into a small "valid" end.
  IChunkBuffer chunk;
  chunk.PutText("abc", 3);
  chunk.Put(std::int32_t{INT_MAX - 2});
  chunk.PutBytes("zz", 2);
  std::string out;
  EXPECT_EQ(chunk.GetText(&out, 7), -1);
  EXPECT_EQ(chunk.GetText(&out, -1), -1);
  EXPECT_EQ(chunk.GetText(&out, 0), 7);
  EXPECT_EQ(out, "abc");
}

TEST(IChunkBuffer, PutTextWritesLengthAndBytesWithoutTerminator) {
  IChunkBuffer chunk;
  EXPECT_EQ(chunk.PutText("Hello, world", 5), 9);
  const std::vector<unsigned char> expected = {5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(BytesOf(chunk), expected);
  // Nothing or a negative length becomes the empty text, which reads back.
  EXPECT_EQ(chunk.PutText(nullptr, 4), 13);
  EXPECT_EQ(chunk.PutText("abc", -2), 17);
  std::string out = "x";
  EXPECT_EQ(chunk.GetText(&out, 9), 13);
  EXPECT_EQ(out, "");
  EXPECT_EQ(chunk.GetText(&out, 13), 17);
}

TEST(IChunkBuffer, ResizeClearAndCopy) {
  IChunkBuffer chunk;
  EXPECT_EQ(chunk.GetBytes(), nullptr);
  EXPECT_EQ(chunk.Size(), 0);
  chunk.PutBytes("abcdef", 6);
  unsigned char* p = chunk.Resize(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), "abc");
  EXPECT_NE(chunk.Resize(5000), nullptr);
  EXPECT_EQ(chunk.Size(), 5000);
  EXPECT_EQ(std::memcmp(chunk.GetBytes(), "abc", 3), 0);
  EXPECT_EQ(chunk.Resize(-4), nullptr);
  EXPECT_EQ(chunk.Size(), 0);

  chunk.Put(std::int32_t{7});
  IChunkBuffer copy = chunk;
  copy.Put(std::int32_t{8});
  EXPECT_EQ(chunk.Size(), 4);  // the copy owns its own bytes
  EXPECT_EQ(copy.Size(), 8);
  chunk.Clear();
  EXPECT_EQ(chunk.Size(), 0);
  EXPECT_EQ(chunk.GetBytes(), nullptr);
  EXPECT_EQ(chunk.PutBytes(nullptr, 3), 0);
  EXPECT_EQ(chunk.PutBytes("a", -1), 0);
}

TEST(IPresetSlot, NameIsBoundedToItsField) {
  IPresetSlot slot;
  EXPECT_FALSE(slot.initialised);
  EXPECT_FALSE(slot.addedAtRunTime);
  EXPECT_STREQ(slot.name, "");
  const std::string longName(10000, 'p');
  slot.SetName(longName.c_str());
  EXPECT_EQ(std::strlen(slot.name), 255u);
  slot.SetName(nullptr);
  EXPECT_STREQ(slot.name, "");
}

}  // namespace
