// PNG reading: images of every colour type and bit depth written here with libpng's writer are read
// back and compared with the pixels they were written from; broken, truncated, oversized and
// missing files give null.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "RasterTestUtil.h"
#include "support/TempDir.h"

namespace {

using rastertest::ChannelDistance;

struct PngFormat {
  const char* name;
  int colorType;
  int bitDepth;
  bool interlaced;
  bool transparency;  // a tRNS chunk: palette alphas, or one transparent grey / RGB value
};

constexpr int kW = 7, kH = 5;  // odd sizes: rows are padded in the bitmap, not in the file

// A test pattern per pixel: 16-bit channel values, from which every format takes what it can hold.
struct Sample {
  unsigned r, g, b, a;  // 0..65535
};
// Multiplying by 257 repeats a byte in both halves while the sum stays below 256; for example x 2,
// y 1 gives 165 * 257 = 0xA5A5. Larger sums wrap under the mask. Green, blue and alpha are derived
// so that the channels differ from one another.
Sample Pattern(int x, int y) {
  const unsigned v = static_cast<unsigned>((x * 37 + y * 91) * 257) & 0xFFFF;
  return {v, (v * 7 + 13000) & 0xFFFF, (65535 - v), static_cast<unsigned>((x * 50 + y * 10) * 257) & 0xFFFF};
}

// Writes the image of this format; `expected` receives the pixel words a correct reader must produce.
std::vector<unsigned char> WritePng(const PngFormat& format, std::vector<RasterPixel>* expected) {
  // Receives the encoded file through the write callback below, in the order libpng emits it.
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point. The caller then gets an empty vector, and
  // loading it fails the test's ASSERT_TRUE.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng write failed";
    return {};
  }
  // The lambda captures nothing, so it converts to the plain function pointer libpng's C API
  // needs. There is no flush callback because the bytes only go to memory.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, kW, kH, format.bitDepth, format.colorType,
               format.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int depth = format.bitDepth;
  // The largest sample value at this depth; for example 3 at depth 2.
  const unsigned maxv = (1u << depth) - 1;
  // Rounds a sample to the 0..255 range a correct reader produces. Depth 2, sample 2 gives (510 +
  // 1) / 3 = 170; at depth 8 it returns the value unchanged. It is not used at depth 16.
  auto scale8 = [&](unsigned v) { return static_cast<int>((v * 255 + maxv / 2) / maxv); };  // exact for 1-8 bits
  // For 16-bit formats the expected 8-bit value is the high byte; the test allows one step of
  // difference for rounding.
  auto hi = [](unsigned v16) { return static_cast<int>(v16 >> 8); };
  png_color palette[16];
  png_byte paletteAlpha[16];
  if (format.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i) {
      // Entry i is (16i, 255 - 9i, 5i); entry 3 is (48, 228, 15). Alpha 17i runs from 0 for entry
      // 0 to 255 for entry 15.
      palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * 5)};
      paletteAlpha[i] = static_cast<png_byte>(i * 17);
    }
    // Entries written: 2 at depth 1, 4 at depth 2, and 16 at depths 4 and 8. Pixel indices are
    // kept below this count further down.
    png_set_PLTE(png, info, palette, 1 << std::min(depth, 4));
    if (format.transparency) png_set_tRNS(png, info, paletteAlpha, 1 << std::min(depth, 4), nullptr);
  }
  png_color_16 key{};
  if (format.transparency && format.colorType == PNG_COLOR_TYPE_GRAY) {
    // The key is pixel (2, 1)'s grey at file depth, 0xA5A5 >> 8 = 165 for grey8. Any other pixel
    // with that same value also becomes transparent.
    key.gray = static_cast<png_uint_16>(Pattern(2, 1).r >> (16 - depth));
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // The header, PLTE and tRNS chunks must be written before the rows; the byte-swap transform is
  // set after that and applies to the rows.
  png_write_info(png, info);
  if (depth == 16) png_set_swap(png);  // we lay out 16-bit samples little-endian below

  // Palette and grey images have one sample per pixel.
  const int channels = format.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : format.colorType == PNG_COLOR_TYPE_RGB    ? 3
                       : format.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Bytes per unpadded row; for example 7 one-bit pixels give 1 byte, 7 two-bit palette pixels
  // give 2 bytes, and rgba16 gives 56 bytes.
  const size_t rowBytes = (static_cast<size_t>(kW) * channels * depth + 7) / 8;
  // Rows start zeroed because samples under 8 bits are ORed into place.
  std::vector<std::vector<png_byte>> rows(kH, std::vector<png_byte>(rowBytes, 0));
  expected->assign(kW * kH, 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Sample s = Pattern(x, y);
      // Each channel is cut to its top `depth` bits; at depth 16 the shift is 0 and the sample is
      // kept whole.
      const unsigned q[4] = {s.r >> (16 - depth), s.g >> (16 - depth), s.b >> (16 - depth), s.a >> (16 - depth)};
      unsigned values[4] = {0, 0, 0, 0};
      RasterPixel want = 0;
      switch (format.colorType) {
        case PNG_COLOR_TYPE_GRAY: {
          values[0] = q[0];
          const int g = depth == 16 ? hi(s.r) : scale8(q[0]);
          // A keyed pixel's expected alpha is 0; the test then checks only the alpha of such a
          // pixel.
          const bool transparent = format.transparency && q[0] == key.gray;
          want = RasterMakePixel(transparent ? 0 : 255, g, g, g);
          break;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
          values[0] = q[0];
          values[1] = q[3];
          // PNG allows grey-alpha only at 8 and 16 bits, so at depth 8 q already holds the 8-bit
          // value.
          const int g = depth == 16 ? hi(s.r) : q[0];
          want = RasterMakePixel(depth == 16 ? hi(s.a) : q[3], g, g, g);
          break;
        }
        case PNG_COLOR_TYPE_PALETTE: {
          // At depths 1 to 4 q[0] is already below 16; the mask keeps 8-bit indices inside the
          // 16-entry palette.
          const unsigned index = q[0] & 15;
          values[0] = index;
          // Without tRNS every palette entry is opaque.
          want = RasterMakePixel(format.transparency ? paletteAlpha[index] : 255, palette[index].red,
                                 palette[index].green, palette[index].blue);
          break;
        }
        case PNG_COLOR_TYPE_RGB:
          values[0] = q[0], values[1] = q[1], values[2] = q[2];
          want = depth == 16 ? RasterMakePixel(255, hi(s.r), hi(s.g), hi(s.b)) : RasterMakePixel(255, q[0], q[1], q[2]);
          break;
        // Reached by RGBA only, the remaining colour type used.
        default:
          for (int c = 0; c < 4; ++c) values[c] = q[c];
          want = depth == 16 ? RasterMakePixel(hi(s.a), hi(s.r), hi(s.g), hi(s.b))
                             : RasterMakePixel(q[3], q[0], q[1], q[2]);
          break;
      }
      (*expected)[y * kW + x] = want;
      for (int c = 0; c < channels; ++c) {
        // Bit offset of channel c of pixel x within the row. For palette2, x = 5 gives bit 10,
        // which is byte 1 with an inner offset of 2.
        const size_t bit = (static_cast<size_t>(x) * channels + c) * depth;
        if (depth == 16) {
          // Low byte first, the little-endian layout png_set_swap expects.
          rows[y][bit / 8] = values[c] & 255;
          rows[y][bit / 8 + 1] = values[c] >> 8;
        } else if (depth == 8) {
          rows[y][bit / 8] = static_cast<png_byte>(values[c]);
        } else {
          // Samples narrower than a byte are packed from the most significant bit, as PNG
          // requires. In the palette2 example the sample is shifted left by 8 - 2 - 2 = 4.
          rows[y][bit / 8] |= static_cast<png_byte>(values[c] << (8 - depth - bit % 8));
        }
      }
    }
  }
  // png_write_image takes one pointer per row and performs the Adam7 passes itself when
  // interlacing is set.
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The PNG files the tests write, in a folder of the program's that goes when it ends.
const std::string& PngFolder() {
  static const vorn::test::TempDir folder("vorn_raster_png");
  return folder.Path();
}

std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  // Files with the same name overwrite one another; for example every format rewrites the "decode"
  // file before reading it.
  const std::string path = PngFolder() + "raster_png_" + name + ".png";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

TEST(RasterPng, DecodesEveryColourTypeAndDepth) {
  const PngFormat formats[] = {
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
      {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
      {"grey4", PNG_COLOR_TYPE_GRAY, 4, false, false},
      {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey8 key", PNG_COLOR_TYPE_GRAY, 8, false, true},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
      {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
      {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
      {"palette4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
      {"palette8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"rgba8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
      {"palette2 interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
  };
  for (const PngFormat& format : formats) {
    std::vector<RasterPixel> expected;
    const std::vector<unsigned char> bytes = WritePng(format, &expected);
    // Every image is decoded both from memory and from a file, and the two paths must agree with
    // the same expected pixels.
    for (bool fromFile : {false, true}) {
      // A null second argument asks for a new bitmap; passing an existing one is refused at the
      // end of the next test.
      std::unique_ptr<LICE_MemBitmap> b = fromFile
                                              ? RasterLoadPNG(WriteFile("decode", bytes).c_str(), nullptr)
                                              : RasterLoadPNGFromMemory(bytes.data(), bytes.size());
      ASSERT_TRUE(b) << format.name;
      ASSERT_EQ(b->Width(), kW);
      ASSERT_EQ(b->Height(), kH);
      // A width of 7 is expected to give rows of 8 pixels.
      EXPECT_EQ(b->RowSpan(), 8);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const RasterPixel got = b->Row(y)[x], want = expected[y * kW + x];
          // Fully transparent pixels carry no colour; only their alpha is compared.
          if (RasterPixelA(want) == 0) {
            EXPECT_EQ(RasterPixelA(got), 0) << format.name << " at " << x << "," << y;
            continue;
          }
          // 16-bit samples are reduced to 8 bits by rounding, and libpng may round differently
          // from taking the high byte.
          EXPECT_LE(ChannelDistance(got, want), format.bitDepth == 16 ? 1 : 0)
              << format.name << " at " << x << "," << y << ": got " << std::hex << got << " want " << want;
        }
      }
    }
  }
}

// Appends a chunk with a correct CRC.
void PutChunk(std::vector<unsigned char>* out, const char* type, const std::vector<unsigned char>& data) {
  // PNG stores chunk lengths and CRCs as big-endian 32-bit values.
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<unsigned char>(v >> s));
  };
  put32(static_cast<uint32_t>(data.size()));
  // The CRC covers the chunk type and data but not the length, so the start is marked after the
  // length is written.
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// A well-formed header declaring width x height RGBA pixels, followed by a little image data.
std::vector<unsigned char> HeaderOnly(uint32_t width, uint32_t height) {
  // The fixed eight-byte PNG signature.
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<unsigned char>(v >> s));
  // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods of 0.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PutChunk(&out, "IHDR", ihdr);
  unsigned char raw[64] = {};
  unsigned char packed[128];
  // On input this is the buffer's capacity; compress replaces it with the compressed length.
  uLongf packedSize = sizeof packed;
  compress(packed, &packedSize, raw, sizeof raw);
  PutChunk(&out, "IDAT", std::vector<unsigned char>(packed, packed + packedSize));
  PutChunk(&out, "IEND", {});
  return out;
}

TEST(RasterPng, RefusesBrokenTruncatedOversizedAndMissingFiles) {
  std::vector<RasterPixel> expected;
  const std::vector<unsigned char> good = WritePng({"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, &expected);
  ASSERT_TRUE(RasterLoadPNGFromMemory(good.data(), good.size()));

  std::vector<unsigned char> badCrc = good;
  // The altered byte no longer matches its chunk's CRC.
  badCrc[good.size() / 2] ^= 0x55;  // inside the image data
  std::vector<unsigned char> badSignature = good;
  badSignature[1] = 'Q';
  const std::string text = "this is not a picture at all, just some text";

  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"signature only", std::vector<unsigned char>(good.begin(), good.begin() + 8)},
      {"truncated in the header", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
      {"truncated in the data", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
      {"crc error", badCrc},
      {"bad signature", badSignature},
      {"text", std::vector<unsigned char>(text.begin(), text.end())},
      {"100000 x 100000", HeaderOnly(100000, 100000)},
      {"wider than the cap", HeaderOnly(kRasterMaxSide + 1, 1)},
      {"taller than the cap", HeaderOnly(1, kRasterMaxSide + 1)},
      {"beyond 2^31", HeaderOnly(0x80000001u, 0x80000001u)},
      {"zero width", HeaderOnly(0, 5)},
      {"at the cap but no data", HeaderOnly(kRasterMaxSide, kRasterMaxSide)},
  };
  // Each case is refused both from memory and from a file written with its bytes.
  for (const Case& c : cases) {
    EXPECT_FALSE(RasterLoadPNGFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_FALSE(RasterLoadPNG(WriteFile("refuse", c.bytes).c_str())) << c.name;
  }
  EXPECT_FALSE(RasterLoadPNG((testing::TempDir() + "/no/such/file.png").c_str()));
  EXPECT_FALSE(RasterLoadPNG(testing::TempDir().c_str()));  // a folder
  EXPECT_FALSE(RasterLoadPNG(nullptr));
  // A null buffer is refused even though it comes with a nonzero size.
  EXPECT_FALSE(RasterLoadPNGFromMemory(nullptr, 100));
  // Decoding into a caller's bitmap is not offered.
  LICE_MemBitmap reuse(2, 2);
  // A file that loads without a bitmap still gives null when a bitmap is passed.
  EXPECT_FALSE(RasterLoadPNG(WriteFile("reuse", good).c_str(), &reuse));
}

}  // namespace
