// A PNG writer over zlib alone, for the builds that have zlib but no libpng
// (the Windows edition): 8-bit grey or RGB, byte for byte what libpng writes
// with its default filters and compression for the same level.
#pragma once

#include <cstdint>
#include <vector>

// Writes width x height pixels of `channels` bytes each (1 grey, 3 RGB), rows
// top to bottom. False when the file cannot be written or memory runs out.
bool writePngOverZlib(const char* path, const uint8_t* pixels, int width, int height, int channels);

// The same file's bytes into png (replacing what it held), deflated at zlib's
// level (1 fastest to 9 smallest); false for what is not a picture.
bool encodePngOverZlib(const uint8_t* pixels, int width, int height, int channels, int level,
                       std::vector<uint8_t>& png);
