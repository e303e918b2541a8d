// The yardstick every frame benchmark stands beside: a plain memcpy of one
// 512 x 384 frame of 0x00RRGGBB pixels, registered by each program that
// includes it with BENCHMARK(BM_MemcpyFrame); and a test frame to work on.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "shared/framebuffer.h"

// A frame of scattered colours, the same in every run.
inline std::vector<uint32_t> testFrame() {
    std::vector<uint32_t> frame(PIXEL_COUNT);
    for (int i = 0; i < PIXEL_COUNT; ++i)
        frame[i] = (i * 2654435761u) & 0x00FFFFFF;
    return frame;
}

inline void BM_MemcpyFrame(benchmark::State& state) {
    constexpr size_t FRAME_BYTES = PIXEL_COUNT * sizeof(uint32_t);
    const std::vector<uint32_t> source = testFrame();
    std::vector<uint32_t> destination(PIXEL_COUNT);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
