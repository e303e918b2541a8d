// Both scaling steps on the processor, from one 512 x 384 frame to the
// letterbox of common screens, beside a plain memcpy of the target's bytes
// (the least any way of filling it costs) and the whole-multiple step alone,
// for each kernel the processor runs.
#include "display/scale_steps.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame_memcpy.h"

namespace {

// Compares the throughput of filling a screen's letterbox by plain copying and by scaling. The
// memcpy baseline and the scaler take their target from the same planScaleSteps call and report
// the target's bytes, so for one screen size their rates compare directly. Planning, tap tables
// and buffers come before each timed loop, leaving only the pixel work inside it. The last
// benchmark times a fixed doubling with no screen plan.
BENCHMARK(BM_MemcpyFrame);

void BM_MemcpyTarget(benchmark::State& state, int32_t screenWidth, int32_t screenHeight) {
    const ScaleSteps steps = planScaleSteps(screenWidth, screenHeight, SCREEN_WIDTH, SCREEN_HEIGHT);
    // The cast comes first so the whole product is computed in size_t rather than in 32 bits.
    const size_t bytes = static_cast<size_t>(steps.target.width) * steps.target.height * 4;
    const std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        // Makes the compiler treat the copied bytes as read, together with the clobber below;
        // otherwise it could drop a copy whose result nobody uses.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK_CAPTURE(BM_MemcpyTarget, 1920x1080, 1920, 1080);
BENCHMARK_CAPTURE(BM_MemcpyTarget, 1280x720, 1280, 720);
BENCHMARK_CAPTURE(BM_MemcpyTarget, 1024x768, 1024, 768);

// What the SDL wing does for a screen: both steps, or the whole multiple
// alone where it fills the letterbox exactly.
void BM_ScaleToScreen(benchmark::State& state, ScaleKernel kernel, int32_t screenWidth,
                      int32_t screenHeight) {
    // Must come before any kernel call, since running instructions the processor lacks would end
    // the whole program; this way only the one entry is reported as skipped.
    if (!processorRunsScaleKernel(kernel)) {
        state.SkipWithError("the processor does not run this kernel");
        return;
    }
    const ScaleSteps steps = planScaleSteps(screenWidth, screenHeight, SCREEN_WIDTH, SCREEN_HEIGHT);
    const int32_t width = steps.target.width, height = steps.target.height;
    std::vector<ScaleTap> columns(width), rows(height);
    planScaleTaps(SCREEN_WIDTH, steps.multiple, width, columns.data());
    planScaleTaps(SCREEN_HEIGHT, steps.multiple, height, rows.data());
    const std::vector<uint32_t> source = testFrame();
    std::vector<uint32_t> destination(static_cast<size_t>(width) * height);
    // Working room for two rows of target width, allocated once so that the loop never pays for
    // it.
    std::vector<uint32_t> cache(2 * static_cast<size_t>(width));
    const bool exact = wholeMultipleIsEnough(steps);
    for (auto _ : state) {
        if (exact) {
            // Both strides are in bytes: a source row is 512 * 4 = 2048. This branch writes
            // SCREEN_WIDTH * multiple pixels a row, so it fits the destination only when that
            // equals the target width.
            expandByWholeMultipleWith(kernel, reinterpret_cast<const uint8_t*>(source.data()),
                                      SCREEN_WIDTH * 4,
                                      reinterpret_cast<uint8_t*>(destination.data()), width * 4,
                                      SCREEN_WIDTH, SCREEN_HEIGHT, 4, steps.multiple);
        } else {
            scaleBothStepsWith(kernel, source.data(), SCREEN_WIDTH * 4, columns.data(), width,
                               rows.data(), height, destination.data(), width * 4, cache.data());
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(destination.size()) * 4);
}
// The argument is used twice, pasted into the benchmark's name and as the enumerator, so it must
// be spelled exactly as in ScaleKernel. 1024x768 is exactly twice the frame each way, while a 4:3
// picture 1080 rows high would need a factor of 2.8125.
#define SCALE_AT(kernel)                                                                      \
    BENCHMARK_CAPTURE(BM_ScaleToScreen, kernel##_1920x1080, ScaleKernel::kernel, 1920, 1080); \
    BENCHMARK_CAPTURE(BM_ScaleToScreen, kernel##_1280x720, ScaleKernel::kernel, 1280, 720);   \
    BENCHMARK_CAPTURE(BM_ScaleToScreen, kernel##_1024x768, ScaleKernel::kernel, 1024, 768);   \
    BENCHMARK_CAPTURE(BM_ScaleToScreen, kernel##_2560x1440, ScaleKernel::kernel, 2560, 1440)
SCALE_AT(Scalar);
SCALE_AT(Sse2);
SCALE_AT(Avx2);

void BM_ExpandByTwo(benchmark::State& state) {
    const std::vector<uint32_t> source = testFrame();
    // Doubling both ways gives four target pixels for each source pixel. The target stride below
    // is 512 * 2 pixels * 4 bytes = 4096, written as SCREEN_WIDTH * 8.
    std::vector<uint32_t> destination(PIXEL_COUNT * 4);
    for (auto _ : state) {
        expandByWholeMultiple(reinterpret_cast<const uint8_t*>(source.data()), SCREEN_WIDTH * 4,
                              reinterpret_cast<uint8_t*>(destination.data()), SCREEN_WIDTH * 8,
                              SCREEN_WIDTH, SCREEN_HEIGHT, 4, 2);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(destination.size()) * 4);
}
BENCHMARK(BM_ExpandByTwo);

}  // namespace
