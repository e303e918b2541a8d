// Owns the banner's board and its place in the line cycle. Nothing here is
// reset: the cycle carries on across passes of the timeline.
#include "effects2d/banner.h"

#include <cmath>
#include <cstring>

#include "assets/text_tables.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/text.h"
#include "shared/angles.h"
#include "shared/framebuffer.h"

uint8_t bannerGrid[BANNER_COLUMNS * BANNER_ROWS];
float bannerPhase;
int32_t bannerLineIndex;

namespace {

constexpr int32_t CELL_SIZE = CELL_SPRITE_SIZE;  // one lamp sprite per cell
// A line runs 1000 units of frameDelta: 10 s. Like every constant here it is
// single precision, while the arithmetic runs in double.
constexpr double PHASE_PER_FRAME_DELTA = 0.001f;
// Brightness follows a raised cosine over the run. With single precision
// constants and the sine in double, its peak stays a hair below 1: the
// brightness tops out at 254.
constexpr double BRIGHTNESS_SWING = 128.0, BRIGHTNESS_MIDDLE = 127.0;
// The line moves 170 cell columns over its run, centred on the board mid-way.
constexpr float SLIDE_HALF_SPAN = 85.0f;
// Past this the whole line is off the board; clamping keeps the conversion
// to an integer defined for any phase.
constexpr float MAX_SLIDE = 65536.0f;

uint8_t runBrightness(float phase) {
    const double angle =
        static_cast<double>(phase) * static_cast<double>(TWO_PI) - static_cast<double>(HALF_PI);
    return static_cast<uint8_t>(
        static_cast<int32_t>(std::sin(angle) * BRIGHTNESS_SWING + BRIGHTNESS_MIDDLE));
}

int32_t runSlide(float phase) {
    const float slide = (2.0f * phase - 1.0f) * SLIDE_HALF_SPAN;
    return static_cast<int32_t>(std::fmax(std::fmin(slide, MAX_SLIDE), -MAX_SLIDE));
}

// Red and blue share one multiply: with scale <= 255 their products stay apart.
inline uint32_t scalePixel(uint32_t pixel, uint32_t scale) {
    const uint32_t redBlue = (((pixel & 0xFF00FF) * scale) >> 8) & 0xFF00FF;
    const uint32_t green = (((pixel & 0x00FF00) * scale) >> 8) & 0x00FF00;
    return redBlue | green;
}

// Channel by channel (unlit x (255 - v)) >> 8 + (lit x v) >> 8; no channel
// can carry into the next, as each sum stays within 255.
inline uint32_t cellPixel(int32_t index, uint8_t value) {
    if (value == 255) return litCellSprite[index];
    if (value == 0) return unlitCellSprite[index];
    return scalePixel(unlitCellSprite[index], 255u - value) +
           scalePixel(litCellSprite[index], value);
}

// Every look a cell can have, by value, and the sprites they were made from:
// the board draws 510 cells a frame, most of them mixes, and the sprites do
// not change after start-up.
constexpr int32_t CELL_PIXELS = CELL_SIZE * CELL_SIZE;
struct CellLooks {
    bool built;
    uint32_t lit[CELL_PIXELS], unlit[CELL_PIXELS];  // the sprites the looks were made from
    uint32_t pixels[256][CELL_PIXELS];              // by value, row by row
};
CellLooks cellLooks;

void refreshCellLooks() {
    const size_t spriteBytes = sizeof cellLooks.lit;
    if (cellLooks.built && std::memcmp(cellLooks.lit, litCellSprite, spriteBytes) == 0 &&
        std::memcmp(cellLooks.unlit, unlitCellSprite, spriteBytes) == 0)
        return;
    std::memcpy(cellLooks.lit, litCellSprite, spriteBytes);
    std::memcpy(cellLooks.unlit, unlitCellSprite, spriteBytes);
    for (int32_t value = 0; value < 256; ++value) {
        for (int32_t index = 0; index < CELL_PIXELS; ++index)
            cellLooks.pixels[value][index] = cellPixel(index, static_cast<uint8_t>(value));
    }
    cellLooks.built = true;
}

// The board lies wholly on the screen, so its cells need no clipping.
static_assert(BANNER_LEFT >= 0 && BANNER_LEFT + CELL_SIZE * BANNER_COLUMNS <= SCREEN_WIDTH);
static_assert(BANNER_TOP >= 0 && BANNER_TOP + CELL_SIZE * BANNER_ROWS <= SCREEN_HEIGHT);

}  // namespace

void decayBanner() {
    for (uint8_t& cell : bannerGrid)
        cell = static_cast<uint8_t>(cell >> 1);
}

void stampGlyph(int32_t column, int32_t glyph, uint8_t value) {
    if (glyph < 0 || glyph >= FONT_COLUMNS / GLYPH_ADVANCE) return;  // no such glyph in the font
    const uint8_t* glyphColumns = fontBitmap + GLYPH_ADVANCE * glyph;
    for (int32_t i = 0; i < GLYPH_SIZE; ++i) {
        const int64_t gridColumn = int64_t{column} + i;
        if (gridColumn < 0 || gridColumn >= BANNER_COLUMNS) continue;
        for (int32_t j = 0; j < GLYPH_SIZE; ++j) {
            if (glyphColumns[FONT_COLUMNS * j + i] != 0)
                bannerGrid[BANNER_ROWS * gridColumn + j] = value;
        }
    }
}

void drawBannerCell(uint32_t* frame, int32_t x, int32_t y, uint8_t value) {
    if (frame == nullptr) return;
    // In 64 bits, so no corner can overflow the test.
    const int64_t left = x, top = y;
    if (left + CELL_SIZE < 0 || left - CELL_SIZE >= SCREEN_WIDTH || top + CELL_SIZE < 0 ||
        top - CELL_SIZE >= SCREEN_HEIGHT)
        return;
    for (int32_t j = 0; j < CELL_SIZE; ++j) {
        const int32_t row = y + j;
        if (row < 0 || row >= SCREEN_HEIGHT) continue;
        for (int32_t i = 0; i < CELL_SIZE; ++i) {
            const int32_t column = x + i;
            if (column < 0 || column >= SCREEN_WIDTH) continue;
            frame[row * SCREEN_WIDTH + column] = cellPixel(CELL_SIZE * j + i, value);
        }
    }
}

void drawBannerGrid(uint32_t* frame) {
    if (frame == nullptr) return;
    refreshCellLooks();
    // What drawBannerCell draws for each cell, from the looks made ahead,
    // one screen row at a time.
    for (int32_t j = 0; j < BANNER_ROWS; ++j) {
        for (int32_t row = 0; row < CELL_SIZE; ++row) {
            uint32_t* target =
                frame + (BANNER_TOP + CELL_SIZE * j + row) * SCREEN_WIDTH + BANNER_LEFT;
            for (int32_t c = 0; c < BANNER_COLUMNS; ++c, target += CELL_SIZE) {
                const uint32_t* look = cellLooks.pixels[bannerGrid[BANNER_ROWS * c + j]];
                std::memcpy(target, look + row * CELL_SIZE, CELL_SIZE * sizeof *look);
            }
        }
    }
}

void updateBanner(uint32_t* frame, float frameDelta) {
    decayBanner();
    bannerPhase = static_cast<float>(static_cast<double>(bannerPhase) +
                                     static_cast<double>(frameDelta) * PHASE_PER_FRAME_DELTA);
    if (bannerPhase > 1.0f) {
        bannerPhase -= 1.0f;
        ++bannerLineIndex;
    }
    if (bannerLineIndex >= BANNER_LINE_COUNT) bannerLineIndex -= BANNER_LINE_COUNT;
    // Only a caller that set the index by hand gets here; never read past the table.
    if (bannerLineIndex < 0 || bannerLineIndex >= BANNER_LINE_COUNT) bannerLineIndex = 0;

    const uint8_t brightness = runBrightness(bannerPhase);
    const int32_t slide = runSlide(bannerPhase);
    const char* line = bannerLines[bannerLineIndex];
    for (int32_t i = 0; i < BANNER_LINE_LENGTH; ++i) {
        stampGlyph(GLYPH_ADVANCE * i - slide, glyphIndex(static_cast<uint8_t>(line[i])),
                   brightness);
    }
    drawBannerGrid(frame);
}
