// A whole pass of the driven run at 60 frames a second, as introcapture renders it:
// the average cost of renderFrame plus conversion, the heaviest frame of the
// invitation phase, and the cost of one block of music. The web edition's
// measuring page (index.html?bench) reports the same figures from the
// browser, for comparison on the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "driver/driven_run.h"
#include "driver/frame_pass.h"
#include "platform/memory/memory_video_device.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void BM_FramePass(benchmark::State& state) {
    const std::filesystem::path module = std::filesystem::path(INTRO_BUILD_DIR) / "floop.xm";
    if (!std::filesystem::exists(module)) {
        state.SkipWithError("floop.xm is not built");
        return;
    }
    FramePassFigures figures{};
    for (auto _ : state) {
        resetMemoryVideo();
        DrivenSetup setup{memoryVideoDevice()};
        setup.moduleFile = module.c_str();
        if (startDrivenRun(setup) != 0) {
            state.SkipWithError("start-up failed");
            return;
        }
        figures = measureFramePass(nowMs);
        finishDrivenRun();
    }
    state.counters["frames"] = figures.frames;
    state.counters["average_frame_ms"] = figures.averageFrameMs;
    state.counters["slowest_frame_ms"] = figures.slowestFrameMs;
    state.counters["frames_over_4ms"] = figures.framesOverBudget;
    state.counters["heaviest_invitation_ms"] = figures.heaviestInvitationMs;
    state.counters["heaviest_at_clock"] = figures.heaviestInvitationClock;
    state.counters["fill_block_ms"] = figures.averageFillBlockMs;
}
BENCHMARK(BM_FramePass)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
