/*
 * Checks what single ticks do to a channel. The envelope, fadeout, vibrato, tremolo, portamento
 * and auto-vibrato tests call the step functions directly on a Channel built in place and read the
 * outcome from its fields and update flags. The TickEffects tests go through a song instead: a
 * short module is loaded and run tick by tick, usually with a plain note on the first row and the
 * effect on the second. Slides and retriggers act on the ticks after tick 0, so the number of
 * ticks run before a check matters.
 */
#include "music/modulation.h"
#include "music/tick_effects.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "music/replay.h"
#include "support/replay_fixture.h"

namespace {

// An instrument with only a volume envelope, for driving stepVolumeEnvelope.
Instrument envelopeInstrument(std::vector<EnvelopePoint> points, uint8_t type, uint8_t sustain = 0,
                              uint8_t loopStart = 0, uint8_t loopEnd = 0) {
    Instrument instrument{};
    // Points beyond the array's room are dropped, while the count set below is the full length of
    // the list.
    for (size_t i = 0; i < points.size() && i < MAX_ENVELOPE_POINTS; ++i) {
        instrument.volumeEnvelope[i] = points[i];
    }
    instrument.volumePointCount = static_cast<uint8_t>(points.size());
    instrument.volumeType = type;
    instrument.volumeSustain = sustain;
    instrument.volumeLoopStart = loopStart;
    instrument.volumeLoopEnd = loopEnd;
    return instrument;
}

// The volume envelope's value on each of count ticks, from an instrument
// reset; the key goes off before tick keyOffTick.
std::vector<int32_t> envelopeValues(const Instrument& instrument, int count, int keyOffTick = -1) {
    Channel channel{};
    resetInstrumentState(&channel, &emptySample);
    std::vector<int32_t> values;
    for (int t = 0; t < count; ++t) {
        // The key goes off before the step, so the value of tick keyOffTick is already computed
        // with the key released. The default -1 matches no tick.
        if (t == keyOffTick) channel.keyOff = 1;
        stepVolumeEnvelope(&channel, instrument);
        values.push_back(channel.volEnvValue);
    }
    return values;
}

constexpr uint8_t ON = ENVELOPE_ON;
constexpr uint8_t SUSTAIN = ENVELOPE_ON | ENVELOPE_SUSTAIN;
constexpr uint8_t LOOP = ENVELOPE_ON | ENVELOPE_LOOP;

TEST(Envelope, SegmentsInSixteenSixteen) {
    // The slope is -64 / 10 = -6.4 a tick, kept as -6.4 x 65536 truncated to -419430. Truncating
    // toward zero leaves the sum slightly high: five steps give 32.00003, which still reads 32,
    // where a step rounded the other way would read 31.
    const Instrument instrument = envelopeInstrument({{0, 64}, {10, 0}}, ON);
    EXPECT_EQ(envelopeValues(instrument, 12),
              (std::vector<int32_t>{64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0}));

    Channel channel{};
    resetInstrumentState(&channel, &emptySample);
    // Eleven steps cover ticks 0 to 10, and the last one lands on the final point at x = 10. That
    // is where the envelope marks itself done and its tick stops counting.
    for (int t = 0; t < 11; ++t)
        stepVolumeEnvelope(&channel, instrument);
    EXPECT_EQ(channel.volEnvDone, 1);
    EXPECT_EQ(channel.volEnvStep, -419430);
    channel.keyOff = 1;  // a finished envelope stays finished
    stepVolumeEnvelope(&channel, instrument);
    EXPECT_EQ(channel.volEnvValue, 0);
    EXPECT_EQ(channel.volEnvTick, 10);
}

TEST(Envelope, SustainHoldsUntilKeyOff) {
    // Sustain on point 0 holds 64 while the key is down. Tick 5 is the first with the key off and
    // still yields the held value; the fall shows one tick later, at 57.
    EXPECT_EQ(envelopeValues(envelopeInstrument({{0, 64}, {10, 0}}, SUSTAIN, 0), 8, 5),
              (std::vector<int32_t>{64, 64, 64, 64, 64, 64, 57, 51}));
    const auto values =
        envelopeValues(envelopeInstrument({{0, 64}, {10, 32}, {20, 0}}, SUSTAIN, 1), 18, 15);
    for (int t = 10; t < 16; ++t)
        EXPECT_EQ(values[t], 32) << "tick " << t;
    // The hold sits at x = 10, and the key goes off before tick 15. The second segment falls 3.2 a
    // tick from 32, so ticks 16 and 17 read 28.8 and 25.6, truncated.
    EXPECT_EQ(values[16], 28);
    EXPECT_EQ(values[17], 25);
}

TEST(Envelope, LoopJumpsBackBeforeTheSustainHolds) {
    // Between x = 4 and x = 8 the value falls 8 a tick. Reaching x = 8 jumps to x = 4 in the same
    // tick, so tick 8 reads 64 and the 32 of the loop end is never seen.
    const std::vector<int32_t> cycle = {64, 56, 48, 40};
    for (const uint8_t type : {LOOP, uint8_t(LOOP | ENVELOPE_SUSTAIN)}) {
        // Sustain on the loop end: the jump comes first, so nothing holds.
        const auto values = envelopeValues(
            envelopeInstrument({{0, 0}, {4, 64}, {8, 32}, {12, 0}}, type, 2, 1, 2), 16);
        EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + 4),
                  (std::vector<int32_t>{0, 16, 32, 48}));
        for (int t = 4; t < 16; ++t) {
            EXPECT_EQ(values[t], cycle[(t - 4) % 4]) << "tick " << t << " type " << int{type};
        }
    }
}

// Counts and indices from a hand-made instrument never reach past the twelve
// points: counts above twelve count as twelve, loops naming no point are ignored.
TEST(Envelope, StaysWithinTheTwelvePoints) {
    // Point i lies at x = 2i with value i, so an envelope that uses exactly the twelve points ends
    // at x = 22 with the value 11.
    std::vector<EnvelopePoint> points;
    for (uint16_t i = 0; i < MAX_ENVELOPE_POINTS; ++i)
        points.push_back({uint16_t(i * 2), i});
    struct Case {
        uint8_t pointCount, type, sustain, loopStart, loopEnd;
    };
    const Case cases[] = {
        {200, ON, 0, 0, 0},
        {200, LOOP, 0, 30, 3},     // loop start past the points
        {12, LOOP, 0, 2, 12},      // loop end past the points
        {200, SUSTAIN, 40, 0, 0},  // sustain past the points
    };
    for (const Case& c : cases) {
        Instrument instrument =
            envelopeInstrument(points, c.type, c.sustain, c.loopStart, c.loopEnd);
        // The helper set the count to the twelve points passed in; the raw count of the case
        // replaces it here.
        instrument.volumePointCount = c.pointCount;
        // Past the points lies the panning envelope: values there would show.
        instrument.panningEnvelope[0] = {24, 60};
        Channel channel{};
        resetInstrumentState(&channel, &emptySample);
        // Forty ticks are well past x = 22, so an envelope that neither holds nor loops has
        // finished. A sustain or loop that was wrongly accepted would leave volEnvDone at 0.
        for (int t = 0; t < 40; ++t)
            stepVolumeEnvelope(&channel, instrument);
        EXPECT_EQ(channel.volEnvDone, 1) << "count " << int{c.pointCount};
        EXPECT_EQ(channel.volEnvValue, 11) << "count " << int{c.pointCount};
    }
}

TEST(Envelope, PanningEnvelopeRaisesThePanningFlag) {
    Instrument instrument{};
    instrument.panningEnvelope[0] = {0, 0};
    instrument.panningEnvelope[1] = {4, 64};
    instrument.panningPointCount = 2;
    instrument.panningType = ON;
    Channel channel{};
    resetInstrumentState(&channel, &emptySample);
    // Cleared so the exact comparison below sees just what the two steps raise. The first step
    // yields the value at x = 0, the second 64 / 4 = 16.
    channel.updateFlags = 0;
    stepPanningEnvelope(&channel, instrument);
    stepPanningEnvelope(&channel, instrument);
    EXPECT_EQ(channel.panEnvValue, 16);
    EXPECT_EQ(channel.updateFlags, UPDATE_PANNING);
}

TEST(Fadeout, EmptiesAfterKeyOff) {
    Instrument instrument{};
    instrument.fadeout = 0x1000;
    Channel channel{};
    resetInstrumentState(&channel, &emptySample);
    applyFadeout(&channel, instrument);
    EXPECT_EQ(channel.fadeoutVolume, 65536);  // no key off yet
    channel.keyOff = 1;
    // The volume starts at 65536 and loses 0x1000 a tick once the key is off: fifteen steps leave
    // 0x1000, the sixteenth reaches 0 and the seventeenth must stay there.
    for (int t = 0; t < 15; ++t)
        applyFadeout(&channel, instrument);
    EXPECT_EQ(channel.fadeoutVolume, 0x1000);
    applyFadeout(&channel, instrument);
    applyFadeout(&channel, instrument);
    EXPECT_EQ(channel.fadeoutVolume, 0);
}

TEST(Modulation, VibratoOffsets) {
    struct Case {
        int8_t position;
        uint8_t depth;
        int32_t offset;
    };
    // Positions run from -32 to 31, and positive ones give negative offsets. The low two bits are
    // cleared on the magnitude, before the sign is applied: 63 becomes 60 on both sides, whereas
    // clearing them in -63 would give -64.
    const Case cases[] = {
        {16, 8, -60},                // a = 255, (255 x 8) >> 5 = 63, cleared to 60
        {-16, 8, 60}, {8, 15, -84},  // a = 181: 84.8 truncated, already a multiple of 4
        {0, 15, 0},   {-32, 15, 0}, {16, 15, -116},  // the largest
    };
    for (const Case& c : cases) {
        Channel channel{};
        channel.vibPos = c.position;
        channel.vibDepth = c.depth;
        applyVibrato(&channel);
        EXPECT_EQ(channel.periodOffset, c.offset) << "position " << int{c.position};
        // Applying the vibrato leaves the position alone; advanceVibrato moves it as a separate
        // step.
        EXPECT_EQ(channel.vibPos, c.position);
        EXPECT_EQ(channel.updateFlags, UPDATE_FREQUENCY);
    }
}

TEST(Modulation, VibratoPositionWrapsFrom31ToMinus32) {
    // The cycle is 64 positions long, so a sum above 31 loses 64: 28 + 8 = 36 becomes -28, and 31
    // + 8 = 39 becomes -25.
    const std::pair<int8_t, int8_t> steps[] = {{28, -28}, {20, 28}, {-32, -24}, {31, -25}};
    for (const auto& [from, to] : steps) {
        Channel channel{};
        channel.vibPos = from;
        channel.vibSpeed = 8;
        advanceVibrato(&channel);
        EXPECT_EQ(channel.vibPos, to) << "from " << int{from};
    }
}

TEST(Modulation, TremoloKeepsTheVolumeWithin0To64) {
    struct Case {
        int8_t position;
        int32_t volume;
        uint8_t depth;
        int32_t offset;
    };
    // The offset is cut so that volume plus offset stays within 0 to 64: 60 + 31 would be 91, so 4
    // remains, and 10 - 59 would be negative, so -10 remains.
    const Case cases[] = {
        {16, 60, 8, 4},  // d = 31, limited
        {16, 20, 8, 31},
        {-16, 10, 15, -10},  // d = 59, limited
        {-16, 60, 8, -31},
    };
    for (const Case& c : cases) {
        Channel channel{};
        channel.tremPos = c.position;
        channel.volume = c.volume;
        channel.tremDepth = c.depth;
        channel.tremSpeed = 4;
        applyTremolo(&channel);
        EXPECT_EQ(channel.volumeOffset, c.offset) << "position " << int{c.position};
        // Unlike applyVibrato, applyTremolo also advances its position, by tremSpeed in the same
        // call.
        EXPECT_EQ(channel.tremPos, c.position + 4);
        EXPECT_EQ(channel.updateFlags, UPDATE_VOLUME);
    }
}

TEST(Modulation, TonePortamentoStopsAtItsTarget) {
    Channel channel{};
    channel.period = 1000;
    channel.portaTarget = 900;
    // The speed counts in units of four, so 0x10 moves the period 64 a tick: 1000, 936, then 900
    // because 872 would pass the target. Coming back up from 900 gives 964.
    channel.portaSpeed = 0x10;
    std::vector<int32_t> periods;
    for (int t = 0; t < 3; ++t) {
        channel.updateFlags = 0;
        tonePortamento(&channel);
        periods.push_back(channel.period);
        // The flag is raised on the third tick too, although the period already sits on its
        // target.
        EXPECT_EQ(channel.updateFlags, UPDATE_FREQUENCY);
    }
    EXPECT_EQ(periods, (std::vector<int32_t>{936, 900, 900}));
    channel.portaTarget = 1000;
    tonePortamento(&channel);
    EXPECT_EQ(channel.period, 964);
}

// periodOffset over count ticks from an instrument reset.
std::vector<int32_t> autoVibratoOffsets(const Instrument& instrument, int count) {
    Channel channel{};
    resetInstrumentState(&channel, &emptySample);
    std::vector<int32_t> offsets;
    for (int t = 0; t < count; ++t) {
        // Cleared before each step so an entry holds that tick's own contribution and nothing
        // piled up from earlier ticks.
        channel.periodOffset = 0;
        applyAutoVibrato(&channel, instrument);
        offsets.push_back(channel.periodOffset);
    }
    return offsets;
}

TEST(AutoVibrato, SquareWithAndWithoutSweep) {
    Instrument instrument{};
    instrument.vibratoType = 1;
    instrument.vibratoDepth = 8;
    instrument.vibratoRate = 1;
    const auto offsets = autoVibratoOffsets(instrument, 257);
    // One cycle is 256 positions, +8 in the first half and -8 in the second. Entry 256 checks that
    // the wave starts over.
    for (int pos = 0; pos < 257; ++pos) {
        EXPECT_EQ(offsets[pos], pos % 256 < 128 ? 8 : -8) << "position " << pos;
    }
    instrument.vibratoSweep = 4;
    // The sweep brings the depth in over four ticks: 8 x 1 / 4 = 2 on the second tick, the full 8
    // from the fifth on.
    EXPECT_EQ(autoVibratoOffsets(instrument, 6), (std::vector<int32_t>{0, 2, 4, 6, 8, 8}));
}

TEST(AutoVibrato, Waveforms) {
    struct Case {
        uint8_t type;
        int32_t position, offset;  // at depth 64 the offset is the waveform itself
    };
    // The two ramps turn at different places: type 2 jumps from -64 to 64 between 127 and 128,
    // while type 3 still rises to 64 at 128 and drops to -64 at 129.
    const Case
        cases[] =
            {
                {0, 0, 0},   {0, 64, 63},     {0, 128, 0},   {0, 192, -63}, {0, 255, -1},
                {2, 0, 0},   {2, 64, -32},    {2, 127, -64}, {2, 128, 64},  {2, 255, 0},
                {3, 0, 0},   {3, 127, 63},    {3, 128, 64},  {3, 129, -64}, {3, 255, -1},
                {7, 64, 63}, {255, 192, -63},  // undefined types play the sine
            };
    for (const Case& c : cases) {
        Instrument instrument{};
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = 64;
        instrument.vibratoRate = 1;
        // At rate 1 the position grows by one a tick from 0, so entry n of the list is the
        // waveform at position n.
        EXPECT_EQ(autoVibratoOffsets(instrument, c.position + 1)[c.position], c.offset)
            << "type " << int{c.type} << " position " << c.position;
    }
}

TEST(AutoVibrato, PositionWrapsAndFlagIsRaised) {
    Instrument instrument{};
    instrument.vibratoRate = 200;
    Channel channel{};
    channel.autoVibratoPos = 100;
    applyAutoVibrato(&channel, instrument);
    // 100 + 200 = 300, less 256.
    EXPECT_EQ(channel.autoVibratoPos, 44);
    EXPECT_EQ(channel.updateFlags, UPDATE_FREQUENCY);
    EXPECT_EQ(channel.periodOffset, 0);  // depth 0 adds nothing
}

// Effects over the ticks of a row, through the song.
class TickEffects : public ReplayFixture {
protected:
    // Plays one row holding cell on channel 0 after a plain note, at the given speed.
    void loadRow(XmCell cell, uint16_t speed, uint16_t flags = 1) {
        auto patterns = std::vector<XmPattern>{XmPattern::filled(2, 1)};
        patterns[0].cell(0, 0) = {49, 1, 0, 0, 0};
        patterns[0].cell(1, 0) = cell;
        // The cells have to be filled in before this line, since the patterns are moved into the
        // module.
        XmModule module = testModule(1, std::move(patterns), speed);
        module.flags = flags;
        load(module);
        // Plays the whole first row, so the caller's next tick is tick 0 of the row with the
        // effect.
        tick(speed);
    }
};

TEST_F(TickEffects, PortamentoUpStopsAt56) {
    loadRow({0, 0, 0, 0x01, 0x20}, 3);
    tick();
    // Set after tick 0, which does not slide. Each later tick then takes 4 x 0x20 = 128: 200
    // becomes 72, and 72 - 128 is held at 56.
    channel(0).period = 200;
    tick();
    EXPECT_EQ(channel(0).period, 72);
    tick();
    EXPECT_EQ(channel(0).period, 56);
}

TEST_F(TickEffects, PortamentoDownHasNoLimit) {
    loadRow({0, 0, 0, 0x02, 0xFF}, 3);
    tick();
    // A slide tick adds 4 x 0xFF = 1020, so the first one already passes INT32_MAX. The period
    // stops there instead of overflowing.
    channel(0).period = INT32_MAX - 100;
    tick(2);
    EXPECT_EQ(channel(0).period, INT32_MAX);
}

TEST_F(TickEffects, MultiRetrigger) {
    struct Case {
        uint8_t parameter;
        std::vector<bool> fires;  // ticks 1..5
        std::vector<int32_t> volumes;
    };
    // The low digit is the interval and the high digit the volume operation: 0x13 fires on tick 3
    // and takes 1 off, 0x11 fires on each tick, and an interval of 0 never fires. The volume
    // changes just when the note fires.
    const Case cases[] = {
        {0x13, {false, false, true, false, false}, {48, 48, 47, 47, 47}},
        {0x11, {true, true, true, true, true}, {47, 46, 45, 44, 43}},
        {0x10, {false, false, false, false, false}, {48, 48, 48, 48, 48}},
    };
    for (const Case& c : cases) {
        loadRow({0, 0, 0, 0x1B, c.parameter}, 6);
        tick();
        for (int t = 1; t < 6; ++t) {
            tick();
            EXPECT_EQ((channel(0).updateFlags & UPDATE_TRIGGER) != 0, c.fires[t - 1])
                << "R" << std::hex << int{c.parameter} << std::dec << " tick " << t;
            EXPECT_EQ(channel(0).volume, c.volumes[t - 1]) << "tick " << t;
        }
    }
}

TEST_F(TickEffects, RetriggerVolumeChanges) {
    struct Case {
        uint8_t operation;
        int32_t from, to;
    };
    // Results are held within 0 to 64: doubling 40 gives 64, and 10 - 16 gives 0. Two thirds of 40
    // is truncated to 26.
    const Case cases[] = {
        {0, 40, 40},  {1, 40, 39},  {2, 40, 38},  {3, 40, 36},  {4, 40, 32},  {5, 40, 24},
        {6, 40, 26},  {7, 40, 20},  {8, 40, 40},  {9, 40, 41},  {10, 40, 42}, {11, 40, 44},
        {12, 40, 48}, {13, 40, 56}, {14, 40, 60}, {15, 20, 40}, {15, 40, 64}, {5, 10, 0},
    };
    for (const Case& c : cases) {
        // Volume column values from 0x10 set the volume, here to from. Interval 1 at speed 2
        // leaves exactly one tick that retriggers.
        loadRow({0, 0, uint8_t(0x10 + c.from), 0x1B, uint8_t(c.operation << 4 | 1)}, 2);
        tick();
        channel(0).updateFlags = 0;
        tick();
        EXPECT_EQ(channel(0).volume, c.to) << "operation " << int{c.operation};
        // Operation 8 changes nothing yet still raises the volume flag; only operation 0 leaves it
        // down.
        EXPECT_EQ((channel(0).updateFlags & UPDATE_VOLUME) != 0, c.operation != 0);
    }
}

TEST_F(TickEffects, TremorCountsAcrossRows) {
    auto patterns = std::vector<XmPattern>{XmPattern::filled(2, 1)};
    patterns[0].cell(0, 0) = {49, 1, 0, 0x1D, 0x21};
    patterns[0].cell(1, 0) = {0, 0, 0, 0x1D, 0x21};
    load(testModule(1, std::move(patterns), 6));
    // Parameter 0x21 sounds for 2 + 1 ticks and is silent for 1 + 1, a cycle of five. The second
    // row starts at entry 6 without restarting it; a restart would make tick 8 audible.
    const bool silent[] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0};
    for (int t = 0; t < 12; ++t) {
        tick();
        EXPECT_EQ(voice(0).volume == 0, silent[t]) << "tick " << t;
    }
}

TEST_F(TickEffects, ArpeggioPlaysBaseXY) {
    loadRow({0, 0, 0, 0x00, 0x37}, 6);
    std::vector<int32_t> offsets;
    for (int t = 0; t < 6; ++t) {
        tick();
        offsets.push_back(channel(0).periodOffset);
    }
    // The digits 3 and 7 are semitones of 64 units each: 3 x 64 = 192 and 7 x 64 = 448.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 192, 448, 0, 192, 448}));

    loadRow({0, 0, 0, 0x00, 0x37}, 6, 0);  // Amiga periods: the period of the note above
    tick(2);
    EXPECT_EQ(channel(0).periodOffset, amigaPeriod(51, 0) - amigaPeriod(48, 0));
}

TEST_F(TickEffects, Slides) {
    struct Case {
        XmCell cell;  // on the row after the note, speed 4
        int32_t volume, panning, globalVolume;
    };
    // Speed 4 gives three sliding ticks, from volume 48, panning 100 and global volume 64. Up 3 a
    // tick gives 48 + 9 = 57, down 15 gives 48 - 45 = 3. In the volume column cases the effect
    // sets the panning first and the column then moves it, past 0 or 255 if it must.
    const Case cases[] = {
        {{0, 0, 0, 0x0A, 0x31}, 57, 100, 64},  // up has priority
        {{0, 0, 0, 0x0A, 0x0F}, 3, 100, 64},           {{0, 0, 0, 0x11, 0x02}, 48, 100, 58},
        {{0, 0, 0x10, 0x11, 0x90}, 0, 100, 64},      // global slide up stops at 64
        {{0, 0, 0, 0x19, 0x0F}, 48, 55, 64},         // tick 0 only remembers
        {{0, 0, 0xCF, 0x19, 0xF0}, 48, 255, 64},     // 240, then up to 255
        {{0, 0, 0xD5, 0x08, 0x04}, 48, 4 - 15, 64},  // volume column: no limit
        {{0, 0, 0xE9, 0x08, 0xF8}, 48, 0xF8 + 27, 64},
    };
    for (const Case& c : cases) {
        loadRow(c.cell, 4);
        tick(4);
        EXPECT_EQ(channel(0).volume, c.volume) << "effect " << int{c.cell.effect};
        EXPECT_EQ(channel(0).panning, c.panning) << "effect " << int{c.cell.effect};
        EXPECT_EQ(song()->globalVolume, c.globalVolume) << "effect " << int{c.cell.effect};
    }
}

}  // namespace
