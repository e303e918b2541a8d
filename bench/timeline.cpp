// Whole frames of the intro: renderFrame plus the conversion of the frame for
// the screen, for a frame of each phase, beside a memcpy of one frame; and the
// program's start-up on the in-memory devices, up to the loading frame and up
// to the start of the music.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "display/row_convert.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "frame_memcpy.h"
#include "platform/memory/memory_video_device.h"
#include "platform/memory/virtual_wave_output.h"
#include "prepared_intro.h"
#include "render3d/scenes.h"

namespace {

constexpr float FRAME_DELTA = 1.67f;  // 60 frames a second

// Each iteration draws the frame at the same clock, so the phase stays put
// while the effects move on as they would.
void BM_FrameAndConversion(benchmark::State& state, float clock) {
    prepareOnce();
    std::vector<uint8_t> screen(PIXEL_COUNT * 4);
    for (auto _ : state) {
        timelineClock = clock;
        renderFrame(FRAME_DELTA, static_cast<int32_t>(state.iterations() % 64));
        for (int row = 0; row < SCREEN_HEIGHT; ++row) {
            copyRow32(framebuffer + row * SCREEN_WIDTH, screen.data() + row * SCREEN_WIDTH * 4,
                      SCREEN_WIDTH);
        }
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame);
BENCHMARK_CAPTURE(BM_FrameAndConversion, title, 10.0f);
BENCHMARK_CAPTURE(BM_FrameAndConversion, invitation, 50.0f);
BENCHMARK_CAPTURE(BM_FrameAndConversion, closing, 95.0f);

using Clock = std::chrono::steady_clock;
Clock::time_point startupBegan;
double secondsToLoadingFrame;

// The driver reads the clock first right after presenting the loading frame.
uint32_t markLoadingFrame() {
    if (secondsToLoadingFrame == 0.0) {
        secondsToLoadingFrame = std::chrono::duration<double>(Clock::now() - startupBegan).count();
    }
    return 0;
}

// Start-up with floop.xm from the build folder, which the build composes.
void BM_Startup(benchmark::State& state) {
    const std::filesystem::path module = std::filesystem::path(INTRO_BUILD_DIR) / "floop.xm";
    if (!std::filesystem::exists(module)) {
        state.SkipWithError("floop.xm is not built");
        return;
    }
    double loadingTotal = 0.0;
    for (auto _ : state) {
        resetMemoryVideo();
        resetVirtualWave();
        IntroPlatform platform{memoryVideoDevice(), markLoadingFrame, virtualWaveOutput()};
        platform.moduleFile = module.c_str();
        platform.drivenPlayback = true;
        secondsToLoadingFrame = 0.0;
        startupBegan = Clock::now();
        if (startIntro(platform) != 0) state.SkipWithError("start-up failed");
        loadingTotal += secondsToLoadingFrame;
        state.PauseTiming();
        finishIntro(nullptr);
        state.ResumeTiming();
    }
    state.counters["to_loading_frame_ms"] =
        benchmark::Counter(loadingTotal * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

}  // namespace
