// Rendering one whole pass of a 32-channel module the way xm2wav does: blocks
// of the audio output's length through the shared render routine, converted
// to 16-bit. The x_realtime counter is seconds of music rendered per second
// of work (the real-time factor); bench/compare_players.sh sets it beside
// other players on the same module.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "compose/example_modules.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/song_render.h"
#include "music/xm_loader.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr int32_t ROWS_PER_PATTERN = 64;

Song* manyChannelSong() {
    static const std::vector<uint8_t> bytes = writeXm(example_modules::manyChannelModule());
    static Song* song = [] {
        installMemoryFileHooks();
        addMemoryFile("many.xm", bytes.data(), bytes.size());
        return loadSong("many.xm", nullptr);
    }();
    return song;
}

void BM_WholeSongManyChannels(benchmark::State& state) {
    Song* song = manyChannelSong();
    if (song == nullptr) {
        state.SkipWithError("the example module did not load");
        return;
    }
    prepareSongRender(song, RATE);
    const int32_t blockFrames = blockFramesForRate(RATE);
    std::vector<float> mix(2 * static_cast<size_t>(blockFrames));
    std::vector<int16_t> output(2 * static_cast<size_t>(blockFrames));
    // The module keeps its speed and tempo: every row lasts speed ticks.
    const int64_t passFrames = int64_t{example_modules::MANY_CHANNEL_PATTERNS} * ROWS_PER_PATTERN *
                               song->defaultSpeed * song->samplesPerTick;
    for (auto _ : state) {
        prepareSongRender(song, RATE);
        for (int64_t done = 0; done < passFrames; done += blockFrames) {
            const int32_t n =
                static_cast<int32_t>(std::min<int64_t>(blockFrames, passFrames - done));
            renderSongFrames(song, mix.data(), output.data(), n, nullptr);
            benchmark::DoNotOptimize(output.data());
        }
    }
    const double passSeconds = static_cast<double>(passFrames) / RATE;
    state.counters["x_realtime"] = benchmark::Counter(
        passSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSongManyChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
