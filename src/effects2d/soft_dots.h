// The soft-dot field of the title phase: a breathing, drifting grid of soft
// dark dots whose sizes come from dotMask, so the dots spell the mask's word.
#pragma once

#include <cstdint>

#include "shared/cpu_features.h"

constexpr int32_t SOFT_DISC_SIZE = 32;  // the dot shape's table is 32 x 32

// The dot shape: a blurred disc with a darker rim, 0 on the border, symmetric
// about the diagonal. Row r, column c at SOFT_DISC_SIZE * r + c. Filled once by
// buildSoftDisc.
extern uint8_t softDisc[SOFT_DISC_SIZE * SOFT_DISC_SIZE];

// Radians, 0 to 2 pi; they advance only in frames that draw the field and are
// never reset.
extern float dotZoomAngle;   // the grid's breathing
extern float dotDriftAngle;  // the grid's walk around a circle of 16 pixels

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

// The inner loops that darken dots up to 32 pixels wide. All give the same
// pixels; the widest the processor offers is chosen at start, and tests and
// benchmarks may select another to compare them.
using DotKernel = VectorWidth;
// False, and nothing changes, when the processor lacks the kernel.
bool selectDotKernel(DotKernel kernel);
DotKernel dotKernel();
