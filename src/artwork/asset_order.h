// The embedded artwork's assets in the order the program stores them, each
// with its painter and its format: what tools/artgen writes out, and what
// the web edition paints in the page into the same block.
#pragma once

#include <cstddef>

#include "artwork/artwork.h"
#include "artwork/glyphs.h"
#include "assets/embedded_assets.h"

struct AssetPainter {
    const char* name;  // also the PNG's file name
    Bytes (*paint)();
    size_t bytes;  // what the program expects of it
    int width, height, channels;
};

inline constexpr AssetPainter ASSET_PAINTERS[] = {
    {"scroller", paintScroller, PICTURE_RGB_BYTES, SCREEN_WIDTH, SCREEN_HEIGHT, 3},
    {"lit_cell", paintLitCell, CELL_RGB_BYTES, CELL_SPRITE_SIZE, CELL_SPRITE_SIZE, 3},
    {"unlit_cell", paintUnlitCell, CELL_RGB_BYTES, CELL_SPRITE_SIZE, CELL_SPRITE_SIZE, 3},
    {"font", buildFontRaw, FONT_RAW_BYTES, FONT_COLUMNS, FONT_ROWS, 1},
    {"end", paintEndPicture, PICTURE_RGB_BYTES, SCREEN_WIDTH, SCREEN_HEIGHT, 3},
    {"title", paintTitle, PICTURE_GREY_BYTES, SCREEN_WIDTH, SCREEN_HEIGHT, 1},
    {"dot_mask", paintDotMask, PICTURE_GREY_BYTES, SCREEN_WIDTH, SCREEN_HEIGHT, 1},
};

// The block's size from the table, which must be the program's.
constexpr size_t paintedBlockBytes() {
    size_t total = 0;
    for (const AssetPainter& painter : ASSET_PAINTERS)
        total += painter.bytes;
    return total;
}
static_assert(paintedBlockBytes() == EMBEDDED_ASSETS_BYTES,
              "the painters fill exactly the program's artwork block");
