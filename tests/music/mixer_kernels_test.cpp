// Every mixing kernel must give the bits the mixer's arithmetic fixes
// (double-precision interpolation, every product and sum rounded to double,
// every destination value stored back as single precision after each voice,
// 32.32 positions): golden hashes of mixed output, and a check of the product
// rounding, which hashes seldom see. The hashes cover the raw float frames,
// not the 16-bit conversion, so that a deviation in the last bit of a float
// shows. On a mismatch the test prints the new hash: update it only for a
// deliberate change of the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "compose/example_modules.h"
#include "music/mixer.h"
#include "music/song_render.h"
#include "support/mix_kernel_choice.h"
#include "support/replay_fixture.h"
#include "support/sample_builder.h"

namespace {

// FNV-1a over the bytes of values.
struct Hash {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(const void* bytes, size_t size) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 0x100000001B3ull;
    }
    template <typename T>
    void add(const std::vector<T>& values) {
        add(values.data(), values.size() * sizeof(T));
    }
};

struct Random {
    uint32_t state;
    uint32_t next(uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint32_t>((uint64_t{state >> 8} * range) >> 24);
    }
    uint64_t next64() {
        const uint64_t high = next(1u << 16) | uint64_t{next(1u << 16)} << 16;
        return high << 32 | next(1u << 16) | uint64_t{next(1u << 16)} << 16;
    }
};

std::vector<int16_t> noise(size_t length, Random& random) {
    std::vector<int16_t> values(length);
    for (int16_t& value : values)
        value = static_cast<int16_t>(static_cast<int32_t>(random.next(65536)) - 32768);
    return values;
}

// Samples with every loop kind, loops at the first sample and at the end,
// loops of one and two values, and lengths from 1 to several thousand.
struct SampleBank {
    std::vector<std::unique_ptr<SampleBuilder>> builders;
    std::vector<const Sample*> samples;

    explicit SampleBank(Random& random) {
        struct Shape {
            size_t length;
            uint8_t loopType;
            uint32_t loopStart, loopLength;
        };
        const Shape shapes[] = {
            {3000, LOOP_FORWARD, 1000, 2000}, {3000, LOOP_PINGPONG, 1000, 2000},
            {500, LOOP_NONE, 0, 0},           {1, LOOP_NONE, 0, 0},
            {64, LOOP_FORWARD, 0, 64},        {64, LOOP_PINGPONG, 0, 64},
            {40, LOOP_FORWARD, 39, 1},        {40, LOOP_PINGPONG, 38, 2},
            {7, LOOP_PINGPONG, 0, 1},         {9000, LOOP_FORWARD, 8990, 3},
            {257, LOOP_PINGPONG, 5, 250},     {2, LOOP_FORWARD, 0, 2},
        };
        for (const Shape& shape : shapes) {
            builders.push_back(std::make_unique<SampleBuilder>(
                noise(shape.length, random), shape.loopType, shape.loopStart, shape.loopLength));
            samples.push_back(&builders.back()->sample);
        }
        samples.push_back(&emptySample);
    }
};

// Steps from a few 2^-32 units to beyond the supported 256 samples, most of
// them where music plays (an eighth to a few samples per frame).
uint64_t randomStep(Random& random) {
    switch (random.next(8)) {
        case 0:
            return random.next(1024);
        case 1:
            return random.next64() >> (24 + random.next(16));  // up to 2^40: 256 samples
        case 2:
            return (uint64_t{256} << 32) + random.next(1u << 30);
        default:
            return (uint64_t{1} << 29) + random.next64() % (uint64_t{5} << 32);
    }
}

// Changes some of the first 40 voices the way a tick might, and more: new
// notes anywhere in (or beyond) their samples, either direction, new steps,
// new volumes (or the same ones again, so running ramps go on).
void disturbVoices(const SampleBank& bank, Random& random) {
    for (int i = 0; i < 40; ++i) {
        if (random.next(3) != 0) continue;
        Voice& voice = voices[i];
        switch (random.next(6)) {
            case 0: {
                voice.sample =
                    bank.samples[random.next(static_cast<uint32_t>(bank.samples.size()))];
                const uint32_t length = voice.sample->length;
                voice.positionWhole = random.next(length + length / 8 + 1);
                voice.positionFraction = static_cast<uint32_t>(random.next64());
                const uint32_t direction = random.next(8);
                voice.direction = direction < 5   ? DIRECTION_FORWARD
                                  : direction < 7 ? DIRECTION_BACKWARD
                                                  : 0;
                break;
            }
            case 1:
            case 2: {
                const uint64_t step = randomStep(random);
                voice.stepWhole = static_cast<uint32_t>(step >> 32);
                voice.stepFraction = static_cast<uint32_t>(step);
                break;
            }
            case 3:
                voice.leftVolume = static_cast<uint8_t>(random.next(256));
                break;
            case 4:
                voice.rightVolume = static_cast<uint8_t>(random.next(256));
                break;
            default:
                voice.sample = nullptr;
                break;
        }
    }
}

void hashVoices(Hash& hash) {
    for (const Voice& voice : voices) {
        hash.add(&voice.positionWhole, sizeof voice.positionWhole);
        hash.add(&voice.positionFraction, sizeof voice.positionFraction);
        hash.add(&voice.direction, sizeof voice.direction);
        const uint8_t ramp[] = {voice.currentLeft, voice.currentRight, voice.rampLeftTarget,
                                voice.rampRightTarget, voice.sample != nullptr};
        hash.add(ramp, sizeof ramp);
        hash.add(&voice.rampFramesLeft, sizeof voice.rampFramesLeft);
    }
}

// Many calls of assorted lengths into a destination that already holds
// values (the rounding of each sum depends on them), at output rates whose
// ramps run from 2 to 8707 frames.
uint64_t randomVoicesHash() {
    Random random{20240611u};
    const SampleBank bank(random);
    Hash hash;
    for (const int32_t rate : {44100, 48000, 22050, 1000, 1000000, 3000000}) {
        setOutputRate(rate);
        clearVoices();
        std::vector<float> block;
        for (int call = 0; call < 300; ++call) {
            disturbVoices(bank, random);
            const int32_t frames =
                1 + static_cast<int32_t>(random.next(random.next(4) == 0 ? 8 : 1500));
            block.resize(2 * static_cast<size_t>(frames));
            for (float& value : block)
                value =
                    static_cast<float>(static_cast<int32_t>(random.next(1u << 24)) - (1 << 23)) /
                    256.0f;
            mixVoices(block.data(), frames);
            hash.add(block);
            hashVoices(hash);
        }
    }
    return hash.value;
}

TEST(MixerGolden, RandomVoicesLoopsStepsAndRampsAcrossCalls) {
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        const uint64_t hash = randomVoicesHash();
        EXPECT_EQ(hash, 0xd67faf5f184a3411ull)
            << "kernel " << static_cast<int>(kernel) << std::hex << ": now 0x" << hash;
    }
}

// The product of value and gain is rounded to double before the sum. Fusing
// the two would change a float only now and then; a destination value that
// nearly cancels the product makes the product's rounding show, and a search
// finds such cases.
TEST(MixerKernels, RoundEachProductBeforeAddingIt) {
    struct Case {
        int16_t s0, s1;
        uint32_t fraction;
        uint8_t volume;
        float destination, expected;
    };
    std::vector<Case> cases;
    Random random{7};
    for (int trial = 0; trial < 100000 && cases.size() < 16; ++trial) {
        Case c{};
        c.s0 = static_cast<int16_t>(static_cast<int32_t>(random.next(65536)) - 32768);
        c.s1 = static_cast<int16_t>(static_cast<int32_t>(random.next(65536)) - 32768);
        c.fraction = static_cast<uint32_t>(random.next64()) & ~1u;
        c.volume = static_cast<uint8_t>(1 + random.next(255));
        const double value = c.s0 + (c.fraction >> 1) * 0x1p-31 * (c.s1 - c.s0);
        const double gain = static_cast<float>(c.volume * 0.003921569f);
        const volatile double product = value * gain;
        c.destination = -static_cast<float>(product);
        c.expected = static_cast<float>(static_cast<double>(c.destination) + product);
        if (c.expected != static_cast<float>(std::fma(value, gain, c.destination))) {
            cases.push_back(c);
        }
    }
    ASSERT_EQ(cases.size(), 16u);

    constexpr int32_t FRAMES = 40;  // enough for every kernel's wide loop
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        for (const Case& c : cases) {
            // A step of 0 reads the same two values in every frame.
            SampleBuilder sample({c.s0, c.s1}, LOOP_NONE);
            clearVoices();
            Voice& voice = voices[0];
            voice.sample = &sample.sample;
            voice.positionFraction = c.fraction;
            voice.stepWhole = 0;
            voice.direction = DIRECTION_FORWARD;
            voice.leftVolume = voice.currentLeft = c.volume;
            std::vector<float> out(2 * FRAMES, c.destination);
            mixVoices(out.data(), FRAMES);
            for (int32_t i = 0; i < FRAMES; ++i) {
                ASSERT_EQ(out[2 * i], c.expected)
                    << "kernel " << static_cast<int>(kernel) << " frame " << i << ": s0 " << c.s0
                    << " s1 " << c.s1 << " fraction " << c.fraction << " volume " << int{c.volume};
            }
        }
    }
}

// At output rates beyond any in use, a ramp's step has bits below the last
// place of the gain it is added to, so summing it frame by frame rounds. The
// gains must still be those sums, whichever kernel mixes. A destination that
// cancels each product (as the sums give it) makes any other gain show.
TEST(MixerKernels, RampGainsAreSummedFrameByFrameEvenWhereThatRounds) {
    constexpr int32_t FRAMES = 3000;
    constexpr double VALUE = 32767.0;
    SampleBuilder sample(std::vector<int16_t>(1000, 32767), LOOP_FORWARD, 0, 1000);
    setOutputRate(2000000000);
    const double volumeScale = 0.003921569f;
    const auto step =
        static_cast<float>(-1.0 * volumeScale * static_cast<double>(outputTiming.rampScale));
    std::vector<float> destination(2 * FRAMES, 0.0f);
    double gain = 255 * volumeScale;
    for (int32_t k = 0; k < FRAMES; ++k) {
        destination[2 * k] = -static_cast<float>(VALUE * gain);
        gain += step;
    }

    const KernelGuard guard;
    std::vector<float> portable;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        clearVoices();
        Voice& voice = voices[0];
        voice.sample = &sample.sample;
        voice.direction = DIRECTION_FORWARD;
        voice.currentLeft = 255;
        voice.leftVolume = 254;
        std::vector<float> out = destination;
        mixVoices(out.data(), FRAMES);
        if (kernel == MixKernel::Portable) {
            portable = out;
            continue;
        }
        for (int32_t i = 0; i < 2 * FRAMES; ++i) {
            ASSERT_EQ(out[i], portable[i])
                << "kernel " << static_cast<int>(kernel) << " value " << i;
        }
    }
    setOutputRate(44100);
}

class SongGolden : public ReplayFixture {
protected:
    // The float frames of the song's first frameCount frames, mixed in
    // blocks the way playback mixes them.
    uint64_t renderHash(const XmModule& module, int32_t frameCount) {
        clearVoices();  // no voice may keep a sample of the song loaded before
        if (load(module) == nullptr) return 0;
        const int32_t blockFrames = blockFramesForRate(44100);
        std::vector<float> mix(2 * static_cast<size_t>(blockFrames));
        Hash hash;
        for (int32_t done = 0; done < frameCount; done += blockFrames) {
            const int32_t n = std::min(blockFrames, frameCount - done);
            mixSongFrames(song(), mix.data(), n, nullptr);
            hash.add(mix.data(), 2 * static_cast<size_t>(n) * sizeof(float));
        }
        return hash.value;
    }
};

TEST_F(SongGolden, ExampleModulesMixAsBefore) {
    struct Case {
        const char* name;
        XmModule module;
        int32_t frames;
        uint64_t hash;
    };
    const Case cases[] = {
        {"many channels", example_modules::manyChannelModule(), 20 * 44100, 0x326072769b1edd89ull},
        {"row map", example_modules::rowMapModule(), 18522, 0x4be75fb012191931ull},
    };
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        for (const Case& c : cases) {
            const uint64_t hash = renderHash(c.module, c.frames);
            EXPECT_EQ(hash, c.hash) << c.name << ", kernel " << static_cast<int>(kernel) << std::hex
                                    << ": now 0x" << hash;
        }
    }
}

// Renders of one song agree sample for sample however the frames are cut into
// calls: a ramp cut by the end of a call goes on exactly where it stopped.
TEST_F(SongGolden, RenderDoesNotDependOnHowTheCallsCutTheFrames) {
    const XmModule module = example_modules::manyChannelModule();
    constexpr int32_t FRAMES = 5 * 44100;
    auto render = [&](const std::vector<int32_t>& chunks) {
        clearVoices();
        std::vector<float> mix(2 * static_cast<size_t>(FRAMES));
        if (load(module) == nullptr) return mix;
        for (int32_t done = 0, k = 0; done < FRAMES; ++k) {
            const int32_t n = std::min(chunks[k % chunks.size()], FRAMES - done);
            mixSongFrames(song(), mix.data() + 2 * static_cast<size_t>(done), n, nullptr);
            done += n;
        }
        return mix;
    };
    const std::vector<float> blocks = render({blockFramesForRate(44100)});
    const std::vector<float> ragged = render({1, 37, 500, 3, 129, 2000, 64});
    ASSERT_EQ(blocks.size(), ragged.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i], ragged[i]) << "value " << i;
}

// A short loop at a high pitch, silenced by a key-off on an instrument
// without a volume envelope, or by a volume column of 0: the voice's ramp
// reaches silence within RAMP_LENGTH frames of the row and stays there.
TEST_F(SongGolden, ShortHighLoopFallsSilentAfterItsRamp) {
    XmSample sample;
    sample.values = {100, -100, 60, -60};
    sample.loop = 1;
    sample.loopLength = 4;
    XmInstrument instrument;
    instrument.samples = {sample};
    const XmCell silencers[] = {{XM_NOTE_KEY_OFF, 0, 0, 0, 0}, {0, 0, 0x10, 0, 0}};
    constexpr int32_t ROW_FRAMES = 6 * 882;
    constexpr int32_t FRAMES = 3 * 44100;
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        for (const XmCell& silencer : silencers) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", note "
                                            << int(silencer.note));
            XmPattern pattern = XmPattern::filled(64, 1);
            pattern.cell(0, 0) = {96, 1, 0, 0, 0};  // about 2.9 samples a frame
            pattern.cell(1, 0) = silencer;
            XmModule module = testModule(1, {pattern});
            module.instruments = {instrument};
            clearVoices();
            ASSERT_NE(load(module), nullptr);
            std::vector<float> mix(2 * static_cast<size_t>(FRAMES));
            std::vector<int16_t> out(2 * static_cast<size_t>(FRAMES));
            const int32_t blockFrames = blockFramesForRate(44100);
            for (int32_t done = 0; done < FRAMES; done += blockFrames) {
                const int32_t n = std::min(blockFrames, FRAMES - done);
                const size_t at = 2 * static_cast<size_t>(done);
                renderSongFrames(song(), mix.data() + at, out.data() + at, n, nullptr);
            }
            const auto silentFrom = out.begin() + 2 * (ROW_FRAMES + outputTiming.RAMP_LENGTH);
            EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 2 * ROW_FRAMES,
                                    [](int16_t value) { return value != 0; }));
            const auto sounding =
                std::find_if(silentFrom, out.end(), [](int16_t value) { return value != 0; });
            EXPECT_EQ(sounding, out.end()) << "still sounding at value " << sounding - out.begin();
        }
    }
}

}  // namespace
