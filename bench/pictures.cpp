// The per-frame fades beside a plain memcpy of one frame, and the one-off
// picture preparation that runs behind the loading frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "frame_memcpy.h"
#include "shared/framebuffer.h"

namespace {

constexpr size_t FRAME_BYTES = PIXEL_COUNT * 4;

BENCHMARK(BM_MemcpyFrame);

void BM_FadePicture(benchmark::State& state) {
    const std::vector<uint32_t> source = testFrame();
    std::vector<uint32_t> destination(PIXEL_COUNT);
    for (auto _ : state) {
        fadePicture(source.data(), destination.data(), 127);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_FadePicture);

void BM_FadeFramebuffer(benchmark::State& state) {
    std::vector<uint32_t> frame = testFrame();
    for (auto _ : state) {
        // Level 255 keeps the frame from going black over the iterations.
        fadeFramebuffer(frame.data(), 255);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_FadeFramebuffer);

void BM_ColouriseTitle(benchmark::State& state) {
    std::vector<uint8_t> grey(PIXEL_COUNT);
    for (int i = 0; i < PIXEL_COUNT; ++i)
        grey[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint32_t> destination(PIXEL_COUNT);
    for (auto _ : state) {
        colourisePicture(grey.data(), destination.data(), SCREEN_WIDTH, SCREEN_HEIGHT, TITLE_HUE,
                         TITLE_SATURATION);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColouriseTitle)->Unit(benchmark::kMicrosecond);

// Everything the start-up prepares from the embedded artwork; goal: under 10 ms.
void BM_PreparePictures(benchmark::State& state) {
    for (auto _ : state) {
        preparePictures();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PreparePictures)->Unit(benchmark::kMillisecond);

}  // namespace
