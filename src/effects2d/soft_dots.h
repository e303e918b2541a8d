// The soft-dot field of the title phase: a breathing, drifting grid of soft
// dark dots whose sizes come from dotMask, so the dots spell the mask's word.
#pragma once

#include <cstdint>

#include "effects2d/soft_disc.h"

// Radians, 0 to 2 pi; they advance only in frames that draw the field and are
// never reset.
extern float dotZoomAngle;   // the grid's breathing
extern float dotDriftAngle;  // the grid's walk around a circle of 16 pixels

// Fills softDisc (see soft_disc.h) and drops the stamps cut from the old one.
void buildSoftDisc();

// One size x size dot centred on (x, y): every covered pixel loses
// ceil(weight x m / 256) per channel, clamped at 0, where m is the disc scaled
// to the size by nearest neighbour. Pixels off the screen are skipped; a size
// below 2 darkens nothing.
void drawSoftDot(uint32_t* frame, int32_t x, int32_t y, int32_t size, uint8_t redWeight,
                 uint8_t greenWeight, uint8_t blueWeight);

// Advances both angles by frameDelta (units of 10 ms) and darkens the
// Framebuffer with the 60 x 22 grid of dots.
void drawDotField(float frameDelta);
