/*
 * Runs a plug-in editor in a window held in memory and reads its picture back. Open hands the
 * instance mWindow, whose memory field points back at this object, so the instance can reach the
 * overrides below. Each idle pass moves mClockMs, which ClockMs reports, and lets the instance
 * run. Clicks and menu answers wait in queues and are taken first in, first out. WritePng encodes
 * the last frame ShowFrame stored.
 */
#include "platform/rtas_host/MemoryEditor.h"

#include <png.h>

#include "platform/rtas_host/OutputFile.h"

namespace {
// Integer division makes this 16 ms, so Run(100) makes seven passes and moves the clock 112 ms.
constexpr int64_t kFramePeriodMs = 1000 / 60;  // the host idles at the rate editors draw at
}

bool MemoryEditor::Open() {
  mWindow.memory = this;
  if (!mInstance.OpenEditor(&mWindow)) return false;
  // A first pass with the clock unmoved lets a window rebuilt at opening settle before EditorOpen
  // is asked.
  Idle(0);
  return mInstance.EditorOpen();
}

void MemoryEditor::Close() { mInstance.CloseEditor(); }

void MemoryEditor::Idle(int64_t ms) {
  mClockMs += ms;
  mInstance.Idle();
}

void MemoryEditor::Run(int64_t ms) {
  for (int64_t t = 0; t < ms; t += kFramePeriodMs) Idle(kFramePeriodMs);
}

bool MemoryEditor::DrawIfNothingShown() {
  // At most 63 passes, which is 1008 ms of host clock.
  for (int64_t t = 0; !HasFrame() && t < 1000; t += kFramePeriodMs) Idle(kFramePeriodMs);
  return HasFrame();
}

void MemoryEditor::Click(int x, int y) {
  // Two events at one point, taken one per TakeButtonEvent call.
  mButtons.push_back({true, false, x, y});
  mButtons.push_back({false, false, x, y});
}

void MemoryEditor::ShowFrame(const uint32_t* pixels, int rowSpanPx, int width, int height) {
  mFrameWidth = width;
  mFrameHeight = height;
  mFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Source rows lie rowSpanPx apart, so rows are copied one by one into a frame with no gaps
  // between rows.
  for (int y = 0; y < height; ++y)
    std::copy(pixels + static_cast<size_t>(y) * static_cast<size_t>(rowSpanPx),
              pixels + static_cast<size_t>(y) * static_cast<size_t>(rowSpanPx) + width,
              mFrame.begin() + static_cast<long>(y) * width);
}

bool MemoryEditor::TakeButtonEvent(HostButtonEvent* event) {
  if (mButtons.empty()) return false;
  *event = mButtons.front();
  mButtons.pop_front();
  return true;
}

std::vector<int> MemoryEditor::ChooseFromMenu(const std::vector<HostMenuItem>& items, int, int) {
  // A menu is recorded even when no answer waits for it.
  mShownMenus.push_back(items);
  if (mAnswers.empty()) return {};
  MenuAnswer answer = std::move(mAnswers.front());
  mAnswers.pop_front();
  return answer(items);
}

bool MemoryEditor::WritePng(OutputFile* out, std::string* error) const {
  if (mFrame.empty()) {
    *error = "the editor drew nothing";
    return false;
  }
  std::vector<unsigned char> rgb;
  rgb.reserve(mFrame.size() * 3);
  for (uint32_t p : mFrame) {  // A | R << 8 | G << 16 | B << 24
    // 0x332211FF gives R 0x11, G 0x22, B 0x33; the alpha byte is dropped.
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 24));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(mFrameWidth);
  png.height = static_cast<png_uint_32>(mFrameHeight);
  png.format = PNG_FORMAT_RGB;
  // Encoded in memory first, so that a failed write is the output's, with the system's reason.
  png_alloc_size_t bytes = 0;
  std::vector<unsigned char> encoded;
  // The first call, with no buffer, only sets bytes to the size needed.
  if (png_image_write_to_memory(&png, nullptr, &bytes, 0, rgb.data(), 0, nullptr)) {
    encoded.resize(bytes);
    if (!png_image_write_to_memory(&png, encoded.data(), &bytes, 0, rgb.data(), 0, nullptr)) encoded.clear();
  }
  if (encoded.empty()) return out->Fail(std::string("the picture cannot be encoded: ") + png.message, error);
  return out->Write(encoded.data(), bytes, error) && out->Close(error);
}
