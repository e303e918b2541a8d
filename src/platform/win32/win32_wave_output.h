// The WaveOutput over the waveform audio calls: one looping buffer queued
// once, its position read in bytes; without a device, the position follows
// the clock until one can be opened.
#pragma once

#include <cstdint>

#include "platform/wave_output.h"

const WaveOutput* win32WaveOutput();

// The device counts played bytes in 32 bits (a wrap every 6.8 hours at 44100
// Hz); the position is widened to 64 by counting the wraps between readings,
// which come far more often than that.
struct PlayedBytes {
    uint32_t last;  // the device's count at the last reading
    uint64_t wrapped;
};

inline uint64_t widenPlayedBytes(PlayedBytes& played, uint32_t deviceBytes) {
    if (deviceBytes < played.last) played.wrapped += uint64_t{1} << 32;
    played.last = deviceBytes;
    return played.wrapped + deviceBytes;
}

// Without a device the stream is taken as heard on the clock: whole frames of
// elapsedMs at rate, in bytes.
inline uint64_t clockPlayedBytes(uint32_t elapsedMs, int32_t rate) {
    return uint64_t{elapsedMs} * static_cast<uint32_t>(rate) / 1000 * WAVE_FRAME_BYTES;
}

// A device taken up while the stream plays starts where the stream is: the
// loop from byte from (a frame in it) to its end, then from its start up to
// from, looped as one. from is 0 when one stretch covers the whole loop.
struct LoopStretches {
    uint32_t from;
    uint32_t firstBytes, secondBytes;  // secondBytes is 0 when from is 0
};

inline LoopStretches loopFrom(uint64_t streamBytes, uint32_t loopBytes) {
    const auto from = static_cast<uint32_t>(streamBytes % loopBytes);
    return {from, loopBytes - from, from};
}
