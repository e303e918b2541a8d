// Converting one whole 512 x 384 frame with each row converter, beside a plain
// memcpy of the same 786,432 bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "display/row_convert.h"
#include "frame_memcpy.h"
#include "shared/framebuffer.h"

namespace {

// Every converter goes through one function that walks the frame row by row, so the registrations
// differ only in name and converter. Both buffers are built before the timed loop and reused by
// each iteration.
constexpr size_t FRAME_BYTES = PIXEL_COUNT * 4;

BENCHMARK(BM_MemcpyFrame);

void BM_ConvertFrame(benchmark::State& state, RowConverter converter) {
    const std::vector<uint32_t> source = testFrame();
    std::vector<uint8_t> destination(FRAME_BYTES);
    for (auto _ : state) {
        for (int row = 0; row < SCREEN_HEIGHT; ++row) {
            // Rows start 2,048 bytes apart in the destination whichever converter runs, even one
            // that packs its pixels tighter.
            converter(source.data() + row * SCREEN_WIDTH,
                      destination.data() + row * SCREEN_WIDTH * 4, SCREEN_WIDTH);
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Counts four bytes per pixel for every converter, so the rates compare as frames per second.
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK_CAPTURE(BM_ConvertFrame, copyRow32, copyRow32);
BENCHMARK_CAPTURE(BM_ConvertFrame, swapRow32, swapRow32);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow24Rgb, packRow24Rgb);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow24Bgr, packRow24Bgr);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow565Rgb, packRow565Rgb);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow565Bgr, packRow565Bgr);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow555Rgb, packRow555Rgb);
BENCHMARK_CAPTURE(BM_ConvertFrame, packRow555Bgr, packRow555Bgr);

}  // namespace
