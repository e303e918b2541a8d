// A PNG writer over zlib alone, for the builds that have zlib but no libpng
// (the Windows edition): 8-bit grey or RGB, no filtering, one IDAT chunk.
#pragma once

#include <cstdint>

// Writes width x height pixels of `channels` bytes each (1 grey, 3 RGB), rows
// top to bottom. False when the file cannot be written or memory runs out.
bool writePngOverZlib(const char* path, const uint8_t* pixels, int width, int height, int channels);
