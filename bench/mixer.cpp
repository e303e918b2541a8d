// Mixing all 32 voices, each on a looped 16-bit sample at its own step: one
// tick of steady volumes, and short calls whose volumes change every time so
// that every frame is ramped, with each mixing kernel. Items are voice-frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "music/mixer.h"

namespace {

constexpr uint32_t SAMPLE_LENGTH = 20000;
constexpr int32_t TICK_FRAMES = 882;  // 125 BPM at 44100 Hz

struct Bank {
    std::vector<int16_t> data[2];
    Sample samples[2];
};

// A forward-looped and a ping-pong sample of noise-like values, each with its
// guard value and room, as the loader leaves them.
Bank& bank() {
    static Bank bank = [] {
        Bank b{};
        for (int s = 0; s < 2; ++s) {
            b.data[s].assign(SAMPLE_LENGTH + SAMPLE_GUARD_VALUES, 0);
            for (uint32_t i = 0; i < SAMPLE_LENGTH; ++i) {
                b.data[s][i] = static_cast<int16_t>((i * 2654435761u) >> 17);
            }
            Sample& sample = b.samples[s];
            sample.data = b.data[s].data();
            sample.length = SAMPLE_LENGTH;
            sample.loopStart = 5000;
            sample.loopLength = SAMPLE_LENGTH - 5000;
            sample.bits = 16;
            sample.loopType = s == 0 ? LOOP_FORWARD : LOOP_PINGPONG;
            b.data[s][SAMPLE_LENGTH] =
                s == 0 ? b.data[s][sample.loopStart] : b.data[s][SAMPLE_LENGTH - 1];
        }
        return b;
    }();
    return bank;
}

void startVoices() {
    setOutputRate(44100);
    clearVoices();
    for (int i = 0; i < MIXED_VOICES; ++i) {
        Voice& voice = voices[i];
        voice.sample = &bank().samples[i % 2];
        voice.direction = DIRECTION_FORWARD;
        // Steps from about 0.19 to 2.6 samples per frame.
        const uint64_t step = (uint64_t{1} << 32) / 5 + static_cast<uint64_t>(i) * 0x14F8B588u;
        voice.stepWhole = static_cast<uint32_t>(step >> 32);
        voice.stepFraction = static_cast<uint32_t>(step);
        voice.leftVolume = voice.currentLeft = static_cast<uint8_t>(40 + 5 * i);
        voice.rightVolume = voice.currentRight = static_cast<uint8_t>(200 - 5 * i);
    }
}

// Benchmarks take the kernel as their argument; the processor may lack it.
bool selectKernel(benchmark::State& state) {
    if (selectMixKernel(static_cast<MixKernel>(state.range(0)))) return true;
    state.SkipWithError("this processor lacks the kernel");
    return false;
}

void kernelArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("kernel");
    for (const MixKernel kernel : {MixKernel::Portable, MixKernel::Avx2, MixKernel::Avx512})
        benchmark->Arg(static_cast<int>(kernel));
}

void BM_MixSteady(benchmark::State& state) {
    if (!selectKernel(state)) return;
    startVoices();
    std::vector<float> block(2 * TICK_FRAMES);
    for (auto _ : state) {
        std::memset(block.data(), 0, block.size() * sizeof(float));
        mixVoices(block.data(), TICK_FRAMES);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MIXED_VOICES * TICK_FRAMES);
}
BENCHMARK(BM_MixSteady)->Apply(kernelArguments);

void BM_MixRamped(benchmark::State& state) {
    if (!selectKernel(state)) return;
    startVoices();
    const int32_t frames = outputTiming.RAMP_LENGTH;
    std::vector<float> block(2 * frames);
    for (auto _ : state) {
        for (int i = 0; i < MIXED_VOICES; ++i)
            voices[i].leftVolume ^= 0x20;
        std::memset(block.data(), 0, block.size() * sizeof(float));
        mixVoices(block.data(), frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MIXED_VOICES * frames);
}
BENCHMARK(BM_MixRamped)->Apply(kernelArguments);

void BM_ConvertBlock(benchmark::State& state) {
    std::vector<float> source(2 * TICK_FRAMES);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(i * 97 % 80000) - 40000.0f;
    std::vector<int16_t> destination(2 * TICK_FRAMES);
    for (auto _ : state) {
        convertBlock(destination.data(), source.data(), TICK_FRAMES);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * TICK_FRAMES);
}
BENCHMARK(BM_ConvertBlock);

}  // namespace
