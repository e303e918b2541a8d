// Builds a Sample in memory the way the loader leaves one: 16-bit values,
// SAMPLE_GUARD_VALUES of zero room after them, and the interpolation guard value
// at the loop end. The builder owns the data.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "music/song.h"

struct SampleBuilder {
    std::vector<int16_t> values;
    Sample sample{};

    // A loop of LOOP_NONE covers the whole sample, as the loader sets it.
    SampleBuilder(std::vector<int16_t> data, uint8_t loopType, uint32_t loopStart = 0,
                  uint32_t loopLength = 0)
        : values(std::move(data)) {
        const uint32_t length = static_cast<uint32_t>(values.size());
        values.resize(length + SAMPLE_GUARD_VALUES, 0);
        if (loopType == LOOP_NONE) {
            loopStart = 0;
            loopLength = length;
        }
        sample.data = values.data();
        sample.length = length;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        sample.bits = 16;
        sample.loopType = loopType;
        const uint32_t loopEnd = loopStart + loopLength;
        if (loopType == LOOP_FORWARD) values[loopEnd] = values[loopStart];
        if (loopType == LOOP_PINGPONG) values[loopEnd] = values[loopEnd - 1];
    }
    SampleBuilder(const SampleBuilder&) = delete;
    SampleBuilder& operator=(const SampleBuilder&) = delete;
};

// n values: first, first + increment, first + 2 x increment, ...
inline std::vector<int16_t> rampValues(size_t n, int first, int increment) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(first + increment * static_cast<int>(i));
    return v;
}
