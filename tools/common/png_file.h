// PNG output for looking at what the program draws: grey or RGB bytes, or
// 0x00RRGGBB frames as the Framebuffer holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Writes width x height pixels of `channels` bytes each (1 grey, 3 RGB), rows
// top to bottom. False when the file cannot be written.
bool writePngBytes(const char* path, const uint8_t* pixels, int width, int height, int channels);

// count 0x00RRGGBB pixels as 3 * count bytes R, G, B.
void toRgbBytes(const uint32_t* pixels, size_t count, uint8_t* rgb);

// How hard a frame is compressed: zlib's level, from PNG_FAST_LEVEL (each row
// filtered by its left neighbour only, at about the speed a capture renders)
// to PNG_SMALLEST_LEVEL (libpng tries every filter on every row). The pixels
// are the same at every level.
constexpr int PNG_FAST_LEVEL = 1;
constexpr int PNG_SMALLEST_LEVEL = 9;

// Encodes 0x00RRGGBB pixels as an 8-bit RGB PNG into png (replacing what it
// held); false when libpng fails.
bool encodePng(const uint32_t* pixels, int width, int height, int level, std::vector<uint8_t>& png);
// encodePng, written to an open file; false (errno set where the write set it) on failure.
bool writePngFile(std::FILE* file, const uint32_t* pixels, int width, int height, int level);

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG.
bool writePng(const char* path, const uint32_t* pixels, int width, int height);
