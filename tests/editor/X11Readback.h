#pragma once
// Reads an X11 window's pixels back, apart from the editor's headers (Xlib's names clash with
// theirs).
#include <cstdint>
#include <vector>

// Pixels of the window (on $DISPLAY) whose red, green or blue differs from the raster pixel words
// (A | R << 8 | G << 16 | B << 24) of a w x h image with rowSpan pixels per row; -1 when the window
// cannot be read.
int CountWindowDifferences(unsigned long window, const uint32_t* pixels, int rowSpan, int w, int h);

// The same for the part of the window from (x, y), w x h: pixels points at that part's top-left.
int CountWindowDifferencesIn(unsigned long window, const uint32_t* pixels, int rowSpan, int x, int y, int w, int h);

// The part of the window from (x, y), w x h, row by row, as raster pixel words (alpha 255); empty
// when the window cannot be read.
std::vector<uint32_t> WindowPixels(unsigned long window, int x, int y, int w, int h);

// The size of $DISPLAY's default screen; false without a display.
bool ScreenSize(int* w, int* h);
