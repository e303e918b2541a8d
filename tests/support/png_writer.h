// Saves a 0x00RRGGBB picture as an 8-bit RGB PNG, for looking at frames that
// tests and tools draw.
#pragma once

#include <cstdint>

// Writes width x height pixels, rows top to bottom. Returns false when the file
// cannot be written.
bool writePng(const char* path, const uint32_t* pixels, int width, int height);
