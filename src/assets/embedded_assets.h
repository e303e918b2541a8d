// The artwork the program carries inside itself: four 512 x 384 pictures, two
// 5 x 5 lamp sprites and the font, raw and uncompressed, back to back in one
// block. tools/artgen paints them at build time and writes the block's
// definition; this header fixes their formats, sizes and order.
//
// RGB24: 3 bytes per pixel (red, green, blue), rows top to bottom.
// Grey and font: 1 byte per pixel, same row order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/framebuffer.h"

constexpr int32_t CELL_SPRITE_SIZE = 5;  // lamp sprites are 5 x 5 pixels
constexpr int32_t FONT_COLUMNS = 350;    // 58 glyphs of 6 columns, and 2 spare columns
constexpr int32_t FONT_ROWS = 5;

constexpr size_t PICTURE_RGB_BYTES = size_t{PIXEL_COUNT} * 3;
constexpr size_t PICTURE_GREY_BYTES = size_t{PIXEL_COUNT};
constexpr size_t CELL_RGB_BYTES = size_t{CELL_SPRITE_SIZE} * CELL_SPRITE_SIZE * 3;
constexpr size_t FONT_RAW_BYTES = size_t{FONT_COLUMNS} * FONT_ROWS;

// Offsets into the block, in the order the assets are stored.
constexpr size_t SCROLLER_RGB_OFFSET = 0;
constexpr size_t LIT_CELL_RGB_OFFSET = SCROLLER_RGB_OFFSET + PICTURE_RGB_BYTES;
constexpr size_t UNLIT_CELL_RGB_OFFSET = LIT_CELL_RGB_OFFSET + CELL_RGB_BYTES;
constexpr size_t FONT_RAW_OFFSET = UNLIT_CELL_RGB_OFFSET + CELL_RGB_BYTES;
constexpr size_t END_RGB_OFFSET = FONT_RAW_OFFSET + FONT_RAW_BYTES;
constexpr size_t TITLE_GREY_OFFSET = END_RGB_OFFSET + PICTURE_RGB_BYTES;
constexpr size_t DOT_MASK_GREY_OFFSET = TITLE_GREY_OFFSET + PICTURE_GREY_BYTES;
constexpr size_t EMBEDDED_ASSETS_BYTES = DOT_MASK_GREY_OFFSET + PICTURE_GREY_BYTES;

// The block is defined from a string literal, whose terminating zero takes
// one byte more than the assets. The web edition paints the block in the
// page instead (a visit downloads the painters, not the pictures) and fills
// it in before start-up.
#if defined(INTRO_ARTWORK_RECEIVED)
extern uint8_t EMBEDDED_ASSETS[EMBEDDED_ASSETS_BYTES + 1];
#else
extern const uint8_t EMBEDDED_ASSETS[EMBEDDED_ASSETS_BYTES + 1];
#endif

inline constexpr const uint8_t* SCROLLER_RGB = EMBEDDED_ASSETS + SCROLLER_RGB_OFFSET;
inline constexpr const uint8_t* LIT_CELL_RGB = EMBEDDED_ASSETS + LIT_CELL_RGB_OFFSET;
inline constexpr const uint8_t* UNLIT_CELL_RGB = EMBEDDED_ASSETS + UNLIT_CELL_RGB_OFFSET;
inline constexpr const uint8_t* FONT_RAW = EMBEDDED_ASSETS + FONT_RAW_OFFSET;
inline constexpr const uint8_t* END_RGB = EMBEDDED_ASSETS + END_RGB_OFFSET;
inline constexpr const uint8_t* TITLE_GREY = EMBEDDED_ASSETS + TITLE_GREY_OFFSET;
inline constexpr const uint8_t* DOT_MASK_GREY = EMBEDDED_ASSETS + DOT_MASK_GREY_OFFSET;
