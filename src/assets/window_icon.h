// The window's own icon (title bars, task bars, window switchers): the
// desktop icon's 32 x 32 mark, RGB24, rows top to bottom. tools/artgen paints
// it with the desktop icon and writes the table's definition; it is apart
// from the intro's artwork, whose block it leaves as it is.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t WINDOW_ICON_SIZE = 32;
constexpr size_t WINDOW_ICON_BYTES = size_t{WINDOW_ICON_SIZE} * WINDOW_ICON_SIZE * 3;

// Defined from a string literal, whose terminating zero takes one byte more.
extern const uint8_t WINDOW_ICON_RGB[WINDOW_ICON_BYTES + 1];
