/*
 * Renders the editor off-screen and saves the result. RenderEditorFrame redraws every control into
 * the draw bitmap. WriteBitmapPng streams a bitmap row by row through libpng into a ".part" file
 * beside the target and renames it into place only when every step has succeeded.
 */
#include "editor/EditorSnapshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "graphics/IGraphics.h"
#include "platform/raster/RasterBitmap.h"

bool RenderEditorFrame(IGraphics* graphics) {
  if (!graphics || !graphics->GetDrawBitmap()) return false;
  // Every control is marked dirty so Draw repaints all of them, not only those that changed.
  graphics->MarkAllControlsDirty(false);
  IRECT all(0, 0, graphics->Width(), graphics->Height());
  // Draw's result is the blit to a screen, which a snapshot does not need (there may be no view).
  graphics->Draw(&all);
  return true;
}

namespace {

bool WriteRows(std::FILE* file, const LICE_IBitmap& bitmap) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  // libpng reports an error by jumping back here; the structs are then destroyed and the write
  // fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each pixel becomes three bytes, R, G and B, with alpha dropped. One row buffer of 3 * w bytes
  // serves every line.
  for (int y = 0; y < h; ++y) {
    const RasterPixel* src = bitmap.Row(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x + 0] = static_cast<unsigned char>(RasterPixelR(src[x]));
      row[3 * x + 1] = static_cast<unsigned char>(RasterPixelG(src[x]));
      row[3 * x + 2] = static_cast<unsigned char>(RasterPixelB(src[x]));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteBitmapPng(const LICE_IBitmap& bitmap, const std::string& path) {
  if (bitmap.IsEmpty() || path.empty()) return false;
  const std::string temp = path + ".part";
  std::FILE* raw = std::fopen(temp.c_str(), "wb");
  if (!raw) return false;
  bool ok = WriteRows(raw, bitmap);
  // Flush and close are checked even after a failed write, so the file is closed on every path,
  // and any failure leaves ok false.
  ok = (std::fflush(raw) == 0) && ok;
  ok = (std::fclose(raw) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  // On failure the partial file is deleted and the file at path is not touched.
  if (!ok) std::remove(temp.c_str());
  return ok;
}
