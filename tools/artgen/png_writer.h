// PNG output of the artwork, so anyone can look at it.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of `channels` bytes each (1 grey, 3 RGB).
// False, with a message on standard error, when the file cannot be written.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels);
