// Loading a module of about 1.5 MB from memory: 64 busy patterns of 8
// channels and 16 instruments with two 8- or 16-bit samples each, so the time
// is mostly sample decoding, the part that grows with the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "compose/xm_writer.h"
#include "music/memory_file_hooks.h"
#include "music/song_life.h"
#include "music/xm_loader.h"

namespace {

// Builds a synthetic module once, registers its bytes under a file name and times loading it by
// that name. The content is computed from fixed seeds, so each run loads the same bytes. Each
// iteration also frees its song, so the reported time covers loading and freeing together.
constexpr int CHANNELS = 8;
constexpr int PATTERNS = 64;
constexpr int INSTRUMENTS = 16;
constexpr size_t SAMPLE_BYTES = 44000;  // two per instrument: 1.4 MB, 1.5 MB with the patterns

XmPattern busyPattern(int seed) {
    XmPattern pattern = XmPattern::filled(64, CHANNELS);
    for (int row = 0; row < 64; ++row) {
        for (int channel = 0; channel < CHANNELS; ++channel) {
            // Fills every other cell like a chessboard, 256 of 512, and an odd seed swaps the
            // filled and empty ones.
            if ((row + channel + seed) % 2) continue;
            // The remainder keeps notes within 1 to 96: row 63 with seed 63 gives 1 + 378 % 96 =
            // 91.
            pattern.cell(row, channel) = {uint8_t(1 + (row * 5 + seed) % 96),
                                          uint8_t(1 + channel % INSTRUMENTS), uint8_t(0x40),
                                          uint8_t(row % 16), uint8_t(seed)};
        }
    }
    return pattern;
}

// Values come from a linear congruential generator whose unsigned arithmetic wraps by definition.
// The top bits are taken because the low ones repeat after short periods. Seed 0 first steps to
// 1013904223, which gives 60 as an 8-bit value.
XmSample noiseSample(bool sixteenBit, uint32_t seed) {
    XmSample sample;
    sample.sixteenBit = sixteenBit;
    sample.values.resize(SAMPLE_BYTES / (sixteenBit ? 2 : 1));
    for (int16_t& value : sample.values) {
        seed = seed * 1664525u + 1013904223u;
        value = int16_t(sixteenBit ? int16_t(seed >> 16) : int8_t(seed >> 24));
    }
    sample.loop = 1;
    // Loop bounds count values, not bytes: 22000 16-bit values loop from 11000 for 5500, ending at
    // 16500, inside the sample.
    sample.loopStart = uint32_t(sample.values.size() / 2);
    sample.loopLength = uint32_t(sample.values.size() / 4);
    return sample;
}

std::vector<uint8_t> largeModule() {
    XmModule module;
    module.channelCount = CHANNELS;
    // Leaves the order list holding just 0 to 63, one entry for each pattern.
    module.orders.clear();
    for (int p = 0; p < PATTERNS; ++p) {
        module.orders.push_back(uint8_t(p));
        module.patterns.push_back(busyPattern(p));
    }
    for (int i = 0; i < INSTRUMENTS; ++i) {
        XmInstrument instrument;
        // Odd instruments are 16-bit and even ones 8-bit; the offset of 100 keeps all 32 seeds
        // different.
        instrument.samples = {noiseSample(i % 2 == 1, uint32_t(i)),
                              noiseSample(i % 2 == 1, uint32_t(i + 100))};
        instrument.volumeEnvelope.points = {{0, 64}, {20, 32}, {40, 0}};
        instrument.volumeEnvelope.type = 1;
        module.instruments.push_back(instrument);
    }
    return writeXm(module);
}

void BM_LoadSongFromMemory(benchmark::State& state) {
    const std::vector<uint8_t> bytes = largeModule();
    installMemoryFileHooks();
    if (!addMemoryFile("bench.xm", bytes.data(), bytes.size())) {
        state.SkipWithError("cannot register the module");
        return;
    }
    for (auto _ : state) {
        Song* song = loadSong("bench.xm", nullptr);
        if (!song) {
            state.SkipWithError("the module did not load");
            return;
        }
        benchmark::DoNotOptimize(song);
        // Without this, each iteration would leave another loaded song in memory.
        freeSong(song);
    }
    // Counts the file's bytes, not the decoded samples, so the rate is file size loaded per
    // second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
    clearMemoryFiles();
}
BENCHMARK(BM_LoadSongFromMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
