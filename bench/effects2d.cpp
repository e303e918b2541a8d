// The per-frame 2D effects of the title and invitation phases, each beside a
// plain memcpy of one frame: the dot field at its densest zoom and at the zoom
// where its dots grow largest, the banner alone, and the scroller with the
// banner at its busiest moment.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effects2d/banner.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dot_kernels.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "frame_memcpy.h"
#include "prepared_intro.h"
#include "shared/framebuffer.h"

namespace {

constexpr size_t FRAME_BYTES = PIXEL_COUNT * 4;

BENCHMARK(BM_MemcpyFrame);

// frameDelta 0 holds the angles, so every iteration draws the same field; the
// cost does not depend on how dark the frame already is.
void BM_DrawDotField(benchmark::State& state, float zoomAngle, float driftAngle) {
    prepareOnce();
    std::memcpy(framebuffer, titlePicture, FRAME_BYTES);
    dotZoomAngle = zoomAngle;
    dotDriftAngle = driftAngle;
    for (auto _ : state) {
        drawDotField(0.0f);
        benchmark::ClobberMemory();
    }
}
// Zoom 31: all 1,320 grid points on the screen, about 21-pixel dots on the word.
BENCHMARK_CAPTURE(BM_DrawDotField, densest, 1.5707964f, 0.0f);
// Zoom 1.28: the dots reach 255 pixels; this drift puts three of them on the word.
BENCHMARK_CAPTURE(BM_DrawDotField, largestDots, 4.5173f, 2.5f);

// The densest field through the narrower kernels, as processors without the
// widest would draw it.
void BM_DrawDotFieldKernel(benchmark::State& state, DotKernel kernel) {
    const DotKernel chosen = dotKernel();
    if (!selectDotKernel(kernel)) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    BM_DrawDotField(state, 1.5707964f, 0.0f);
    selectDotKernel(chosen);
}
BENCHMARK_CAPTURE(BM_DrawDotFieldKernel, densestAvx2, DotKernel::Avx2);
BENCHMARK_CAPTURE(BM_DrawDotFieldKernel, densestPortable, DotKernel::Portable);

// Mid-way through a line, standing still, so every iteration draws the same board.
void BM_UpdateBanner(benchmark::State& state) {
    prepareOnce();
    bannerPhase = 0.5f;
    for (auto _ : state) {
        updateBanner(framebuffer, 0.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateBanner);

// t = 20: eleven lines on the screen at once, the most the schedule shows.
void BM_DrawScroller(benchmark::State& state) {
    prepareOnce();
    std::memcpy(framebuffer, scrollerBackground, FRAME_BYTES);
    bannerPhase = 0.5f;
    for (auto _ : state) {
        drawScroller(0.0f, 20.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawScroller);

}  // namespace
