#pragma once
// The program's named colours and the default colours of every text style. All are constant-
// initialised, so code in any translation unit, static initialisers included, reads their values.

#include "graphics/IColor.h"

// Standard colours.
constexpr IColor ColorBlack(255, 0, 0, 0);
constexpr IColor ColorGray(255, 127, 127, 127);
constexpr IColor ColorWhite(255, 255, 255, 255);
constexpr IColor ColorRed(255, 255, 0, 0);
constexpr IColor ColorGreen(255, 0, 255, 0);
constexpr IColor ColorBlue(255, 0, 0, 255);
constexpr IColor ColorYellow(255, 255, 255, 0);

// Default text style colours: black text, black on white in text entry.
constexpr IColor DefaultTextColor = ColorBlack;
constexpr IColor DefaultTextEntryBGColor = ColorWhite;
constexpr IColor DefaultTextEntryFGColor = ColorBlack;

// Editor and analyser palette. The faint variants are translucent overlays of their base colour.
constexpr IColor ColorShade(127, 63, 63, 63);
constexpr IColor ColorHaze(64, 255, 255, 255);
constexpr IColor ColorHazeYellow(64, 255, 255, 127);
constexpr IColor ColorAmber(255, 255, 196, 53);
constexpr IColor ColorAmberFaint(32, 255, 196, 53);
constexpr IColor ColorGold(255, 205, 146, 3);
constexpr IColor ColorGoldFaint(16, 205, 146, 3);
constexpr IColor ColorCopper(255, 205, 124, 35);
constexpr IColor ColorCopperFaint(32, 205, 124, 35);
constexpr IColor ColorMidGray(255, 151, 151, 151);
constexpr IColor ColorSalmon(255, 243, 101, 101);
constexpr IColor ColorSalmonFaint(32, 243, 101, 101);
constexpr IColor ColorCyan(255, 1, 207, 247);
constexpr IColor ColorSkyFaint(32, 116, 232, 254);
