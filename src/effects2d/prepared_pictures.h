// The pictures and sprites in the form the effects use, prepared once at
// start-up from the embedded artwork and never changed afterwards.
#pragma once

#include <cstdint>

#include "assets/embedded_assets.h"
#include "shared/framebuffer.h"

constexpr int32_t TITLE_HUE = 72;          // 101.25 degrees: green
constexpr int32_t TITLE_SATURATION = 160;  // 0.625

extern uint32_t titlePicture[PIXEL_COUNT];        // background of the title phase
extern uint32_t scrollerBackground[PIXEL_COUNT];  // background of the invitation phase
extern uint32_t endPicture[PIXEL_COUNT];          // the closing picture
extern uint32_t litCellSprite[CELL_SPRITE_SIZE * CELL_SPRITE_SIZE];    // banner cell at 255
extern uint32_t unlitCellSprite[CELL_SPRITE_SIZE * CELL_SPRITE_SIZE];  // banner cell at 0
extern uint8_t dotMask[PIXEL_COUNT];  // dot sizes of the soft-dot field

// Turns the embedded artwork into the records above, in a fixed order.
void preparePictures();
