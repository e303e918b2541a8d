// The one picture every effect draws into: 512 x 384 pixels of 0x00RRGGBB,
// rows top to bottom, pixel (x, y) at index SCREEN_WIDTH * y + x.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 512;
constexpr int SCREEN_HEIGHT = 384;
constexpr int PIXEL_COUNT = SCREEN_WIDTH * SCREEN_HEIGHT;

using Framebuffer = uint32_t[PIXEL_COUNT];

// The single instance, drawn by the effects and converted by the display.
extern Framebuffer framebuffer;
