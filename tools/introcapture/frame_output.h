// Where introcapture's frames go: numbered PNG files in a folder, or one Y4M
// stream (full-resolution 4:4:4 colour, so no detail is lost before encoding).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct FrameOutput {
    std::string pngDirectory;  // PNG frames: DIR/frame_000000.png, ...
    std::FILE* y4m;            // or a Y4M stream (stdout for "-")
    bool y4mIsStdout;
    int32_t fps;
};

// One pixel in Y4M's colours: BT.601 studio range, 8.8 fixed point.
struct Ycc {
    uint8_t y, cb, cr;
};
// The readable reference, one pixel at a time.
Ycc toYcc(uint32_t pixel);
// A frame of count 0x00RRGGBB pixels as the Y, Cb and Cr planes one after the
// other (3 * count bytes); each byte as toYcc gives it.
void toY4mPlanes(const uint32_t* pixels, int32_t count, uint8_t* planes);

// Opens the Y4M stream and writes its header; false with errno set on failure.
bool openY4m(FrameOutput& output, const std::string& path, int32_t fps);
// Makes the PNG folder; false with errno set on failure.
bool openPngDirectory(FrameOutput& output, const std::string& directory);
// Writes one 0x00RRGGBB frame as frame number index.
bool writeFrame(FrameOutput& output, const uint32_t* pixels, int64_t index);
// Flushes and closes the stream; false when anything about it failed.
bool closeFrameOutput(FrameOutput& output);
