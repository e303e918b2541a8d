// The wave output: what the audio output asks of the sound device. A 16-bit
// stereo PCM stream at a rate that plays one caller-owned buffer in an
// endless loop, re-reading its memory on every pass (so a block rewritten
// after it was played is heard on the next pass), and reports how many bytes
// it has consumed. Two implementations: SDL2 (sdl_wave_output) and a virtual
// one whose position its owner moves (virtual_wave_output), for tests and
// offline tools.
#pragma once

#include <cstdint>

// Bytes of one frame: a left and a right 16-bit sample, left first.
constexpr uint32_t WAVE_FRAME_BYTES = 4;

// Each member is called by the audio output only, on the caller's thread,
// except position, which the playback thread polls.
struct WaveOutput {
    // Opens the stream at rate frames per second, silent until play; false
    // when no device can be had (lastError says why).
    bool (*open)(int32_t rate);
    // Starts playing buffer (byteCount bytes, a whole number of frames) from
    // its first byte, over and over. The buffer must stay valid until reset
    // or close.
    void (*play)(const int16_t* buffer, uint32_t byteCount);
    // Bytes consumed since open or the last reset. 64 bits, so it does not
    // wrap (2^32 bytes would be 6.8 hours at 44100 Hz).
    uint64_t (*position)();
    // Stops playing, forgets the buffer and puts the position back to 0.
    void (*reset)();
    // Closes the stream; harmless when none is open.
    void (*close)();
    // Why the last open failed, for the start-up message.
    const char* (*lastError)();
};

// What a device reads when it wants byteCount bytes at position: the looped
// buffer's bytes from position modulo loopBytes on, wrapping to its start as
// often as needed. Shared by the device implementations so both loop alike.
void copyFromLoop(uint8_t* destination, uint32_t byteCount, const uint8_t* loop, uint32_t loopBytes,
                  uint64_t position);
