// Writes the C++ source that carries the artwork inside the program.
#pragma once

#include <string>

#include "artwork/artwork.h"

// Names a table of bytes the program carries: its header, the array and the
// constant that holds its size.
struct EmbeddedTable {
    const char* header;
    const char* array;
    const char* size;
};
constexpr EmbeddedTable ASSETS_TABLE = {"assets/embedded_assets.h", "EMBEDDED_ASSETS",
                                        "EMBEDDED_ASSETS_BYTES"};
constexpr EmbeddedTable WINDOW_ICON_TABLE = {"assets/window_icon.h", "WINDOW_ICON_RGB",
                                             "WINDOW_ICON_BYTES"};

// The table's bytes (for the assets: in their stored order, concatenated into
// one block); false, with a message on standard error, when the file cannot
// be written.
bool writeEmbeddedSource(const std::string& path, const Bytes& block, const EmbeddedTable& table);
