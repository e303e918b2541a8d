// Writes the C++ source that carries the artwork inside the program.
#pragma once

#include <string>

#include "artwork/artwork.h"

// The assets in their stored order, concatenated into one block; false, with
// a message on standard error, when the file cannot be written.
bool writeEmbeddedSource(const std::string& path, const Bytes& block);
