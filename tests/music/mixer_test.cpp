#include "music/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/mix_kernel_choice.h"
#include "support/sample_builder.h"

namespace {

constexpr uint32_t QUARTER = 0x40000000u;  // 0.25 sample in 2^-32 units
constexpr uint32_t HALF = 0x80000000u;
constexpr float UNIT_GAIN = 255 * 0.003921569f;  // the gain of volume 255

class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        setOutputRate(44100);
        clearVoices();
    }

    // Voice 0 on the sample at whole + fraction, stepping step (32.32), with
    // steady volumes (no ramp).
    static Voice& play(const Sample& sample, uint32_t whole, uint32_t fraction, uint64_t step,
                       uint8_t left = 255, uint8_t right = 255) {
        Voice& voice = voices[0];
        voice.sample = &sample;
        voice.positionWhole = whole;
        voice.positionFraction = fraction;
        voice.stepWhole = static_cast<uint32_t>(step >> 32);
        voice.stepFraction = static_cast<uint32_t>(step);
        voice.direction = DIRECTION_FORWARD;
        voice.leftVolume = voice.currentLeft = left;
        voice.rightVolume = voice.currentRight = right;
        return voice;
    }

    static std::vector<float> mix(int32_t frames) {
        std::vector<float> out(2 * frames, 0.0f);
        mixVoices(out.data(), frames);
        return out;
    }
};

constexpr uint64_t steps(double samples) {
    return static_cast<uint64_t>(samples * 4294967296.0);
}

int countSoundingFrames(const std::vector<float>& out) {
    int count = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        count += out[i] != 0.0f || out[i + 1] != 0.0f;
    return count;
}

TEST_F(Mixer, UnloopedVoiceStopsExactlyAtItsEnd) {
    // Frames to the end are ceil(distance / step); the frames after get nothing.
    struct Case {
        size_t length;
        uint32_t whole, fraction;
        double step;
        int expectedFrames;
    };
    const Case cases[] = {
        {20, 10, HALF, 1.0, 10},  // ceil(9.5 / 1.0)
        {20, 10, 0, 1.0, 10},
        {20, 10, 0, 0.5, 20},
        {20, 0, 0, 3.0, 7},  // ceil(20 / 3)
        {20, 19, 3 * QUARTER, 2.0, 1},
        // A step beyond the supported range plays as one just under 256 samples.
        {1000, 0, 0, 300.0, 4},
    };
    for (const Case& c : cases) {
        SampleBuilder sample(std::vector<int16_t>(c.length, 1000), LOOP_NONE);
        Voice& voice = play(sample.sample, c.whole, c.fraction, steps(c.step));
        const std::vector<float> out = mix(40);
        EXPECT_EQ(countSoundingFrames(out), c.expectedFrames)
            << "position " << c.whole << " step " << c.step;
        for (int i = 0; i < c.expectedFrames; ++i)
            EXPECT_NE(out[2 * i], 0.0f) << "frame " << i;
        EXPECT_EQ(voice.sample, nullptr);
        EXPECT_EQ(voice.positionWhole, 0u);
        EXPECT_EQ(voice.positionFraction, 0u);
    }
}

TEST_F(Mixer, InterpolatesLinearlyAndScalesEachSide) {
    SampleBuilder sample(rampValues(20, 0, 1000), LOOP_NONE);
    play(sample.sample, 3, QUARTER, steps(0.5), 255, 0);
    const std::vector<float> out = mix(3);
    // Positions 3.25, 3.75, 4.25 between values 1000 apart.
    const double expected[] = {3250.0, 3750.0, 4250.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<float>(expected[i] * UNIT_GAIN)) << "frame " << i;
        EXPECT_EQ(out[2 * i + 1], 0.0f) << "frame " << i;
    }
    EXPECT_EQ(voices[0].positionWhole, 4u);
    EXPECT_EQ(voices[0].positionFraction, 3 * QUARTER);
}

TEST_F(Mixer, ClearsTheLowestFractionBitBeforeEachStep) {
    // An odd step: 0.5 sample and one unit. From x.0 + 1 unit, three frames
    // land 2 units short of three plain steps going forward, and 2 units
    // further going backward.
    const uint64_t step = steps(0.5) + 1;
    SampleBuilder unlooped(rampValues(20, 0, 10), LOOP_NONE);
    Voice& voice = play(unlooped.sample, 3, 1, step);
    mix(3);
    EXPECT_EQ(voice.positionWhole, 4u);
    EXPECT_EQ(voice.positionFraction, HALF + 1);

    SampleBuilder pingPong(rampValues(20, 0, 10), LOOP_PINGPONG, 0, 20);
    Voice& back = play(pingPong.sample, 10, 1, step);
    back.direction = DIRECTION_BACKWARD;
    mix(3);
    EXPECT_EQ(back.positionWhole, 8u);
    EXPECT_EQ(back.positionFraction, HALF - 5);
}

TEST_F(Mixer, StepsOf256SamplesOrMorePlayAsTheLargestStep) {
    // A boundary 2^24 samples or more away does not bound the stretch, so the
    // step limit alone keeps these 2000 frames inside the data.
    SampleBuilder sample(std::vector<int16_t>((1 << 24) + 1000, 1000), LOOP_NONE);
    Voice& voice = play(sample.sample, 0, 0, steps(10000.0));
    EXPECT_EQ(countSoundingFrames(mix(2000)), 2000);
    const uint64_t position = (uint64_t{voice.positionWhole} << 32) | voice.positionFraction;
    EXPECT_EQ(position, 2000 * MAX_STEP - 1999);  // odd steps lose a unit per frame but the last
    EXPECT_EQ(voice.positionWhole, 511999u);

    // Long calls are mixed in stretches short enough for the same reason: at
    // 255 samples per frame the sample ends after ceil((2^24 + 1000) / 255).
    Voice& fast = play(sample.sample, 0, 0, steps(255.0));
    EXPECT_EQ(countSoundingFrames(mix(100000)), 65797);
    EXPECT_EQ(fast.sample, nullptr);
}

TEST_F(Mixer, AddsToWhatTheDestinationHolds) {
    SampleBuilder sample(std::vector<int16_t>(50, 300), LOOP_NONE);
    play(sample.sample, 0, 0, steps(1.0), 85, 170);
    std::vector<float> out(8, 0.5f);
    mixVoices(out.data(), 4);
    const float left = static_cast<float>(0.5 + 300.0 * static_cast<float>(85 * 0.003921569f));
    const float right = static_cast<float>(0.5 + 300.0 * static_cast<float>(170 * 0.003921569f));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2 * i], left) << "frame " << i;
        EXPECT_EQ(out[2 * i + 1], right) << "frame " << i;
    }
    EXPECT_NEAR(left, 100.5f, 0.001f);
}

TEST_F(Mixer, SilentVoiceMovesOnAndAddsItsZeros) {
    // Volume 0 adds +0 (positive values) to every float: that leaves them all
    // as they are but -0, which becomes +0, and a signalling NaN, which the
    // trip through double makes quiet.
    uint32_t bits[3] = {0x3FC00000u, 0x80000000u, 0x7FA00000u};  // 1.5, -0, signalling NaN
    float values[3];
    std::memcpy(values, bits, sizeof bits);
    for (int special = 0; special < 3; ++special) {
        SampleBuilder sample(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
        Voice& voice = play(sample.sample, 0, 0, steps(1.5), 0, 0);
        std::vector<float> out(2 * 40, values[0]);
        out[2 * 30 + 1] = values[special];
        mixVoices(out.data(), 40);
        EXPECT_EQ(voice.positionWhole, 60u);
        for (size_t i = 0; i < out.size(); ++i) {
            uint32_t expected = bits[0];
            if (i == 2 * 30 + 1 && special == 1) expected = 0;                    // +0
            if (i == 2 * 30 + 1 && special == 2) expected = bits[2] | 0x400000u;  // quiet
            uint32_t actual;
            std::memcpy(&actual, &out[i], sizeof actual);
            EXPECT_EQ(actual, expected) << "value " << i << ", special value " << special;
        }
    }
}

// Mixing into silence is clearing, then mixVoices, bit for bit: whatever the
// destination held, with silent voices and sides of 0 times negative values.
TEST_F(Mixer, MixingIntoSilenceEqualsClearingThenMixing) {
    std::vector<int16_t> values(300);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 7919 % 4001) - 2000;
    SampleBuilder sample(values, LOOP_PINGPONG, 20, 250);
    const auto start = [&] {
        clearVoices();
        const uint8_t volumes[][2] = {{0, 0}, {90, 0}, {0, 0}, {255, 40}};
        for (int i = 3; i >= 0; --i) {  // play sets voice 0, copied to voice i
            voices[i] = play(sample.sample, 13 * i, QUARTER * i, steps(0.7 + 0.45 * i),
                             volumes[i][0], volumes[i][1]);
        }
    };
    start();
    std::vector<float> expected(2 * 600, 0.0f);
    mixVoices(expected.data(), 600);
    start();
    std::vector<float> out(2 * 600, -0.0f);
    out[5] = std::numeric_limits<float>::quiet_NaN();
    mixVoicesIntoSilence(out.data(), 600);
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
}

TEST_F(Mixer, ForwardLoopWrapsAndPlaysThroughTheGuardValue) {
    // Loop 100..199; the guard at 200 repeats value 100 for the interpolation.
    SampleBuilder sample(rampValues(300, 0, 10), LOOP_FORWARD, 100, 100);
    Voice& voice = play(sample.sample, 198, HALF, steps(1.0), 255, 0);
    const std::vector<float> out = mix(3);
    // 198.5, 199.5 (between 1990 and the guard 1000), then 100.5.
    const double expected[] = {1985.0, 1495.0, 1005.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<float>(expected[i] * UNIT_GAIN)) << "frame " << i;
    }
    EXPECT_EQ(voice.positionWhole, 101u);
    EXPECT_EQ(voice.positionFraction, HALF);

    // 200.25 after a stretch continues at 100.25; a step over several loop
    // lengths wraps as often as needed.
    struct Case {
        uint32_t whole;
        double step;
        uint32_t loopStart, loopLength, expectedWhole;
    };
    const Case cases[] = {
        {199, 1.0, 100, 100, 100}, {101, 5.0, 100, 2, 100}, {150, 7.0, 150, 3, 151}};
    for (const Case& c : cases) {
        SampleBuilder looped(rampValues(300, 0, 10), LOOP_FORWARD, c.loopStart, c.loopLength);
        Voice& v = play(looped.sample, c.whole, QUARTER, steps(c.step));
        mix(1);
        EXPECT_EQ(v.positionWhole, c.expectedWhole) << "from " << c.whole << " step " << c.step;
        EXPECT_EQ(v.positionFraction, QUARTER);
        EXPECT_EQ(v.direction, DIRECTION_FORWARD);
    }
}

TEST_F(Mixer, PingPongTurnsAtBothEndsInExactArithmetic) {
    // Loop 50..99, guard at 100 repeats value 99.
    SampleBuilder sample(rampValues(100, 0, 10), LOOP_PINGPONG, 50, 50);
    Voice& voice = play(sample.sample, 99, QUARTER, steps(1.0), 255, 0);
    mix(1);
    // 100.25 reflected at 100: 99.75 - 2^-32, now going backward.
    EXPECT_EQ(voice.direction, DIRECTION_BACKWARD);
    EXPECT_EQ(voice.positionWhole, 99u);
    EXPECT_EQ(voice.positionFraction, 3 * QUARTER - 1);

    // Backward, the value still lies between data[whole] and data[whole + 1].
    voice.positionWhole = 60;
    voice.positionFraction = 3 * QUARTER;
    std::vector<float> out = mix(11);
    EXPECT_EQ(out[0], static_cast<float>(607.5 * UNIT_GAIN));
    EXPECT_EQ(out[2], static_cast<float>(597.5 * UNIT_GAIN));
    // 50.75 is the last frame before the start; 49.75 reflects to 50.25 - 2^-32.
    EXPECT_EQ(out[20], static_cast<float>(507.5 * UNIT_GAIN));
    EXPECT_EQ(voice.direction, DIRECTION_FORWARD);
    EXPECT_EQ(voice.positionWhole, 50u);
    EXPECT_EQ(voice.positionFraction, QUARTER - 1);
}

TEST_F(Mixer, PingPongReflectionsAlternateUntilInsideTheLoop) {
    // Loop 10..11, from 11.0 with step 5: 16 -> 8 - 2^-32 -> 12 -> 12 - 2^-32.
    SampleBuilder sample(rampValues(40, 0, 10), LOOP_PINGPONG, 10, 2);
    Voice& voice = play(sample.sample, 11, 0, steps(5.0));
    mix(1);
    EXPECT_EQ(voice.direction, DIRECTION_BACKWARD);
    EXPECT_EQ(voice.positionWhole, 11u);
    EXPECT_EQ(voice.positionFraction, 0xFFFFFFFFu);
    // It keeps playing inside the loop for as long as it is mixed.
    mix(1000);
    EXPECT_GE(voice.positionWhole, 9u);
    EXPECT_LE(voice.positionWhole, 12u);
}

// The reflection rule one turn at a time: first at the boundary ahead, then
// alternately at the other end while the whole part lies beyond it.
void reflectOneAtATime(uint64_t& position, bool& forward, uint32_t start, uint32_t end) {
    const uint64_t start64 = uint64_t{start} << 32, end64 = uint64_t{end} << 32;
    for (;;) {
        position = (forward ? 2 * end64 : 2 * start64) - position - 1;
        forward = !forward;
        const int32_t whole = static_cast<int32_t>(position >> 32);
        if (forward ? whole < static_cast<int32_t>(end) : whole >= static_cast<int32_t>(start)) {
            return;
        }
    }
}

TEST_F(Mixer, PingPongLandsWhereReflectingOneTurnAtATimeLands) {
    struct Case {
        uint32_t loopStart, loopLength, whole, fraction;
        double step;
        bool forward;
    };
    const Case cases[] = {
        {10, 1, 10, 0, 255.0, true},       {10, 1, 10, HALF, 254.75, false},
        {40, 3, 41, QUARTER, 100.3, true}, {40, 3, 41, QUARTER, 100.3, false},
        {0, 1, 0, QUARTER, 17.0, false},   {5, 40, 30, 7, 99.99, true},
        {5, 40, 30, 7, 99.99, false},      {20, 2, 21, 0xFFFFF000u, 3.0, true},
    };
    for (const Case& c : cases) {
        SampleBuilder sample(rampValues(64, 0, 10), LOOP_PINGPONG, c.loopStart, c.loopLength);
        Voice& voice = play(sample.sample, c.whole, c.fraction, steps(c.step));
        voice.direction = c.forward ? DIRECTION_FORWARD : DIRECTION_BACKWARD;
        mix(1);  // the boundary lies within one frame in every case

        uint64_t expected = ((uint64_t{c.whole} << 32) | c.fraction) & ~uint64_t{1};
        const uint64_t step = steps(c.step);
        expected = c.forward ? expected + step : expected - step;
        bool forward = c.forward;
        reflectOneAtATime(expected, forward, c.loopStart, c.loopStart + c.loopLength);
        EXPECT_EQ(voice.positionWhole, static_cast<uint32_t>(expected >> 32))
            << "loop " << c.loopStart << "+" << c.loopLength << " step " << c.step;
        EXPECT_EQ(voice.positionFraction, static_cast<uint32_t>(expected));
        EXPECT_EQ(voice.direction == DIRECTION_FORWARD, forward);
    }
}

TEST_F(Mixer, BoundaryActionNeverMovesBelowTheFirstSample) {
    // Step 1.0 and 3.0 + 100 units to the end of a loop from 0: the frame count
    // gives 3 frames, which end 100 units short; the wrap would land just
    // below sample 0 and plays on from sample 0 instead.
    SampleBuilder forward(rampValues(10, 100, 100), LOOP_FORWARD, 0, 10);
    Voice& voice = play(forward.sample, 6, 0xFFFFFFFFu - 99, steps(1.0));
    mix(3);
    EXPECT_EQ(voice.positionWhole, 0u);
    EXPECT_EQ(voice.positionFraction, 0u);
    EXPECT_EQ(voice.sample, &forward.sample);

    // Backward towards a loop start of 0 with a step the 24.24 form truncates
    // much (256255 units): the count alone would read one frame at -1023 units.
    SampleBuilder pingPong(rampValues(10, 100, 100), LOOP_PINGPONG, 0, 10);
    Voice& back = play(pingPong.sample, 0, 257280000u, 256255);
    back.direction = DIRECTION_BACKWARD;
    const std::vector<float> out = mix(1100);
    EXPECT_EQ(back.direction, DIRECTION_FORWARD);
    EXPECT_EQ(back.positionWhole, 0u);
    EXPECT_EQ(back.sample, &pingPong.sample);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_GE(out[i], 99.0f) << "value " << i;
}

TEST_F(Mixer, RampFromZeroToFullTakes128EqualStepsThenRunsSteady) {
    SampleBuilder sample(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    Voice& voice = play(sample.sample, 0, 0, steps(1.0), 0, 0);
    voice.leftVolume = 255;
    const std::vector<float> ramp = mix(128);
    EXPECT_EQ(voice.rampLeftStep, 1.0f / 128);
    EXPECT_EQ(voice.rampRightStep, 0.0f);
    EXPECT_EQ(voice.rampFramesLeft, 0);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(ramp[2 * i], 1000.0f * i / 128) << "frame " << i;
        EXPECT_EQ(ramp[2 * i + 1], 0.0f) << "frame " << i;
    }
    const std::vector<float> steady = mix(72);
    for (int i = 0; i < 72; ++i) {
        EXPECT_EQ(steady[2 * i], static_cast<float>(1000.0 * UNIT_GAIN)) << "frame " << i;
        EXPECT_EQ(steady[2 * i + 1], 0.0f);
    }
    EXPECT_EQ(voice.currentLeft, 255);
    EXPECT_EQ(voice.rampFramesLeft, 0);
    EXPECT_EQ(voice.positionWhole, 200u);
}

TEST_F(Mixer, RampCutByTheCallResumesOrRestartsFromTheVolumeReached) {
    SampleBuilder sample(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    Voice& voice = play(sample.sample, 0, 0, steps(1.0), 0, 0);
    voice.leftVolume = 255;
    mix(50);
    EXPECT_EQ(voice.rampFramesLeft, 78);
    EXPECT_EQ(voice.currentLeft, 100);  // 50 / 128 x 255 = 99.6

    // Same targets: the remaining 78 frames with the same step, from exactly
    // where the first 50 left the gain (not from the rounded 100 / 255).
    const std::vector<float> out = mix(100);
    for (int i = 0; i < 78; ++i) {
        EXPECT_EQ(out[2 * i], static_cast<float>(1000 * ((50 + i) / 128.0))) << "frame " << i;
    }
    EXPECT_EQ(out[2 * 78], static_cast<float>(1000.0 * UNIT_GAIN));
    EXPECT_EQ(voice.rampFramesLeft, 0);
    EXPECT_EQ(voice.currentLeft, 255);

    // Changed targets after a cut: a fresh ramp from the volumes reached.
    voice.leftVolume = 0;
    mix(50);
    const uint8_t reached = voice.currentLeft;
    EXPECT_EQ(reached, 155);  // 255 - 50 / 128 x 255 = 155.4
    voice.rightVolume = 64;
    mix(1);
    EXPECT_EQ(voice.rampFramesLeft, 127);
    EXPECT_EQ(voice.rampLeftTarget, 0);
    EXPECT_EQ(voice.rampRightTarget, 64);
    EXPECT_EQ(voice.rampLeftStep, static_cast<float>(-155.0 * 0.003921569f / 128));
    EXPECT_EQ(voice.rampRightStep, static_cast<float>(64.0 * 0.003921569f / 128));
}

TEST_F(Mixer, RampCutByALoopBoundaryGoesOnAfterTheWrap) {
    SampleBuilder sample(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
    Voice& voice = play(sample.sample, 60, 0, steps(1.0), 0, 0);
    voice.leftVolume = 255;
    const std::vector<float> out = mix(200);
    // 40 frames to the wrap, then the ramp's other 88 frames: no step or gap.
    for (int i = 1; i < 128; ++i)
        ASSERT_GT(out[2 * i], out[2 * i - 2]) << "frame " << i;
    EXPECT_NEAR(out[2 * 127], 1000.0f * 127 / 128, 2.0f);
    EXPECT_EQ(out[2 * 128], static_cast<float>(1000.0 * UNIT_GAIN));
    EXPECT_EQ(voice.rampFramesLeft, 0);
}

// A short loop at a high pitch ends a stretch at (nearly) every frame. The
// ramp must still glide as it does in one piece and land on its targets after
// RAMP_LENGTH frames, then stay there: a ramp restarted from rounded volumes
// could stall short of them for good.
TEST_F(Mixer, RampReachesItsTargetsHoweverTheFramesAreCut) {
    struct Case {
        uint8_t from, to;
        double step;  // samples per frame over a loop of 2
    };
    const Case cases[] = {{40, 0, 2.5}, {1, 0, 1.5},   {255, 0, 3.25},
                          {63, 0, 2.9}, {0, 200, 2.5}, {77, 90, 1.75}};
    // Every value is the same, so the output shows the gains alone.
    SampleBuilder shortLoop(std::vector<int16_t>(2, 1000), LOOP_FORWARD, 0, 2);
    SampleBuilder longLoop(std::vector<int16_t>(1000, 1000), LOOP_FORWARD, 0, 1000);
    const int32_t rampLength = outputTiming.RAMP_LENGTH;
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", "
                                            << int(c.from) << " to " << int(c.to));
            clearVoices();
            Voice& whole = play(longLoop.sample, 0, 0, steps(1.0), c.from, c.to);
            whole.leftVolume = c.to;
            whole.rightVolume = c.from;
            const std::vector<float> expected = mix(rampLength);
            clearVoices();
            Voice& voice = play(shortLoop.sample, 0, 0, steps(c.step), c.from, c.to);
            voice.leftVolume = c.to;
            voice.rightVolume = c.from;
            const std::vector<float> ramp = mix(rampLength);
            for (int32_t i = 0; i < 2 * rampLength; ++i)
                ASSERT_EQ(ramp[i], expected[i]) << "value " << i;
            EXPECT_EQ(voice.rampFramesLeft, 0);
            EXPECT_EQ(voice.currentLeft, c.to);
            EXPECT_EQ(voice.currentRight, c.from);
            // Steady from there on, at the single-precision gains of the targets.
            const float left = static_cast<float>(1000.0 * (c.to * 0.003921569f));
            const float right = static_cast<float>(1000.0 * (c.from * 0.003921569f));
            const std::vector<float> after = mix(1000);
            for (size_t i = 0; i < after.size(); i += 2) {
                ASSERT_EQ(after[i], left) << "value " << i;
                ASSERT_EQ(after[i + 1], right) << "value " << i;
            }
        }
    }
}

TEST_F(Mixer, RampLengthFollowsTheOutputRate) {
    struct Case {
        int32_t rate, rampLength;
    };
    const Case cases[] = {{44100, 128}, {22050, 64}, {48000, 139}, {11025, 32}, {100, 1}, {0, 1}};
    for (const Case& c : cases) {
        setOutputRate(c.rate);
        EXPECT_EQ(outputTiming.RAMP_LENGTH, c.rampLength) << c.rate << " Hz";
        EXPECT_EQ(outputTiming.rampScale, 1.0f / c.rampLength) << c.rate << " Hz";
    }
}

TEST_F(Mixer, OnlyTheFirst32VoicesAreMixed) {
    SampleBuilder sample(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 0, 100);
    for (int i = MIXED_VOICES; i < VOICE_COUNT; ++i) {
        voices[i].sample = &sample.sample;
        voices[i].leftVolume = voices[i].rightVolume = 255;
        voices[i].positionWhole = 5;
    }
    EXPECT_EQ(countSoundingFrames(mix(64)), 0);
    for (int i = MIXED_VOICES; i < VOICE_COUNT; ++i) {
        EXPECT_EQ(voices[i].positionWhole, 5u) << "voice " << i;
        EXPECT_EQ(voices[i].rampFramesLeft, 0) << "voice " << i;
    }
    // Voice 31 is mixed.
    voices[31] = voices[32];
    voices[31].direction = DIRECTION_FORWARD;
    EXPECT_EQ(countSoundingFrames(mix(64)), 63);  // its ramp starts from 0
}

TEST_F(Mixer, VoiceWithoutPlayableDataStopsWithoutReadingIt) {
    // emptySample has no data at all; the other loops reach past their data.
    Sample beyondData{};
    beyondData.length = 10;
    beyondData.loopStart = 5;
    beyondData.loopLength = 10;
    beyondData.loopType = LOOP_FORWARD;
    Sample noLoopLength = beyondData;
    noLoopLength.loopLength = 0;
    SampleBuilder backing(std::vector<int16_t>(10, 1000), LOOP_NONE);
    beyondData.data = noLoopLength.data = backing.sample.data;
    // Also with steps too small for the frame count to see any boundary.
    for (const uint64_t step : {steps(1.0), uint64_t{1}, uint64_t{255}}) {
        for (const Sample* sample : {&emptySample, &beyondData, &noLoopLength}) {
            Voice& voice = play(*sample, 0, 0, step);
            voice.direction = DIRECTION_BACKWARD;
            EXPECT_EQ(countSoundingFrames(mix(16)), 0);
            EXPECT_EQ(voice.sample, nullptr);
            EXPECT_EQ(voice.positionWhole, 0u);
        }
        Voice& forward = play(emptySample, 0, 0, step);
        EXPECT_EQ(countSoundingFrames(mix(16)), 0);
        EXPECT_EQ(forward.sample, nullptr) << "step " << step;
    }
}

TEST_F(Mixer, VoiceTooSlowForTheFrameCountStillActsAtItsBoundary) {
    // A step below 2^-24 sample is 0 in 24.24 form: the stretch is not
    // shortened, but once the position reaches the boundary the action follows.
    SampleBuilder sample(rampValues(10, 100, 100), LOOP_NONE);
    Voice& voice = play(sample.sample, 10, 0, 255);
    const std::vector<float> out = mix(8);
    EXPECT_EQ(countSoundingFrames(out), 0);
    EXPECT_EQ(voice.sample, nullptr);

    SampleBuilder looped(rampValues(10, 100, 100), LOOP_FORWARD, 4, 6);
    Voice& wrapping = play(looped.sample, 9, 0xFFFFFF00u, 255);
    mix(3);  // creeps past the loop end: 10 + 253 x 2^-32
    mix(1);
    EXPECT_EQ(wrapping.positionWhole, 4u);
}

TEST_F(Mixer, VoiceRunningBackwardThroughAForwardLoopTurnsAtTheLoopStart) {
    // Not a state the voice update makes (a trigger always plays forward), but
    // one the mixer must survive: cleared voices start with direction 0.
    SampleBuilder sample(std::vector<int16_t>(100, 1000), LOOP_FORWARD, 20, 80);
    Voice& voice = play(sample.sample, 25, 0, steps(1.0));
    voice.direction = 0;
    EXPECT_EQ(countSoundingFrames(mix(100)), 100);
    EXPECT_EQ(voice.direction, DIRECTION_FORWARD);
    EXPECT_EQ(voice.positionWhole, 20u + 95 - 80);

    // From far beyond the loop it turns before reading anything there.
    Voice& beyond = play(sample.sample, 5000, 0, steps(1.0));
    beyond.direction = DIRECTION_BACKWARD;
    EXPECT_EQ(countSoundingFrames(mix(100)), 100);
    EXPECT_EQ(beyond.direction, DIRECTION_FORWARD);
    EXPECT_LT(beyond.positionWhole, 100u);
}

TEST_F(Mixer, ClearVoicesLeavesSilentVoicesWithUnitSteps) {
    voices[7].sample = &emptySample;
    voices[7].currentLeft = 99;
    clearVoices();
    for (const Voice& voice : voices) {
        ASSERT_EQ(voice.sample, nullptr);
        ASSERT_EQ(voice.stepWhole, 1u);
        ASSERT_EQ(voice.stepFraction, 0u);
        ASSERT_EQ(voice.currentLeft, 0);
    }
}

TEST(ConvertBlock, RoundsToNearestEvenAndClips) {
    struct Case {
        float value;
        int16_t expected;
    };
    const Case cases[] = {
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {-3.5f, -4},
        {0.49f, 0},
        {-0.5f, 0},
        {1000.75f, 1001},
        {32766.5f, 32766},
        {32767.4f, 32767},
        {32767.5f, 32767},
        {40000.0f, 32767},
        {1e30f, 32767},
        {-32768.6f, -32768},
        {-1e9f, -32768},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), -32768},  // never mixed; clipped low
    };
    // Thirteen frames: the widest kernel takes sixteen values at a time, the
    // portable code eight, and the last two go alone.
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        for (const Case& c : cases) {
            const std::vector<float> source(26, c.value);
            std::vector<int16_t> out(28, 0x5555);
            convertBlock(out.data(), source.data(), 13);
            for (int i = 0; i < 26; ++i) {
                EXPECT_EQ(out[i], c.expected)
                    << c.value << " at " << i << ", kernel " << static_cast<int>(kernel);
            }
            EXPECT_EQ(out[26], 0x5555) << "wrote past the block";
        }
    }
}

TEST(ConvertBlock, KeepsEachValueInPlaceAndIgnoresEmptyCalls) {
    std::vector<float> source(22);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(i) * -2000.0f;
    std::vector<int16_t> out(22, 7);
    convertBlock(out.data(), source.data(), 0);
    convertBlock(out.data(), nullptr, 11);
    convertBlock(nullptr, source.data(), 11);
    EXPECT_EQ(out, std::vector<int16_t>(22, 7));
    const KernelGuard guard;
    for (const MixKernel kernel : runnableKernels()) {
        selectMixKernel(kernel);
        std::fill(out.begin(), out.end(), 7);
        convertBlock(out.data(), source.data(), 11);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], i <= 16 ? -2000 * static_cast<int>(i) : -32768)
                << "value " << i << ", kernel " << static_cast<int>(kernel);
        }
    }
}

}  // namespace
