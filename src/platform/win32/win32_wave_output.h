// The WaveOutput over the waveform audio calls: one looping buffer queued
// once, its position read in bytes.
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
