// PNG output for looking at what the program draws: grey or RGB bytes, or
// 0x00RRGGBB frames as the Framebuffer holds them.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes width x height pixels of `channels` bytes each (1 grey, 3 RGB), rows
// top to bottom. False when the file cannot be written.
bool writePngBytes(const char* path, const uint8_t* pixels, int width, int height, int channels);

// count 0x00RRGGBB pixels as 3 * count bytes R, G, B.
void toRgbBytes(const uint32_t* pixels, size_t count, uint8_t* rgb);

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG.
bool writePng(const char* path, const uint32_t* pixels, int width, int height);
