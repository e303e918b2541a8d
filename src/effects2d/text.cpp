// Owns fontBitmap and the text-line drawing every on-screen text goes through.
#include "effects2d/text.h"

#include <array>
#include <cmath>
#include <cstring>

#include "effects2d/pictures.h"
#include "shared/framebuffer.h"

uint8_t fontBitmap[FONT_COLUMNS * FONT_ROWS];

namespace {

constexpr float TEXT_END_TIME = 16.0f;  // a line is gone from here on
constexpr float FADE_OUT_START = 14.0f;
// A row shift this large puts every pixel of the row off the screen; clamping
// to it keeps the float-to-integer conversion defined for extreme shears.
constexpr float MAX_ROW_SHIFT = 65536.0f;

constexpr std::array<uint8_t, 256> buildGlyphTable() {
    std::array<uint8_t, 256> table{};
    for (auto& glyph : table)
        glyph = BLANK_GLYPH;
    for (int32_t g = 0; g < FONT_GLYPHS; ++g) {
        table[static_cast<uint8_t>(FONT_ALPHABET[g])] = static_cast<uint8_t>(g);
    }
    return table;
}
constexpr std::array<uint8_t, 256> GLYPH_OF_BYTE = buildGlyphTable();

}  // namespace

void prepareFont() {
    copyBytes(FONT_RAW, fontBitmap, FONT_COLUMNS, FONT_ROWS);
}

int32_t glyphIndex(uint8_t c) {
    return GLYPH_OF_BYTE[c];
}

void brightenPixel(uint32_t* frame, int32_t x, int32_t y, int32_t level) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return;
    const uint32_t keep = static_cast<uint32_t>(255 - level);
    const uint32_t add = static_cast<uint32_t>(level);
    uint32_t& pixel = frame[y * SCREEN_WIDTH + x];
    // Red and blue share one multiply; keep <= 255 keeps their products apart.
    const uint32_t redBlue = (((pixel & 0xFF00FF) * keep) >> 8) & 0xFF00FF;
    const uint32_t green = (((pixel & 0x00FF00) * keep) >> 8) & 0x00FF00;
    pixel = (redBlue | green) + add * 0x010101;
}

void drawGlyph(uint32_t* frame, int32_t x, int32_t y, int32_t glyph, float shear, int32_t level) {
    if (glyph < 0 || glyph >= FONT_COLUMNS / GLYPH_ADVANCE) return;  // no such glyph in the font
    const uint8_t* glyphColumns = fontBitmap + GLYPH_ADVANCE * glyph;
    // Every ink pixel has a target of its own, so rows may go first: one shift per row.
    for (int32_t j = 0; j < GLYPH_SIZE; ++j) {
        const float shift =
            std::fmax(std::fmin(static_cast<float>(j) * shear, MAX_ROW_SHIFT), -MAX_ROW_SHIFT);
        const int32_t rowX = x + static_cast<int32_t>(shift);
        for (int32_t i = 0; i < GLYPH_SIZE; ++i) {
            if (glyphColumns[FONT_COLUMNS * j + i] == 0) continue;
            brightenPixel(frame, rowX + i, y + 2 * j, level);
            brightenPixel(frame, rowX + i, y + 2 * j + 1, level);
        }
    }
}

void drawTextLine(uint32_t* frame, const char* text, int32_t x, int32_t y, float t) {
    if (text == nullptr || !(t < TEXT_END_TIME)) return;  // also refuses a NaN time
    const float shown = t > 1.0f ? 1.0f : t;
    float sharpness = t > 15.0f ? TEXT_END_TIME - t : t;
    if (sharpness > 1.0f) sharpness = 1.0f;
    const float shear = 1.0f - 1.0f / sharpness;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const float shownLength = static_cast<float>(length) * shown;
    const int32_t count = static_cast<int32_t>(shownLength);
    if (count <= 0) return;
    // Centre the part shown: 2 + trunc(3 x shownLength), in double like the
    // constants, so the truncation sees the exact product.
    const int32_t xOffset = 2 - static_cast<int32_t>(static_cast<double>(shownLength) * 0.5 * -6.0);
    const bool fadingOut = t > FADE_OUT_START;
    const float g = fadingOut ? TEXT_END_TIME - t : t;
    for (int32_t i = 0; i < count; ++i) {
        const float ratio =
            static_cast<float>(fadingOut ? count - i : i) / static_cast<float>(count);
        int32_t level = static_cast<int32_t>((g - ratio) * 255.0f);
        if (level > 255) {
            level = 255;
        } else if (level < 1) {
            continue;
        }
        const int32_t glyph = glyphIndex(static_cast<uint8_t>(text[i]));
        drawGlyph(frame, x + GLYPH_ADVANCE * i - xOffset, y, glyph, shear, level);
    }
}
