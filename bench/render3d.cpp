// The two 3D scenes, one whole frame each (depth clear included), and the
// whole invitation frame at its heaviest, beside a plain memcpy of one 512 x
// 384 frame in the same run. The tube scene is measured both on a beat (the
// pulse exaggerates the perspective and about doubles the pixels) and between
// beats, as most frames are.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver/timeline.h"
#include "frame_memcpy.h"
#include "prepared_intro.h"
#include "render3d/rasterizer.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"
#include "shared/random.h"

namespace {

constexpr uint32_t BACKGROUND = 0x00101018;
constexpr float FRAME_DELTA = 1.67f;  // 60 frames a second
// Music rows: a beat starts on every 16th row, so row 0 pulses and row 1 does
// not (with the pulse at 0, it stays there).
constexpr int32_t BEAT_ROW = 0;
constexpr int32_t OFF_BEAT_ROW = 1;
// The heaviest invitation frame: tube B risen to its place (the larger tube),
// the scroller's text on the screen and the fade-out pass over the frame.
constexpr float HEAVIEST_INVITATION_CLOCK = 77.0f;

BENCHMARK(BM_MemcpyFrame);

void BM_ClearDepthBuffer(benchmark::State& state) {
    for (auto _ : state) {
        clearDepthBuffer();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearDepthBuffer);

// The background is laid once; the scenes draw over what the last frame left,
// which costs the same as drawing over a fresh copy.
void BM_DrawScene(benchmark::State& state, int32_t selector, float sceneTime, int32_t row) {
    seedRandom(1);
    initScenes();
    beatPulse = 0.0f;
    std::vector<uint32_t> frame(PIXEL_COUNT, BACKGROUND);
    for (auto _ : state) {
        drawScene(frame.data(), FRAME_DELTA, selector, sceneTime, row);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_DrawScene, tubeA, SCENE_TUBES, 10.0f, BEAT_ROW);
BENCHMARK_CAPTURE(BM_DrawScene, tubeB, SCENE_TUBES, 40.0f, BEAT_ROW);
BENCHMARK_CAPTURE(BM_DrawScene, tubeA_offBeat, SCENE_TUBES, 10.0f, OFF_BEAT_ROW);
BENCHMARK_CAPTURE(BM_DrawScene, tubeB_offBeat, SCENE_TUBES, 40.0f, OFF_BEAT_ROW);
BENCHMARK_CAPTURE(BM_DrawScene, sphereRain, SCENE_SPHERE_RAIN, 0.0f, 0);

// renderFrame at the same clock every iteration: background, scroller, tube
// and fade, while the tube goes on turning as it would.
void BM_InvitationFrame(benchmark::State& state, int32_t row) {
    prepareOnce();
    beatPulse = 0.0f;
    for (auto _ : state) {
        timelineClock = HEAVIEST_INVITATION_CLOCK;
        renderFrame(FRAME_DELTA, row);
        benchmark::DoNotOptimize(framebuffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_InvitationFrame, onBeat, BEAT_ROW);
BENCHMARK_CAPTURE(BM_InvitationFrame, offBeat, OFF_BEAT_ROW);

}  // namespace
