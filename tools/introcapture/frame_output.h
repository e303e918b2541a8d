// Where introcapture's frames go: numbered PNG files in a folder, one Y4M
// stream (full-resolution 4:4:4 colour, so no detail is lost before encoding),
// or one stream of raw RGB frames (for encoders that convert colour themselves).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "file_identity.h"
#include "output_file.h"

struct FrameOutput {
    std::string pngDirectory;  // PNG frames: DIR/frame_000000.png, ...
    // The folders openPngDirectory made, outermost first, and the frames
    // written into them: what a failed capture removes again.
    std::vector<std::string> createdDirectories;
    int64_t pngFrames;
    int32_t pngLevel;   // PNG_FAST_LEVEL to PNG_SMALLEST_LEVEL
    OutputFile stream;  // or a Y4M or raw RGB stream (stdout for "-"); no file when PNG
    bool rawRgb;        // the stream is raw RGB, not Y4M
    int32_t fps;
    // Frames kept back before they go to the stream (0: none), oldest first,
    // as the bytes the stream gets; so that a WAV file written beside the
    // stream is always ahead of it.
    int32_t lagFrames;
    std::deque<std::vector<uint8_t>> heldFrames;
};

// How far the stream is held back when its sound goes to a WAV file that a
// reader of the stream follows as it grows (the video recipe): the reader must
// never reach the end of the file, which it would take for the end of the
// sound. ffmpeg reads the sound up to 5 s ahead (its analyzeduration) while it
// probes the file before it starts; past that it reads well under a second
// ahead. Bounded in frames, since each held frame is 590 KB in memory (at
// 60 frames a second, 212 MB).
constexpr double SOUND_LEAD_SECONDS = 6.0;
constexpr int32_t MAX_LAG_FRAMES = 360;

// One pixel in Y4M's colours: BT.601 studio range, 8.8 fixed point.
struct Ycc {
    uint8_t y, cb, cr;
};
// The readable reference, one pixel at a time.
Ycc toYcc(uint32_t pixel);
// A frame of count 0x00RRGGBB pixels as the Y, Cb and Cr planes one after the
// other (3 * count bytes); each byte as toYcc gives it.
void toY4mPlanes(const uint32_t* pixels, int32_t count, uint8_t* planes);

// The frames a capture of frameCount frames writes into directory, checked
// against paths (the module, the other outputs) through links: clashMessage
// for the first frame that is one of them, or "".
std::string findFrameClash(const std::string& directory, int64_t frameCount,
                           const std::vector<NamedPath>& paths);

// Opens the Y4M stream and writes its header; false with errno set on failure.
bool openY4m(FrameOutput& output, const std::string& path, int32_t fps);
// Opens a stream of headerless frames: 512 x 384 pixels of three bytes (R, G,
// B), top row first; false with errno set on failure.
bool openRgb(FrameOutput& output, const std::string& path);
// Makes the PNG folder; false with errno set on failure.
bool openPngDirectory(FrameOutput& output, const std::string& directory, int32_t level);
// Writes one 0x00RRGGBB frame as frame number index (on a stream, after the
// frames held back, once lagFrames are held); false with errno set on failure.
bool writeFrame(FrameOutput& output, const uint32_t* pixels, int64_t index);
// Writes the frames still held, flushes and closes the stream; false (errno set) when anything
// about it failed.
bool closeFrameOutput(FrameOutput& output);
// After a failure: removes what this capture created (a Y4M file it made; the
// frames in a folder it made, and the folder), nothing else.
void discardFrameOutput(FrameOutput& output);
