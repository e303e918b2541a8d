// The yardstick every frame benchmark stands beside: a plain memcpy of one
// 512 x 384 frame of 0x00RRGGBB pixels, registered by each program that
// includes it with BENCHMARK(BM_MemcpyFrame).
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "shared/framebuffer.h"

inline void BM_MemcpyFrame(benchmark::State& state) {
    constexpr size_t FRAME_BYTES = PIXEL_COUNT * sizeof(uint32_t);
    std::vector<uint32_t> source(PIXEL_COUNT);
    for (int i = 0; i < PIXEL_COUNT; ++i)
        source[i] = (i * 2654435761u) & 0x00FFFFFF;
    std::vector<uint32_t> destination(PIXEL_COUNT);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
