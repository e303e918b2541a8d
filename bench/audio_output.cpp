// The audio output's cost and timing on a busy 32-channel module (a note on
// every channel every other row, vibrato, volume slides and portamento, a
// volume envelope on every instrument, speed 3 at 150 BPM, so many ticks).
//
// BM_FillBlock: one 20 ms block rendered by fillBlock, after the ring's first
// two seconds; share_of_block_pct is its time as a share of the block's
// duration.
// BM_SteadyPlayLag: plays the module for a few seconds through SDL's audio
// (its dummy driver unless SDL_AUDIODRIVER names another) with the real
// playback thread, and measures how long after the device finished a block
// the thread re-renders it: the lag behind the device, and the margin left
// of the ring.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "music/audio_output.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/xm_loader.h"
#include "platform/sdl_wave_output.h"
#include "platform/virtual_wave_output.h"
#include "support/xm_writer.h"

namespace {

constexpr int CHANNELS = 32;
constexpr int PATTERNS = 4;
constexpr int INSTRUMENTS = 8;
constexpr int32_t RATE = 44100;

XmSample loopedSample(uint32_t seed) {
    XmSample sample;
    sample.sixteenBit = true;
    sample.values.resize(8000);
    for (size_t i = 0; i < sample.values.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // A saw with a little noise: audible pitch, every value different.
        sample.values[i] = int16_t(int(i % 200) * 120 - 12000 + int(seed >> 26));
    }
    sample.loop = 1;
    sample.loopStart = 2000;
    sample.loopLength = 6000;
    return sample;
}

XmPattern busyPattern(int seed) {
    XmPattern pattern = XmPattern::filled(64, CHANNELS);
    const uint8_t effects[] = {0x4, 0xA, 0x3, 0x0};  // vibrato, volume slide, tone porta, arpeggio
    const uint8_t parameters[] = {0x46, 0x02, 0x10, 0x37};
    for (int row = 0; row < 64; ++row) {
        for (int channel = 0; channel < CHANNELS; ++channel) {
            XmCell& cell = pattern.cell(row, channel);
            const int kind = (row / 2 + channel + seed) % 4;
            cell.effect = effects[kind];
            cell.parameter = parameters[kind];
            if ((row + channel) % 2 == 0) {
                cell.note = uint8_t(25 + (row * 7 + channel * 5 + seed) % 48);
                cell.instrument = uint8_t(1 + (channel + seed) % INSTRUMENTS);
            }
        }
    }
    return pattern;
}

std::vector<uint8_t> busyModule() {
    XmModule module;
    module.channelCount = CHANNELS;
    module.defaultSpeed = 3;
    module.defaultBpm = 150;
    module.orders.clear();
    for (int p = 0; p < PATTERNS; ++p) {
        module.orders.push_back(uint8_t(p));
        module.patterns.push_back(busyPattern(p));
    }
    for (int i = 0; i < INSTRUMENTS; ++i) {
        XmInstrument instrument;
        instrument.samples = {loopedSample(uint32_t(i))};
        instrument.volumeEnvelope.points = {{0, 64}, {8, 40}, {30, 50}, {60, 20}};
        instrument.volumeEnvelope.type = 1;
        instrument.fadeout = 200;
        module.instruments.push_back(instrument);
    }
    return writeXm(module);
}

// Loads the module through the memory hooks; null (with the benchmark
// skipped) when it does not load.
Song* loadBusyModule(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = busyModule();
    installMemoryFileHooks();
    clearMemoryFiles();
    Song* song = nullptr;
    if (addMemoryFile("busy.xm", bytes.data(), bytes.size())) song = loadSong("busy.xm", nullptr);
    if (song == nullptr) state.SkipWithError("the module did not load");
    return song;
}

void BM_FillBlock(benchmark::State& state) {
    resetVirtualWave();
    useWaveOutput(virtualWaveOutput());
    Song* song = loadBusyModule(state);
    if (song == nullptr) return;
    if (!openAudio(RATE) || !startSongDriven(song)) {
        state.SkipWithError("the virtual device did not start");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        fillBlock();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double blockSeconds = double(audioOutput.blockFrames) / RATE;
    state.counters["block_ms"] = blockSeconds * 1000.0;
    state.counters["share_of_block_pct"] =
        elapsed.count() / double(state.iterations()) / blockSeconds * 100.0;
    int sounding = 0;
    for (int v = 0; v < MIXED_VOICES; ++v)
        sounding += voices[v].sample != nullptr;
    state.counters["voices_sounding"] = sounding;
    freeSong(song);
    closeAudio();
    clearMemoryFiles();
}
BENCHMARK(BM_FillBlock)->Unit(benchmark::kMicrosecond);

// What the playback thread's ticks saw: for each block of the song, the
// device's position at the first tick rendered in it.
struct LagProbe {
    TickHandler replay;                          // the song's own tick handler
    int64_t framesRendered;                      // song frames before the current tick
    std::vector<int64_t> devicePositionAtBlock;  // -1 until the block is reached
    int32_t blockFrames;
} probe;

void probedTick(Song* song) {
    const int64_t block = probe.framesRendered / probe.blockFrames;
    if (block < int64_t(probe.devicePositionAtBlock.size()) &&
        probe.devicePositionAtBlock[block] < 0) {
        probe.devicePositionAtBlock[block] =
            int64_t(sdlWaveOutput()->position() / WAVE_FRAME_BYTES);
    }
    if (probe.replay != nullptr) probe.replay(song);
    probe.framesRendered += std::max(song->samplesPerTick, 1);
}

void BM_SteadyPlayLag(benchmark::State& state) {
    constexpr int PLAY_SECONDS = 5;
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // silent unless the user picks a driver
    useWaveOutput(sdlWaveOutput());
    Song* song = loadBusyModule(state);
    if (song == nullptr) return;
    if (!openAudio(RATE)) {
        state.SkipWithError(audioFailure());
        return;
    }
    const int32_t blockFrames = audioOutput.blockFrames;
    const int32_t ringBlocks = audioOutput.blockCount;
    probe = LagProbe{song->tickHandler, 0, std::vector<int64_t>(RATE / blockFrames * 20, -1),
                     blockFrames};
    song->tickHandler = probedTick;
    for (auto _ : state) {
        startSong(song);
        std::this_thread::sleep_for(std::chrono::seconds(PLAY_SECONDS));
        stopSong(song);
    }
    // Block g re-renders the ring block the device played as block g - ring;
    // the device finished that at frame (g - ring + 1) x blockFrames.
    double sumMs = 0, maxMs = 0;
    int counted = 0;
    for (size_t g = ringBlocks; g < probe.devicePositionAtBlock.size(); ++g) {
        const int64_t position = probe.devicePositionAtBlock[g];
        if (position < 0) break;
        const int64_t finished = (int64_t(g) - ringBlocks + 1) * blockFrames;
        const double lagMs = double(position - finished) * 1000.0 / RATE;
        sumMs += lagMs;
        maxMs = std::max(maxMs, lagMs);
        ++counted;
    }
    const double ringMs = double(ringBlocks) * blockFrames * 1000.0 / RATE;
    state.counters["blocks_refilled"] = counted;
    state.counters["lag_mean_ms"] = counted > 0 ? sumMs / counted : 0.0;
    state.counters["lag_max_ms"] = maxMs;
    state.counters["ahead_of_speaker_min_ms"] = ringMs - maxMs;
    state.SetLabel(SDL_GetCurrentAudioDriver() != nullptr ? SDL_GetCurrentAudioDriver() : "?");
    freeSong(song);
    closeAudio();
    clearMemoryFiles();
}
BENCHMARK(BM_SteadyPlayLag)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
