// Owns the prepared pictures and sprites.
#include "effects2d/prepared_pictures.h"

#include "effects2d/pictures.h"

// Static buffers that stay zero until preparePictures unpacks the embedded artwork into them, so
// that call must come before an effect reads them.
uint32_t titlePicture[PIXEL_COUNT];
uint32_t scrollerBackground[PIXEL_COUNT];
uint32_t endPicture[PIXEL_COUNT];
uint32_t litCellSprite[CELL_SPRITE_SIZE * CELL_SPRITE_SIZE];
uint32_t unlitCellSprite[CELL_SPRITE_SIZE * CELL_SPRITE_SIZE];
uint8_t dotMask[PIXEL_COUNT];

void preparePictures() {
    copyBytes(DOT_MASK_GREY, dotMask, SCREEN_WIDTH, SCREEN_HEIGHT);
    rgb24ToPixels(SCROLLER_RGB, scrollerBackground, SCREEN_WIDTH, SCREEN_HEIGHT);
    rgb24ToPixels(END_RGB, endPicture, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Hue 72 is 101.25 degrees, sector 1, so the tint's base colour comes out as (145, 255, 95).
    colourisePicture(TITLE_GREY, titlePicture, SCREEN_WIDTH, SCREEN_HEIGHT, TITLE_HUE,
                     TITLE_SATURATION);
    // The banner compares both cell sprites with its cached copies each time it draws the board,
    // and rebuilds its 256 mixes if either differs.
    rgb24ToPixels(LIT_CELL_RGB, litCellSprite, CELL_SPRITE_SIZE, CELL_SPRITE_SIZE);
    rgb24ToPixels(UNLIT_CELL_RGB, unlitCellSprite, CELL_SPRITE_SIZE, CELL_SPRITE_SIZE);
}
