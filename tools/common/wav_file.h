// Writes 16-bit stereo PCM to a WAV file: the canonical 44-byte header (RIFF,
// a 16-byte "fmt " chunk, "data") followed by the frames, every field little-
// endian. The header goes out first with sizes of 0 and is rewritten with the
// real sizes when the file is finished, so the length need not be known in
// advance. A WAV file's sizes are 32-bit: at most MAX_WAV_FRAMES fit.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_FRAME_BYTES = 4;  // two 16-bit channels
// The RIFF size (36 + data bytes) must fit 32 bits.
constexpr uint64_t MAX_WAV_FRAMES = (0xFFFFFFFFull - (WAV_HEADER_BYTES - 8)) / WAV_FRAME_BYTES;

struct WavWriter {
    std::FILE* file;
    uint32_t rate;    // frames per second
    uint64_t frames;  // frames written so far
    bool failed;      // a write failed; the file is not usable
};

// Creates (or truncates) the file and writes the provisional header. False
// with errno set when the file cannot be created or written.
bool openWav(WavWriter& wav, const char* path, uint32_t rate);
// Appends frames (left, right interleaved). False when the write fails or the
// file would pass MAX_WAV_FRAMES.
bool writeWavFrames(WavWriter& wav, const int16_t* samples, uint32_t frameCount);
// Rewrites the header with the final sizes and closes the file. False when
// anything about the file failed.
bool finishWav(WavWriter& wav);
// The 44 header bytes for a file of frameCount frames.
void makeWavHeader(uint8_t* header, uint32_t rate, uint64_t frameCount);
