// The credits banner: a board of 102 x 5 lamp cells along the bottom of the
// screen. Each banner line slides across it from right to left, swelling to
// full brightness mid-way; cells the text has left fade by half every frame.
#pragma once

#include <cstdint>

constexpr int32_t BANNER_COLUMNS = 102;
constexpr int32_t BANNER_ROWS = 5;
constexpr int32_t BANNER_LEFT = 1;   // screen column of cell column 0
constexpr int32_t BANNER_TOP = 354;  // screen row of cell row 0; the board ends at row 378

// Lamp brightness 0 (dark) to 255 (lit), column by column: cell (c, j) is
// byte BANNER_ROWS * c + j. Kept from frame to frame, never reset.
extern uint8_t bannerGrid[BANNER_COLUMNS * BANNER_ROWS];
extern float bannerPhase;        // 0 to 1 through the current line's run of 10 s
extern int32_t bannerLineIndex;  // the line being shown, 0 to 6

// Decays the grid, advances the run by frameDelta (units of 10 ms), stamps the
// current line at its slide and brightness, and draws the whole board.
void updateBanner(uint32_t* frame, float frameDelta);

// Halves every cell, rounding down.
void decayBanner();

// Sets the cells under the glyph's ink, its left edge at grid column
// `column`, to value; columns off the grid and cells without ink are left alone.
void stampGlyph(int32_t column, int32_t glyph, uint8_t value);

// One 5 x 5 cell with its top-left corner at (x, y): the unlit sprite at 0,
// the lit one at 255, a mix of the two between. Replaces what was beneath;
// pixels off the screen are skipped.
void drawBannerCell(uint32_t* frame, int32_t x, int32_t y, uint8_t value);

// All cells, covering columns 1 to 510 and rows 354 to 378.
void drawBannerGrid(uint32_t* frame);
