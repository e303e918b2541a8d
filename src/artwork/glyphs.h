// The 5 x 5 pixel font, drawn as text art, and the raw font asset made from it.
#pragma once

#include <cstdint>
#include <vector>

// True where the glyph of c has ink; characters outside the font have none.
bool glyphInk(char c, int column, int row);

// FONT_RAW: 350 x 5 bytes, glyph g in columns 6 g to 6 g + 4 in the order of
// FONT_ALPHABET, ink 255, background 0, 128 in every separator column.
std::vector<uint8_t> buildFontRaw();
