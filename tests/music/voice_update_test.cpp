/*
 * Checks how a channel's musical state becomes what the mixer plays: the period a sampling step,
 * the volume factors one voice volume, the panning a left and right share, and the trigger and
 * stop flags a sample position. Free functions such as periodFrequency and setTempo are tested
 * alone. The VoiceUpdate tests set channel fields, name the flags to act on and read the voice
 * after updateVoice. Channels, voices and the output rate are global, so the fixture resets them
 * before each test and tests that change the rate set it back to 44100.
 */
#include "music/voice_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "music/channel.h"
#include "music/mixer.h"
#include "support/sample_builder.h"

namespace {

// Values for Song::flags, which chooses how updateVoice reads a period.
constexpr uint16_t LINEAR_TABLE = 1;
constexpr uint16_t AMIGA_TABLE = 0;

class VoiceUpdate : public ::testing::Test {
protected:
    // The channel and voice below are references into global arrays, so what one test leaves there
    // would reach the next. The song belongs to the fixture and is new each time.
    void SetUp() override {
        setOutputRate(44100);
        clearVoices();
        resetChannels(1);
        song.globalVolume = 64;
        song.flags = LINEAR_TABLE;
    }

    void update(uint8_t flags, const Sample* sample = &emptySample) {
        // Replaces the flags instead of adding to them, so leftovers from an earlier update cannot
        // take part.
        channel.updateFlags = flags;
        updateVoice(&channel, sample, &song);
    }

    Song song{};
    Channel& channel = channels[0];
    Voice& voice = voices[0];
};

TEST(PeriodFrequency, LinearAndAmigaTablesWithTheirLimits) {
    struct Case {
        int32_t period, offset;
        bool linear;
        int32_t hertz;
    };
    // A linear period falls by 768 an octave from 4608 at 8363 Hz: 7680 is four octaves down, 8363
    // / 16 = 522.7. An Amiga period divides the clock, so its offset is added to the period and
    // works the other way.
    const Case cases[] = {
        {4608, 0, true, 8363},              // note 48
        {7680, 0, true, 522},               // note 0: 8363 / 16, truncated
        {3840, 0, true, 16726},             // an octave up
        {4608, 768, true, 16726},           // a positive offset raises the pitch
        {20000, 0, true, MIN_FREQUENCY},    // far below the note range
        {-200000, 0, true, MAX_FREQUENCY},  // 2^267 Hz gets the ceiling
        {1712, 0, false, 8362},             // 14317056 / 1712, truncated
        {856, 0, false, 16725},
        {856, 856, false, 8362},            // ... and lowers it with Amiga periods
        {200000, 0, false, MIN_FREQUENCY},  // 71 Hz
        {-1712, 0, false, MIN_FREQUENCY},   // negative periods give negative frequencies
        {1, 0, false, AMIGA_CLOCK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(periodFrequency(c.period, c.offset, c.linear), c.hertz)
            << "period " << c.period << " offset " << c.offset << (c.linear ? " linear" : " Amiga");
    }
}

// Linear frequencies are kept once computed; whether computed now or kept,
// each must be the player's own arithmetic: pow of the exponent, truncated.
TEST(PeriodFrequency, LinearFrequenciesKeptEqualTheirComputation) {
    const auto computed = [](int32_t units) {
        // The factor is 1 / 768 rounded to float and then widened. Using the exact quotient could
        // move a result across a whole number and change the truncated frequency.
        const double exponent = units * static_cast<double>(0.0013020834f);
        const double hertz = std::trunc(8363 * std::pow(2.0, exponent));
        return static_cast<int32_t>(std::clamp<double>(hertz, MIN_FREQUENCY, MAX_FREQUENCY));
    };
    // The second pass asks for the same values again, so each frequency is compared both on first
    // use and once it may have been kept.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t units = -6000; units < 10000; ++units) {
            // The units are shared between period and offset, and the second half takes the odd
            // one: 5 units become period 4606 and offset 3, and 4608 - 4606 + 3 is 5 again.
            const int32_t period = 4608 - units / 2;
            const int32_t offset = units - units / 2;
            ASSERT_EQ(periodFrequency(period, offset, true), computed(units))
                << "period " << period << " offset " << offset << " pass " << pass;
        }
    }
}

TEST(AmigaPeriod, NotesAndFinetunes) {
    struct Case {
        int32_t note;
        int8_t finetune;
        int32_t period;
    };
    // Finetune 64 gives 1664, midway between 1712 and the 1616 of finetune 127, as a straight line
    // between notes does. Finetune -1 adds less than one unit, which truncation drops.
    const Case cases[] = {
        {48, 0, 1712},    {60, 0, 856},   {48, 127, 1616},
        {48, -128, 1813}, {48, 64, 1664}, {48, -1, 1712},  // less than one period unit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period)
            << "note " << c.note << " finetune " << int{c.finetune};
    }
    // A full finetune step spans the semitone; below note 0 the same interval
    // extends the other way.
    for (int note = 1; note < 96; ++note) {
        EXPECT_EQ(amigaPeriod(note, -128), amigaPeriod(note - 1, 0)) << "note " << note;
    }
    EXPECT_EQ(amigaPeriod(0, -128) - amigaPeriod(0, 0), amigaPeriod(0, 0) - amigaPeriod(1, 0));
}

TEST(SetTempo, FramesPerTickAtTheOutputRate) {
    struct Case {
        int32_t rate, bpm, frames;
    };
    // A tick lasts 2.5 / BPM seconds, so the frames are rate x 2.5 / BPM, truncated: 110250 / 100
    // = 1102.5 gives 1102. At rate 1 and 255 BPM that would be 0, which is raised to 1.
    const Case cases[] = {
        {44100, 125, 882}, {44100, 100, 1102}, {44100, 32, 3445},
        {44100, 255, 432}, {22050, 125, 441},  {44100, 0, 110250},  // tempos below 1 count as 1
        {1, 255, 1},                                                // never 0 frames
    };
    Song song{};
    for (const Case& c : cases) {
        setOutputRate(c.rate);
        setTempo(&song, c.bpm);
        EXPECT_EQ(song.samplesPerTick, c.frames) << c.bpm << " BPM at " << c.rate << " Hz";
    }
    setTempo(nullptr, 125);  // does nothing
    // The rate is global and outlives this test.
    setOutputRate(44100);
}

TEST_F(VoiceUpdate, FrequencyBecomesAStepAtTheOutputRate) {
    channel.period = 4608;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voice.stepWhole, 0u);
    // The step is a 32.32 fixed-point number. The shift has to be done in 64 bits, since 8363 <<
    // 32 does not fit in 32.
    EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((uint64_t{8363} << 32) / 44100));

    // A frequency equal to the rate is exactly one sample per frame, twice it two.
    setOutputRate(8363);
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voice.stepWhole, 1u);
    EXPECT_EQ(voice.stepFraction, 0u);
    channel.period = 3840;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voice.stepWhole, 2u);
    EXPECT_EQ(voice.stepFraction, 0u);

    // The offset counts in the direction of each table.
    setOutputRate(44100);
    // The linear offset of 768 takes back the octave added to the period, leaving 8363 Hz. In the
    // Amiga table 856 + 856 makes period 1712, which is 8362 Hz.
    channel.period = 4608 + 768;
    channel.periodOffset = 768;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((uint64_t{8363} << 32) / 44100));
    song.flags = AMIGA_TABLE;
    channel.period = 856;
    channel.periodOffset = 856;
    update(UPDATE_FREQUENCY);
    EXPECT_EQ(voice.stepFraction, static_cast<uint32_t>((uint64_t{8362} << 32) / 44100));
}

// The step's whole part and fraction, for frequencies from below the rate to
// hundreds of times above it (Amiga periods give clock / period exactly).
TEST_F(VoiceUpdate, StepIsTheFrequencyOverTheRateIn32Point32) {
    song.flags = AMIGA_TABLE;
    for (const int32_t rate : {8000, 22050, 44100, 48000, 192000}) {
        setOutputRate(rate);
        for (const int32_t period : {1, 3, 113, 856, 1712, 20000}) {
            channel.period = period;
            update(UPDATE_FREQUENCY);
            const uint64_t hertz = AMIGA_CLOCK / period;
            EXPECT_EQ(voice.stepWhole, hertz / rate) << "period " << period << " rate " << rate;
            // Dividing first keeps the shift in range: the remainder is below the rate, so moving
            // it up 32 bits fits in 64.
            EXPECT_EQ(voice.stepFraction, ((hertz % rate) << 32) / rate)
                << "period " << period << " rate " << rate;
        }
    }
    setOutputRate(44100);
}

TEST_F(VoiceUpdate, ZeroPeriodKeepsTheStepAndClearsOnlyTheFrequencyFlag) {
    for (uint16_t table : {LINEAR_TABLE, AMIGA_TABLE}) {
        song.flags = table;
        voice.stepWhole = 3;
        voice.stepFraction = 77;
        // Neither value is zero, but their sum is, and that counts as no period in both tables.
        // The step set above has to survive, and the volume flag has to stay raised while the
        // frequency flag goes.
        channel.period = 500;
        channel.periodOffset = -500;
        update(UPDATE_FREQUENCY | UPDATE_VOLUME);
        EXPECT_EQ(voice.stepWhole, 3u);
        EXPECT_EQ(voice.stepFraction, 77u);
        EXPECT_EQ(channel.updateFlags, UPDATE_VOLUME);
    }
}

TEST_F(VoiceUpdate, VolumeScalesAllFactorsTo0To255) {
    struct Case {
        int32_t volume, offset, envelope, fadeout, global;
        int32_t expected;
    };
    // Full volume is 127.5, reached with volume 64, envelope 64, fadeout 65536 and global volume
    // 64, and each factor scales it in proportion. Halving both envelope and global volume gives
    // 127.5 / 4 = 31.875. The volume offset is added to the volume before scaling.
    const Case cases[] = {
        {32, 0, 64, 65536, 64, 63},     {64, 0, 64, 65536, 64, 127},  // 127.5 truncated
        {60, 4, 64, 65536, 64, 127},    {64, -64, 64, 65536, 64, 0}, {64, 0, 64, 32768, 64, 63},
        {64, 0, 64, 65536, 0, 0},       {64, 0, 32, 65536, 32, 31},  // 31.875
        {64, 0, 65535, 65536, 64, 255},  // a wild envelope value is held at 255
    };
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.volumeOffset = c.offset;
        channel.volEnvValue = c.envelope;
        channel.fadeoutVolume = c.fadeout;
        song.globalVolume = c.global;
        // Panning 0 sends everything left, so the left share must equal the voice volume.
        voice.panning = 0;
        update(UPDATE_VOLUME);
        EXPECT_EQ(voice.volume, c.expected) << "volume " << c.volume << " envelope " << c.envelope;
        EXPECT_EQ(voice.leftVolume, c.expected);
        EXPECT_EQ(voice.rightVolume, 0);
    }
}

TEST_F(VoiceUpdate, PanningFollowsTheEnvelopeWithinTheRange) {
    struct Case {
        int32_t panning, envelope, expected;
        uint8_t left, right;  // at voice volume 127
    };
    // The envelope's distance from 32 is multiplied by a reach of (128 - |panning - 128|) / 32,
    // truncated, so the swing shrinks toward the edges. The shares are 127 x (255 - p) / 255 and
    // 127 x p / 255; both truncate, so at 128 they are 63 and 63 and do not add up to 127.
    const Case cases[] = {
        {0, 32, 0, 127, 0},      {128, 32, 128, 63, 63},
        {255, 32, 255, 0, 127},  {128, 64, 255, 0, 127},  // 128 + 32 x 4, clamped
        {64, 0, 0, 127, 0},                               // 64 - 32 x 2
        {200, 48, 216, 19, 107},                          // 200 + 16 x 1
        {100, 33, 103, 75, 51},                           // reach (128 - 28) / 32 = 3
        {300, 32, 255, 0, 127},                           // a slide beyond the range
        {-20, 60, 0, 127, 0},                             // reach (128 - 148) / 32 truncates to 0
    };
    for (const Case& c : cases) {
        // A panning update uses the volume stored in the voice, so it is set directly here.
        voice.volume = 127;
        channel.panning = c.panning;
        channel.panEnvValue = c.envelope;
        update(UPDATE_PANNING);
        EXPECT_EQ(voice.panning, c.expected)
            << "panning " << c.panning << " envelope " << c.envelope;
        EXPECT_EQ(voice.leftVolume, c.left) << "panning " << c.panning;
        EXPECT_EQ(voice.rightVolume, c.right) << "panning " << c.panning;
    }
}

TEST_F(VoiceUpdate, VolumeAndPanningTogetherUseBothNewValues) {
    channel.volume = 64;
    channel.volEnvValue = 64;
    channel.fadeoutVolume = 65536;
    channel.panning = 255;
    channel.panEnvValue = 32;
    voice.panning = 0;
    update(UPDATE_VOLUME);  // the stored panning 0: all left
    EXPECT_EQ(voice.leftVolume, 127);
    EXPECT_EQ(voice.rightVolume, 0);
    // With both flags the split has to wait for the new panning; splitting by the stored 0 would
    // leave the sound on the left.
    update(UPDATE_VOLUME | UPDATE_PANNING);
    EXPECT_EQ(voice.leftVolume, 0);
    EXPECT_EQ(voice.rightVolume, 127);
    channel.volume = 32;
    update(UPDATE_VOLUME);  // now the stored panning 255
    EXPECT_EQ(voice.leftVolume, 0);
    EXPECT_EQ(voice.rightVolume, 63);
}

TEST_F(VoiceUpdate, TriggerStartsAtTheOffsetOnceAndOnlyInsideTheLoop) {
    SampleBuilder sample(std::vector<int16_t>(6000, 1), LOOP_FORWARD, 1000, 3000);
    struct Case {
        int32_t offset;
        uint32_t start;
    };
    // The loop ends at 1000 + 3000 = 4000, so 3999 is the last usable offset. From 4000 on, and
    // below 0, playback starts at 0, even though the sample holds 6000 values.
    const Case cases[] = {{0, 0}, {2000, 2000}, {3999, 3999}, {4000, 0}, {5000, 0}, {-1, 0}};
    for (const Case& c : cases) {
        voice.startOffset = c.offset;
        // Leftovers of an earlier note, set so that the trigger has something to reset.
        voice.positionFraction = 12345;
        voice.direction = DIRECTION_BACKWARD;
        update(UPDATE_TRIGGER, &sample.sample);
        EXPECT_EQ(voice.sample, &sample.sample);
        EXPECT_EQ(voice.positionWhole, c.start) << "offset " << c.offset;
        EXPECT_EQ(voice.positionFraction, 0u);
        EXPECT_EQ(voice.direction, DIRECTION_FORWARD);
        EXPECT_EQ(voice.startOffset, 0);
        EXPECT_EQ(channel.updateFlags, UPDATE_TRIGGER);  // flags are left to the replay
    }
}

TEST_F(VoiceUpdate, StopSilencesTheVoiceAfterAnyTrigger) {
    SampleBuilder sample(std::vector<int16_t>(100, 1), LOOP_NONE);
    // The trigger would start at 50 and use the offset up. The stop then clears sample and
    // position, which shows that it is handled last.
    voice.startOffset = 50;
    update(UPDATE_TRIGGER | UPDATE_STOP, &sample.sample);
    EXPECT_EQ(voice.sample, nullptr);
    EXPECT_EQ(voice.positionWhole, 0u);
    EXPECT_EQ(voice.positionFraction, 0u);
    EXPECT_EQ(voice.startOffset, 0);
}

TEST_F(VoiceUpdate, NothingFlaggedOrNothingGivenChangesNothing) {
    channel.period = 1000;
    channel.volume = 64;
    const Voice before = voice;
    update(0);
    updateVoice(nullptr, &emptySample, &song);
    // Real work is flagged here, so the missing song is what keeps the voice unchanged.
    channel.updateFlags = UPDATE_VOLUME | UPDATE_FREQUENCY;
    updateVoice(&channel, &emptySample, nullptr);
    EXPECT_EQ(voice.stepWhole, before.stepWhole);
    EXPECT_EQ(voice.stepFraction, before.stepFraction);
    EXPECT_EQ(voice.volume, before.volume);
}

}  // namespace
