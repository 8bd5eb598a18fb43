/*
 * Turns a font request into a sized FreeType face and draws UTF-8 text with it. CreateNativeFont
 * tries up to three family names; for each, MatchFace asks fontconfig for a file under a
 * process-wide lock, and OpenFace loads and sizes it into an Impl owned by a RasterNativeFont.
 * LICE_CachedFont adopts that font and, under its own lock, renders glyphs into 8-bit coverage,
 * caches them per code point and blends them into a bitmap through SolidPaint. The ink colour sits
 * in an atomic, so it can be set without taking the lock.
 */
#include "platform/raster/RasterFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/raster/internal/RasterBlend.h"

// Owns one library handle and one face. The destructor frees the face before the library it was
// created from.
struct RasterNativeFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool monochrome = false;
  bool emboldenGlyphs = false;  // bold asked for, the face has none
  bool slantGlyphs = false;     // italic asked for, the face has none
  int ascent = 0;               // rounded, pixels
  int lineHeight = 0;           // rounded ascent + descent, pixels

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

RasterNativeFont::RasterNativeFont(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
RasterNativeFont::~RasterNativeFont() = default;

namespace {

// CreateNativeFont clamps both positive (cell) and negative (em) heights to this magnitude.
constexpr int kMaxFontHeight = 1024;
constexpr const char* kFallbackFamily = "DejaVu Sans";

// The matched file and face index, plus the weight and slant fontconfig reports, which decide
// whether bold or italic must be synthesised.
struct FaceFile {
  std::string path;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// fontconfig's configuration is process-wide; lookups are few (one per distinct font), so one lock
// keeps them safe whatever the library version promises.
std::mutex& FontconfigLock() {
  static std::mutex lock;
  return lock;
}

// fontconfig returns its closest match, which may belong to another family. out is written only
// when a file path is found.
bool MatchFace(const char* family, bool bold, bool italic, FaceFile* out) {
  std::lock_guard<std::mutex> guard(FontconfigLock());
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    out->path = reinterpret_cast<const char*>(file);
    // A match without weight or slant counts as regular roman, so a bold or italic request will
    // then be synthesised.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &out->weight) != FcResultMatch) out->weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(match, FC_SLANT, 0, &out->slant) != FcResultMatch) out->slant = FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return found;
}

// Sizes the face so that ascent + descent come to `cell` pixels (or the em to -cell pixels).
bool SizeFace(RasterNativeFont::Impl& f, int height) {
  FT_Face face = f.face;
  // Example: height 20 with units_per_EM 2048, ascender 1901 and descender -483 gives 2384 units,
  // so ppem = 20 * 2048 / 2384 ≈ 17.18; ascent ≈ 15.95 rounds to 16 and lineHeight ≈ 20.0 rounds
  // to 20.
  double ppem = height < 0 ? -height : height;
  if (FT_IS_SCALABLE(face)) {
    const double units = static_cast<double>(face->ascender) - face->descender;
    // A negative height, or a face with no usable vertical extent, uses the magnitude directly as
    // the em size.
    if (height > 0 && units > 0) ppem = height * face->units_per_EM / units;
    // At 72 dpi points equal pixels; the size is passed in 26.6 fixed point.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64.0)), 72, 72) != 0) return false;
    const double scale = ppem / face->units_per_EM;
    const double ascent = face->ascender * scale, descent = -face->descender * scale;
    f.ascent = static_cast<int>(std::lround(ascent));
    f.lineHeight = static_cast<int>(std::lround(ascent + descent));
    return true;
  }
  if (face->num_fixed_sizes <= 0) return false;
  int best = 0;  // bitmap-only faces: the strike nearest to the request
  // Nearest strike by pixel height; on a tie the earlier strike is kept.
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - ppem) < std::abs(face->available_sizes[best].height - ppem))
      best = i;
  }
  if (FT_Select_Size(face, best) != 0) return false;
  // Strike metrics are 26.6 values; the shift truncates them to whole pixels.
  f.ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  f.lineHeight = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  return true;
}

std::unique_ptr<RasterNativeFont::Impl> OpenFace(const FaceFile& file, int height, bool bold, bool italic,
                                                 bool monochrome) {
  auto f = std::make_unique<RasterNativeFont::Impl>();
  if (FT_Init_FreeType(&f->library) != 0) {
    // Handles are cleared after a failed call so the Impl destructor skips them; any early return
    // frees whatever was already opened.
    f->library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(f->library, file.path.c_str(), file.index, &f->face) != 0) {
    f->face = nullptr;
    return nullptr;
  }
  if (!SizeFace(*f, height)) return nullptr;
  f->monochrome = monochrome;
  // Synthesis is applied only when the matched face lacks the style; an oblique face counts as
  // already slanted.
  f->emboldenGlyphs = bold && file.weight < FC_WEIGHT_DEMIBOLD;
  f->slantGlyphs = italic && file.slant == FC_SLANT_ROMAN;
  return f;
}

}  // namespace

RasterNativeFont* CreateNativeFont(int height, int width, int escapement, int orientation, int weight, int italic,
                                   int underline, int strikeOut, int charSet, int outPrecision, int clipPrecision,
                                   int quality, int pitchAndFamily, const char* face) {
  if (height == 0) height = 12;
  if (height > kMaxFontHeight) height = kMaxFontHeight;
  if (height < -kMaxFontHeight) height = -kMaxFontHeight;
  const bool bold = weight >= 600;
  const bool slanted = italic != 0;
  const bool monochrome = quality == kRasterFontQualityMonochrome;
  // The request (or the fallback, when face is null or empty), then the fallback, then generic
  // sans-serif. The first that matches and opens wins.
  const char* families[] = {face && *face ? face : kFallbackFamily, kFallbackFamily, "sans-serif"};
  for (const char* family : families) {
    FaceFile file;
    if (!MatchFace(family, bold, slanted, &file)) continue;
    if (auto impl = OpenFace(file, height, bold, slanted, monochrome))
      return new RasterNativeFont(std::move(impl));
  }
  return nullptr;
}

namespace {

// One rendered glyph: coverage 0..255, its offset from the pen position and its advance.
struct Glyph {
  int left = 0, top = 0, width = 0, rows = 0;
  // Kept unrounded so the pen rounds only once per glyph position.
  FT_Pos advance = 0;  // 26.6 pixels
  std::vector<uint8_t> coverage;
};

// Next code point of UTF-8 text; malformed, overlong, surrogate or out-of-range sequences give
// U+FFFD and consume one byte.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t cp = 0, minimum = 0;
  if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; minimum = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; minimum = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; minimum = 0x10000; }
  else return 0xFFFD;
  if (end - p < extra) return 0xFFFD;
  for (int i = 0; i < extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  // p moves past the continuation bytes only after the whole sequence is accepted.
  p += extra;
  return cp;
}

}  // namespace

struct LICE_CachedFont::State {
  std::mutex lock;  // the native font, its FreeType handles and the glyph cache
  std::unique_ptr<RasterNativeFont> font;
  std::unordered_map<uint32_t, Glyph> glyphs;
  // Starts as opaque black.
  std::atomic<RasterPixel> ink{RasterMakePixel(255, 0, 0, 0)};

  // Readouts and names use a few dozen characters; text from files (preset and file names) could
  // bring any number of distinct ones, so the cache starts over rather than grow without bound.
  // Callers use a returned glyph before asking for the next one.
  static constexpr size_t kMaxCachedGlyphs = 1024;

  // The reference stays valid until the next call, which may clear the map.
  const Glyph& GlyphFor(uint32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return it->second;
    if (glyphs.size() >= kMaxCachedGlyphs) glyphs.clear();
    Glyph g;
    // A glyph that fails to load or render is cached as it is, so it is not retried.
    Render(cp, &g);
    return glyphs.emplace(cp, std::move(g)).first->second;
  }

  void Render(uint32_t cp, Glyph* g) {
    RasterNativeFont::Impl& f = font->impl();
    const FT_UInt index = FT_Get_Char_Index(f.face, cp);
    // Outlines are preferred over embedded bitmaps; a face with bitmaps only falls back to the
    // second load.
    if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 &&
        FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT) != 0)
      return;
    FT_GlyphSlot slot = f.face->glyph;
    // Synthesis runs before the advance is read, so emboldening widens the advance.
    if (f.emboldenGlyphs) FT_GlyphSlot_Embolden(slot);
    if (f.slantGlyphs) FT_GlyphSlot_Oblique(slot);
    g->advance = slot->advance.x;
    // When rendering fails the advance is kept but the glyph has no coverage, so it behaves like a
    // space.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& b = slot->bitmap;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->width = static_cast<int>(b.width);
    g->rows = static_cast<int>(b.rows);
    g->coverage.assign(static_cast<size_t>(g->width) * g->rows, 0);
    for (int y = 0; y < g->rows; ++y) {
      const unsigned char* src = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
      for (int x = 0; x < g->width; ++x) {
        uint8_t c = 0;
        // One bit per pixel, most significant bit first; for x = 10 that is byte 1, mask 0x20.
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) c = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else c = src[x];
        if (f.monochrome) c = c >= 128 ? 255 : 0;
        g->coverage[static_cast<size_t>(y) * g->width + x] = c;
      }
    }
  }
};

LICE_CachedFont::LICE_CachedFont() : mState(std::make_unique<State>()) {}
LICE_CachedFont::~LICE_CachedFont() = default;

void LICE_CachedFont::AdoptNativeFont(RasterNativeFont* font, int) {
  std::lock_guard<std::mutex> guard(mState->lock);
  // Cached glyphs belong to the old face, so they are dropped before it is freed.
  mState->glyphs.clear();
  mState->font.reset(font);
}

void LICE_CachedFont::SetInkColor(RasterPixel color) { mState->ink.store(color, std::memory_order_relaxed); }

int LICE_CachedFont::LineHeight() {
  std::lock_guard<std::mutex> guard(mState->lock);
  return mState->font ? mState->font->impl().lineHeight : 0;
}

int LICE_CachedFont::RenderText(LICE_IBitmap* bmp, const char* text, int len, RasterRect* rect, int flags) {
  std::lock_guard<std::mutex> guard(mState->lock);
  if (!mState->font || !text || !rect) return 0;
  const RasterNativeFont::Impl& f = mState->font->impl();
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = begin;
  // A negative len measures up to the terminating NUL.
  if (len < 0) {
    while (*end) ++end;
  } else {
    end = begin + len;
  }

  FT_Pos advance = 0;
  // The whole width must be known before placement, so a first pass sums advances even when
  // drawing.
  for (const unsigned char* p = begin; p < end;) advance += mState->GlyphFor(NextCodePoint(p, end)).advance;
  // Rounds 26.6 to pixels; 1000 gives (1000 + 32) >> 6 = 16.
  const int64_t w = (advance + 32) >> 6;
  const int h = f.lineHeight;
  if (flags & kRasterTextMeasure) {
    // Sums are clamped so a huge rectangle or text cannot wrap the int fields.
    rect->right = static_cast<int>(std::min<int64_t>(rect->left + w, INT32_MAX));
    rect->bottom = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(rect->top) + h, INT32_MAX));
    return h;
  }
  // The height is still returned when there is nowhere to draw.
  if (!bmp || bmp->IsEmpty()) return h;

  int64_t x0 = rect->left, y0 = rect->top;
  // Example: left 0, right 100, w 37 gives x0 = 63 / 2 = 31.
  if (flags & kRasterTextCenter) x0 = rect->left + (static_cast<int64_t>(rect->right) - rect->left - w) / 2;
  else if (flags & kRasterTextRight) x0 = rect->right - w;
  if (flags & kRasterTextVCenter) y0 = rect->top + (static_cast<int64_t>(rect->bottom) - rect->top - h) / 2;
  else if (flags & kRasterTextBottom) y0 = static_cast<int64_t>(rect->bottom) - h;
  const int64_t baseline = y0 + f.ascent;

  const RasterPixel ink = mState->ink.load(std::memory_order_relaxed);
  // The ink's alpha is forced to 255, so text keeps an opaque bitmap opaque; opacity 1 gives
  // weight 256.
  vorn::raster::SolidPaint paint(ink | 255u, 1.0f, kRasterModeCopy);
  // Example: ink A = 128 gives Div255(32768) = 129.
  if (flags & kRasterTextUseInkAlpha) paint.weight = vorn::raster::Div255(256 * RasterPixelA(ink));
  // A weight of 0 draws nothing and leaves the opaque-run index intact.
  if (paint.IsNoOp()) return h;
  // The index must go before any pixel changes, or later blits would use stale runs.
  bmp->DropOpaqueRuns();

  const int64_t width = bmp->Width(), height = bmp->Height();
  FT_Pos pen = 0;
  for (const unsigned char* p = begin; p < end;) {
    const Glyph& g = mState->GlyphFor(NextCodePoint(p, end));
    // The pen is rounded per glyph, then shifted by the glyph's left bearing.
    const int64_t gx = x0 + ((pen + 32) >> 6) + g.left;
    const int64_t gy = baseline - g.top;
    pen += g.advance;
    // The pen has already advanced, so skipping an off-bitmap glyph keeps later glyphs placed.
    if (gx >= width || gy >= height || gx + g.width <= 0 || gy + g.rows <= 0) continue;
    // Glyphs are clipped only to the bitmap, never to rect.
    const int cx0 = static_cast<int>(std::max<int64_t>(0, -gx));
    const int cx1 = static_cast<int>(std::min<int64_t>(g.width, width - gx));
    const int cy0 = static_cast<int>(std::max<int64_t>(0, -gy));
    const int cy1 = static_cast<int>(std::min<int64_t>(g.rows, height - gy));
    for (int y = cy0; y < cy1; ++y) {
      RasterPixel* row = bmp->Row(static_cast<int>(gy + y)) + gx;
      const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y) * g.width;
      // Zero coverage gives weight 0, which leaves the pixel unchanged.
      for (int x = cx0; x < cx1; ++x) paint.Covered(row + x, cov[x]);
    }
  }
  return h;
}
