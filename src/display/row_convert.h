// Row converters: turn one row of 0x00RRGGBB Framebuffer pixels into one of the
// eight pixel layouts a video mode may have. Reductions keep the high bits of
// each channel (no rounding, no dithering); 16- and 32-bit words are stored
// little-endian.
#pragma once

#include <cstdint>

using RowConverter = void (*)(const uint32_t* source, uint8_t* destination, uint32_t count);

void copyRow32(const uint32_t* source, uint8_t* destination, uint32_t count);
void swapRow32(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow24Rgb(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow24Bgr(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow565Rgb(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow565Bgr(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow555Rgb(const uint32_t* source, uint8_t* destination, uint32_t count);
void packRow555Bgr(const uint32_t* source, uint8_t* destination, uint32_t count);

// The converter for a mode's bit count and masks, or nullptr when the layout is
// not one of the eight: all four values must match a row exactly.
RowConverter selectRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask);
