// The 5 x 5 bitmap font and the fading text line. Text is always a blend
// towards white; a line appears from its centre, holds and fades out from the
// left, all driven by one time that runs from 0 to 16.
#pragma once

#include <cstdint>

#include "assets/embedded_assets.h"

// Glyph g is the character at position g; the grave accent and the circumflex
// stand for the a and o with two dots above.
constexpr char FONT_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz`^1234567890.,/!?-+*=():;'";
constexpr int32_t FONT_GLYPHS = sizeof FONT_ALPHABET - 1;  // 52
constexpr int32_t BLANK_GLYPH = 52;   // drawn for every character outside the alphabet
constexpr int32_t GLYPH_SIZE = 5;     // columns and rows of ink
constexpr int32_t GLYPH_ADVANCE = 6;  // glyph g's columns start at 6 g; column 6 g + 5 is a gap

// Row r starts at byte FONT_COLUMNS * r; a byte other than 0 is ink.
extern uint8_t fontBitmap[FONT_COLUMNS * FONT_ROWS];

// Copies the embedded font into fontBitmap.
void prepareFont();

// Position of c in FONT_ALPHABET, BLANK_GLYPH for any other byte.
int32_t glyphIndex(uint8_t c);

// Blends the pixel towards white: every channel c becomes
// ((c x (255 - level)) >> 8) + level. Pixels off the screen are left alone.
void brightenPixel(uint32_t* frame, int32_t x, int32_t y, int32_t level);

// One glyph with its top-left corner at (x, y), every font row drawn twice
// (10 rows), row j moved sideways by trunc(j x shear).
void drawGlyph(uint32_t* frame, int32_t x, int32_t y, int32_t glyph, float shear, int32_t level);

// A zero-terminated line centred about column x - 3, rows y to y + 9, at time t:
// it grows from its centre while t < 1, is white from t = 2, fades out from the
// left after t = 14 and is gone from t = 16.
void drawTextLine(uint32_t* frame, const char* text, int32_t x, int32_t y, float t);
