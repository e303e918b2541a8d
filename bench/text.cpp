// Drawing one line of the invitation text, the longest one (51 characters),
// while it appears, while it holds and while it fades out.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects2d/text.h"
#include "shared/framebuffer.h"

namespace {

constexpr char LONGEST_LINE[] = "the party place: 12 km from the station, by bus 4/5";
static_assert(sizeof LONGEST_LINE - 1 == 51);

void BM_DrawTextLine(benchmark::State& state, float t) {
    prepareFont();
    std::vector<uint32_t> frame(PIXEL_COUNT, 0x203040);
    for (auto _ : state) {
        drawTextLine(frame.data(), LONGEST_LINE, 160, 60, t);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_DrawTextLine, appearing, 0.7f);
BENCHMARK_CAPTURE(BM_DrawTextLine, holding, 6.0f);
BENCHMARK_CAPTURE(BM_DrawTextLine, fadingOut, 15.2f);

}  // namespace
