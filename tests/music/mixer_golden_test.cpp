// Golden hashes of mixed output. The mixer's arithmetic is fixed to the bit
// (double-precision interpolation, every destination value stored back as
// single precision after each voice, 32.32 positions), so any change to how it
// is computed must leave these hashes as they are. The hashes cover the raw
// float frames, not the 16-bit conversion, so that a deviation in the last bit
// of a float shows. On a mismatch the test prints the new hash: update it only
// for a deliberate change of the sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "music/mixer.h"
#include "music/song_render.h"
#include "support/example_modules.h"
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
// values (the rounding of each sum depends on them), at three output rates.
uint64_t randomVoicesHash() {
    Random random{20240611u};
    const SampleBank bank(random);
    Hash hash;
    for (const int32_t rate : {44100, 48000, 22050}) {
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
    EXPECT_EQ(randomVoicesHash(), 0x3f788928dfa8d313ull)
        << std::hex << "now 0x" << randomVoicesHash();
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
        {"many channels", example_modules::manyChannelModule(), 20 * 44100, 0x2d108b4fda5e0019ull},
        {"row map", example_modules::rowMapModule(), 18522, 0x4be75fb012191931ull},
    };
    for (const Case& c : cases) {
        const uint64_t hash = renderHash(c.module, c.frames);
        EXPECT_EQ(hash, c.hash) << c.name << std::hex << ": now 0x" << hash;
    }
}

}  // namespace
