// The audio output's cost and timing on the busy 32-channel example module
// that the whole-song benchmark also renders.
//
// BM_FillBlock: one 20 ms block rendered by fillBlock, after the ring's first
// two seconds; share_of_block_pct is its time as a share of the block's
// duration.
// BM_DeviceRead: what a device's callback does for 1024 frames at a
// position inside the published stretch, against the same copy from a loop
// that is readable throughout (the plain looped copy): the cost of the
// hand-over on the device's side.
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

#include "compose/example_modules.h"
#include "compose/xm_writer.h"
#include "music/audio_output.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/xm_loader.h"
#include "platform/memory/virtual_wave_output.h"
#include "platform/sdl/sdl_wave_output.h"

namespace {

constexpr int32_t RATE = 44100;

// Loads the module through the memory hooks; null (with the benchmark
// skipped) when it does not load.
Song* loadBusyModule(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = writeXm(example_modules::manyChannelModule());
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

void BM_DeviceRead(benchmark::State& state) {
    constexpr uint32_t CALLBACK_FRAMES = 1024;
    constexpr uint32_t RING_FRAMES = 100 * 884;
    static std::vector<int16_t> ring(2 * RING_FRAMES, 1);
    std::vector<uint8_t> callback(CALLBACK_FRAMES * WAVE_FRAME_BYTES);
    const bool published = state.range(0) != 0;
    // Three rings into the stream, with the ring rendered a second ahead.
    const uint64_t start = uint64_t{3} * RING_FRAMES * WAVE_FRAME_BYTES;
    std::atomic<uint64_t> publishedEnd{start + RATE * WAVE_FRAME_BYTES};
    const WaveLoop loop = {ring.data(), RING_FRAMES * WAVE_FRAME_BYTES,
                           published ? &publishedEnd : nullptr};
    uint64_t offset = 0;  // moves on each time, within the published half second
    for (auto _ : state) {
        copyFromLoop(callback.data(), static_cast<uint32_t>(callback.size()), loop, start + offset);
        benchmark::DoNotOptimize(callback.data());
        offset = (offset + 4 * WAVE_FRAME_BYTES) % (RATE / 2 * WAVE_FRAME_BYTES);
    }
    state.SetLabel(published ? "published stretch" : "whole loop");
}
BENCHMARK(BM_DeviceRead)->Arg(1)->Arg(0);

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
