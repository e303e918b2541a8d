// Writes 16-bit stereo PCM to a WAV file: the canonical 44-byte header (RIFF,
// a 16-byte "fmt " chunk, "data") followed by the frames, every field little-
// endian. The header is written as soon as the file is opened: with the true
// sizes when the writer is told the length in advance (a reader that follows
// the file as it grows then knows from the first byte how long it is), else
// with sizes of 0 (readers take a data size of 0 as "until the end"); and it
// is rewritten with the sizes written when the file is finished. A stream (a
// pipe, a FIFO, standard output) cannot be rewritten: its header carries
// WAV_UNKNOWN_DATA_BYTES as its data size, which readers of piped WAV take as
// "until the end", since a stream cut short could not correct a length given
// in advance. A WAV file's sizes are 32-bit: at most MAX_WAV_FRAMES fit.
//
// Frames gather in the writer's own buffer and go to the file in large writes:
// a whole song is tens of megabytes, and the kernel's cost per write (and per
// page written piecemeal) would otherwise outweigh the rendering. A renderer
// can convert straight into that buffer (wavFrameRoom, then commitWavFrames).
// A writer whose file is read while it grows (introcapture's sound beside a
// video stream) writes out what it holds after each step (flushWav).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "output_file.h"

constexpr uint32_t WAV_HEADER_BYTES = 44;
// The data size readers know as "unspecified" (0xFFFFFFFF makes some of them
// warn); the RIFF size goes with it.
constexpr uint32_t WAV_UNKNOWN_DATA_BYTES = 0x7FFFF000u;
constexpr uint32_t WAV_FRAME_BYTES = 4;  // two 16-bit channels
// The RIFF size (36 + data bytes) must fit 32 bits.
constexpr uint64_t MAX_WAV_FRAMES = (0xFFFFFFFFull - (WAV_HEADER_BYTES - 8)) / WAV_FRAME_BYTES;
// Bytes gathered before each write: large enough that the file system takes
// them in large pieces, small enough to stay in the cache.
constexpr uint32_t WAV_BUFFER_BYTES = 256 * 1024;

struct WavWriter {
    OutputFile output;
    uint32_t rate;    // frames per second
    uint64_t frames;  // frames committed so far
    bool failed;      // a write failed; the file is not usable
    int error;        // errno of the first failure, 0 before one
    // Frames waiting to be written, as 16-bit values; WAV_BUFFER_BYTES plus
    // room for the largest request.
    std::unique_ptr<int16_t[]> buffer;
    uint32_t bufferedBytes;
};

// Opens the output (see OutputFile) and writes the first header: for a file
// with frameCount frames, the length the caller will write, or 0 when it is
// not known. False with errno set when it cannot be opened or the header
// cannot be written.
bool openWav(WavWriter& wav, const char* path, uint32_t rate, bool live = false,
             uint64_t frameCount = 0);
// Room for frameCount frames (at most WAV_MAX_ROOM_FRAMES) at the end of the
// buffer, to be filled with native 16-bit values and committed; null when the
// file failed or the request is too large. Writes what is buffered if needed.
constexpr uint32_t WAV_MAX_ROOM_FRAMES = 65536;
int16_t* wavFrameRoom(WavWriter& wav, uint32_t frameCount);
// Counts the first frameCount frames of the room just obtained as written.
// False when the file would pass MAX_WAV_FRAMES or a write fails.
bool commitWavFrames(WavWriter& wav, uint32_t frameCount);
// Appends frames (left, right interleaved): wavFrameRoom, a copy, commit.
bool writeWavFrames(WavWriter& wav, const int16_t* samples, uint32_t frameCount);
// Writes what is buffered, so a reader of the file has every frame committed
// so far; false when the write fails.
bool flushWav(WavWriter& wav);
// Writes what is buffered, rewrites the header with the final sizes (not on a
// stream) and closes the file. False when anything about the file failed;
// wav.error says why.
bool finishWav(WavWriter& wav);
// After finishWav: puts the file in place (see keepOutputFile).
bool keepWav(WavWriter& wav);
// After a failure: closes the file and removes what openWav made.
void discardWav(WavWriter& wav);
// The 44 header bytes for a file of frameCount frames.
void makeWavHeader(uint8_t* header, uint32_t rate, uint64_t frameCount);
