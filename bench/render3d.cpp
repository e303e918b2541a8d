// The two 3D scenes, one whole frame each (depth clear included), beside a
// plain memcpy of one 512 x 384 frame in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame_memcpy.h"
#include "render3d/rasterizer.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"
#include "shared/random.h"

namespace {

constexpr size_t FRAME_BYTES = PIXEL_COUNT * 4;
constexpr uint32_t BACKGROUND = 0x00101018;
constexpr float FRAME_DELTA = 1.67f;  // 60 frames a second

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
void BM_DrawScene(benchmark::State& state, int32_t selector, float sceneTime) {
    seedRandom(1);
    initScenes();
    std::vector<uint32_t> frame(PIXEL_COUNT, BACKGROUND);
    for (auto _ : state) {
        // Row 0 starts a beat every frame, so the tube is drawn with the pulse.
        drawScene(frame.data(), FRAME_DELTA, selector, sceneTime, 0);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_DrawScene, tubeA, SCENE_TUBES, 10.0f);
BENCHMARK_CAPTURE(BM_DrawScene, tubeB, SCENE_TUBES, 40.0f);
BENCHMARK_CAPTURE(BM_DrawScene, sphereRain, SCENE_SPHERE_RAIN, 0.0f);

}  // namespace
