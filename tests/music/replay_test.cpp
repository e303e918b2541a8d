/*
 * Checks the replay's song clock and channel state by loading small hand-built modules and running
 * them tick by tick. A test fills blank patterns with a few cells, loads the module through the
 * fixture, and after a chosen number of ticks reads the song, channel and voice. Many modules run
 * at speed 1, where one tick is one row; tests of slides and held envelopes use higher speeds.
 * Some tests set a voice position by hand so that a restart would show.
 */
#include "music/replay.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/replay_fixture.h"

namespace {

struct Position {
    int32_t order, row;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "(" << p.order << ", " << p.row << ")";
}

constexpr uint8_t NOTE_C4 = 49;  // 0-based note 48: linear period 4608
constexpr uint8_t NOTE_C5 = 61;
constexpr int32_t PERIOD_C4 = 4608;
// Period units are 64 to a semitone and 768 to an octave, and a higher note has a smaller period:
// 7680 - 64 x 60 = 3840.
constexpr int32_t PERIOD_C5 = 3840;

// The arguments run effect, parameter, volume, but XmCell holds the volume before the effect; as
// all are bytes, a mix-up would compile.
XmCell noteCell(uint8_t note = NOTE_C4, uint8_t effect = 0, uint8_t parameter = 0,
                uint8_t volume = 0) {
    return {note, 1, volume, effect, parameter};
}

XmCell effectCell(uint8_t effect, uint8_t parameter, uint8_t volume = 0) {
    return {0, 0, volume, effect, parameter};
}

std::vector<XmPattern> emptyPatterns(int count, uint16_t rows, int channelCount) {
    return std::vector<XmPattern>(count, XmPattern::filled(rows, channelCount));
}

// An envelope of the given points and type bits, sustain and loop at point 0.
XmEnvelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t type) {
    XmEnvelope result;
    result.points = std::move(points);
    result.type = type;
    return result;
}

class Replay : public ReplayFixture {
protected:
    // The (order, row) that each of the next count ticks plays, at speed 1.
    std::vector<Position> play(int count) {
        std::vector<Position> seen;
        for (int i = 0; i < count; ++i) {
            // The position is read after the tick, because the move to a new row happens in that
            // row's first tick and not at the end of the row before.
            tick();
            seen.push_back({song()->orderPosition, song()->row});
        }
        return seen;
    }
};

// After each call the counter already names the next tick, so it wraps to 0 on the sixth call
// while the row still reads 0.
TEST_F(Replay, ARowLastsSpeedTicks) {
    load(testModule(1, emptyPatterns(1, 4, 1)));
    for (int i = 1; i <= 6; ++i) {
        tick();
        EXPECT_EQ(song()->row, 0) << "call " << i;
        EXPECT_EQ(song()->tick, i % 6) << "call " << i;
    }
    tick();
    EXPECT_EQ(song()->row, 1);
}

TEST_F(Replay, SpeedZeroMakesEveryTickARow) {
    auto patterns = emptyPatterns(1, 4, 1);
    patterns[0].cell(0, 0) = effectCell(0x0F, 0x00);
    load(testModule(1, std::move(patterns)));
    EXPECT_EQ(play(3), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(song()->speed, 0);
}

// One effect sets both: 0x1F is still a speed and 0x20 is already a tempo. 44100 x 2.5 / 32 =
// 3445.3, cut to 3445.
TEST_F(Replay, SpeedAndTempoEffects) {
    auto patterns = emptyPatterns(1, 4, 2);
    patterns[0].cell(0, 0) = effectCell(0x0F, 0x1F);
    patterns[0].cell(0, 1) = effectCell(0x0F, 0x20);
    load(testModule(2, std::move(patterns)));
    tick();
    EXPECT_EQ(song()->speed, 31);
    EXPECT_EQ(song()->samplesPerTick, 3445);  // 32 BPM
}

// With restart position 1, running off order 2 goes on at order 1. A jump to order 9 or a break
// out of the last order goes to order 0 instead, and the break keeps its row, so D01 lands on (0,
// 1).
TEST_F(Replay, EndOfSongRestartsWhileJumpsPastTheEndGoToOrderZero) {
    struct Case {
        XmCell cell;  // at order 2, row 0
        std::vector<Position> expected;
    };
    const Case cases[] = {
        {XmCell{}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}},
        {effectCell(0x0B, 0x09), {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {0, 0}, {0, 1}, {1, 0}}},
        {effectCell(0x0D, 0x01), {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {0, 1}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        auto patterns = emptyPatterns(3, 2, 1);
        patterns[2].cell(0, 0) = c.cell;
        XmModule module = testModule(1, std::move(patterns), 1);
        module.restartPosition = 1;
        load(module);
        EXPECT_EQ(play(8), c.expected) << "effect " << int{c.cell.effect};
    }
}

// The row is the high digit x 10 plus the low digit, which may exceed 9: 0x1A gives 10 + 10 = 20.
// 0x63 gives row 63, while 0x64 gives 64, which is too high and becomes row 0.
TEST_F(Replay, PatternBreakReadsTwoDecimalDigits) {
    struct Case {
        uint8_t parameter;
        int32_t row;
    };
    for (const Case& c : {Case{0x64, 0}, Case{0x1A, 20}, Case{0x63, 63}, Case{0x00, 0}}) {
        auto patterns = emptyPatterns(2, 64, 1);
        patterns[0].cell(0, 0) = effectCell(0x0D, c.parameter);
        load(testModule(1, std::move(patterns), 1));
        EXPECT_EQ(play(2)[1], (Position{1, c.row})) << "D" << std::hex << int{c.parameter};
    }
}

// Channels are handled in rising order. A break after a jump keeps order 5 and sets row 10; a jump
// after a break sets order 5 and puts the row back to 0.
TEST_F(Replay, TheLaterOfJumpAndBreakWins) {
    struct Case {
        XmCell channel1, channel3;
        Position expected;
    };
    const Case cases[] = {
        {effectCell(0x0B, 0x05), effectCell(0x0D, 0x10), {5, 10}},
        {effectCell(0x0D, 0x10), effectCell(0x0B, 0x05), {5, 0}},
    };
    for (const Case& c : cases) {
        auto patterns = emptyPatterns(6, 16, 4);
        patterns[0].cell(0, 1) = c.channel1;
        patterns[0].cell(0, 3) = c.channel3;
        load(testModule(4, std::move(patterns), 1));
        EXPECT_EQ(play(2)[1], c.expected) << "channel 1 effect " << int{c.channel1.effect};
    }
}

// Positions that name no cells play as empty rows and then move on.
TEST_F(Replay, PositionsWithoutCellsPlayEmptyRows) {
    {  // a break to a row the next pattern lacks
        auto patterns = emptyPatterns(3, 2, 1);
        // The parameter reads as row 20, which a two-row pattern lacks. The song still stands
        // there for one row before it moves to order 2.
        patterns[0].cell(0, 0) = effectCell(0x0D, 0x20);
        load(testModule(1, std::move(patterns), 1));
        EXPECT_EQ(play(3), (std::vector<Position>{{0, 0}, {1, 20}, {2, 0}}));
    }
    {  // a pattern without rows
        auto patterns = emptyPatterns(3, 1, 1);
        patterns[1] = XmPattern::filled(0, 1);
        load(testModule(1, std::move(patterns), 1));
        EXPECT_EQ(play(4), (std::vector<Position>{{0, 0}, {1, 0}, {2, 0}, {0, 0}}));
    }
    {  // an order naming no pattern, and a restart position outside the song
        load(testModule(1, emptyPatterns(3, 1, 1), 1));
        song()->orderTable[1] = 200;
        song()->restartPosition = 9;
        EXPECT_EQ(play(4), (std::vector<Position>{{0, 0}, {1, 0}, {2, 0}, {0, 0}}));
    }
    {  // a song without orders keeps playing empty rows of order 0
        load(testModule(1, emptyPatterns(1, 1, 1), 1));
        song()->songLength = 0;
        EXPECT_EQ(play(2), (std::vector<Position>{{0, 0}, {0, 0}}));
    }
}

TEST_F(Replay, NotesBeyondTheMapPlayNoSample) {
    auto patterns = emptyPatterns(1, 2, 1);
    // Cell notes count from 1, so 150 becomes index 149. The channel keeps that index, and the
    // voice gets the shared empty sample rather than null.
    patterns[0].cell(0, 0) = noteCell(150);
    patterns[0].cell(1, 0) = noteCell();
    load(testModule(1, std::move(patterns), 1));
    tick();
    EXPECT_EQ(channel(0).noteIndex, 149);
    EXPECT_EQ(voice(0).sample, &emptySample);  // the mixer silences it at once
    tick();                                    // the channel stays usable
    EXPECT_EQ(voice(0).sample, song()->instruments[0].samples[0]);
    EXPECT_EQ(channel(0).period, PERIOD_C4);
}

TEST_F(Replay, ANoteOnAPortamentoRowOnlyMovesTheTarget) {
    for (const XmCell& portamento :
         {noteCell(NOTE_C5, 0x03, 0x10), noteCell(NOTE_C5, 0, 0, 0xF2)}) {
        auto patterns = emptyPatterns(1, 2, 1);
        patterns[0].cell(0, 0) = noteCell();
        patterns[0].cell(1, 0) = portamento;
        load(testModule(1, std::move(patterns), 2));
        tick(2);
        voice(0).positionWhole = 500;
        // The row's first tick only sets the target. The slide then runs downwards from 4608,
        // since the higher note has the smaller period.
        tick();
        EXPECT_EQ(channel(0).period, PERIOD_C4);
        EXPECT_EQ(channel(0).noteIndex, NOTE_C4 - 1);
        EXPECT_EQ(channel(0).portaTarget, PERIOD_C5);
        EXPECT_EQ(voice(0).positionWhole, 500u) << "the sample restarted";
        tick();  // the row's second tick slides
        EXPECT_LT(channel(0).period, PERIOD_C4);
    }
}

TEST_F(Replay, AnInstrumentAloneResetsWithoutRestarting) {
    auto patterns = emptyPatterns(1, 3, 1);
    patterns[0].cell(0, 0) = noteCell(NOTE_C4, 0x08, 0x20);
    patterns[0].cell(1, 0) = effectCell(0x0C, 0x10);
    patterns[0].cell(2, 0) = {0, 1, 0, 0, 0};
    XmModule module = testModule(1, std::move(patterns), 2);
    module.instruments[0].volumeEnvelope = envelope({{0, 64}, {10, 0}}, 1);
    load(module);
    // Two rows at speed 2. The four ticks read envelope positions 0 to 3, and 64 - 3 x 6.4 = 44.8
    // is cut to 44.
    tick(4);
    EXPECT_EQ(channel(0).volume, 16);
    EXPECT_EQ(channel(0).panning, 0x20);
    EXPECT_EQ(channel(0).volEnvValue, 44);  // four steps down the envelope
    voice(0).positionWhole = 500;
    tick();
    EXPECT_EQ(channel(0).volume, TEST_SAMPLE_VOLUME);
    EXPECT_EQ(channel(0).panning, TEST_SAMPLE_PANNING);
    EXPECT_EQ(channel(0).volEnvValue, 64);
    EXPECT_EQ(channel(0).volEnvTick, 1);
    EXPECT_EQ(voice(0).positionWhole, 500u);
}

// Each tick after key-off takes twice the instrument's fade-out value, here 2 x 0x100 = 0x200. The
// instrument number in the same cell does not undo the key-off.
TEST_F(Replay, KeyOffWithAnInstrumentStartsTheFadeOut) {
    auto patterns = emptyPatterns(1, 2, 1);
    patterns[0].cell(0, 0) = noteCell();
    patterns[0].cell(1, 0) = {XM_NOTE_KEY_OFF, 1, 0, 0, 0};
    XmModule module = testModule(1, std::move(patterns), 1);
    module.instruments[0].fadeout = 0x100;
    load(module);
    tick(2);
    EXPECT_EQ(channel(0).keyOff, 1);
    EXPECT_EQ(channel(0).fadeoutVolume, 65536 - 0x200);
    EXPECT_EQ(channel(0).volEnvValue, 0);  // no volume envelope: silent at once
    EXPECT_EQ(voice(0).volume, 0);
}

TEST_F(Replay, KeyOffEffectWithAndWithoutAVolumeEnvelope) {
    auto patterns = emptyPatterns(1, 3, 1);
    patterns[0].cell(0, 0) = noteCell();
    patterns[0].cell(2, 0) = effectCell(0x14, 0x00);
    {
        load(testModule(1, patterns, 3));
        tick(6);
        EXPECT_GT(voice(0).volume, 0);
        tick();
        EXPECT_EQ(channel(0).volEnvValue, 0);
        EXPECT_EQ(voice(0).volume, 0);
    }
    {  // the envelope leaves its sustain point and the fade-out begins
        XmModule module = testModule(1, patterns, 3);
        // Type 3 adds the sustain bit to the plain type 1, so the envelope waits at point 0 until
        // key-off.
        module.instruments[0].volumeEnvelope = envelope({{0, 64}, {10, 0}}, 3);
        module.instruments[0].fadeout = 0x400;
        load(module);
        tick(6);
        EXPECT_EQ(channel(0).volEnvValue, 64);
        EXPECT_EQ(channel(0).volEnvTick, 0);  // held
        // The first of these ticks still reads position 0 and the second reads position 1: 64 -
        // 6.4 = 57.6, cut to 57. Each takes 2 x 0x400 = 0x800 from the fade-out volume.
        tick(2);
        EXPECT_EQ(channel(0).volEnvValue, 57);
        EXPECT_EQ(channel(0).fadeoutVolume, 65536 - 2 * 0x800);
    }
}

// The sample's own volume is 48, and all six ticks of the row run so that repeated slides differ
// from single ones. 0x85 takes 5 once, leaving 43; 0x65 takes 5 six times, leaving 18. 0x9F adds
// 15 once for 63, while 0x7F keeps adding and stops at 64.
TEST_F(Replay, FirstTickVolumes) {
    struct Case {
        XmCell cell;  // on the note's row
        int32_t volume;
    };
    // Effect 0x0C with 0x50 asks for 80 and is held to 64. The volume column sets its value minus
    // 0x10, so 0x30 gives 32; 0x55 lies above the top setting of 0x50 and leaves 48.
    const Case cases[] = {
        {noteCell(NOTE_C4, 0x0C, 0x50), 64}, {noteCell(NOTE_C4, 0x0C, 0x20), 32},
        {noteCell(NOTE_C4, 0, 0, 0x30), 32}, {noteCell(NOTE_C4, 0, 0, 0x50), 64},
        {noteCell(NOTE_C4, 0, 0, 0x55), 48},  // not a volume
        {noteCell(NOTE_C4, 0, 0, 0x85), 43},  // fine slide: once
        {noteCell(NOTE_C4, 0, 0, 0x65), 18},  // slide: every tick, the first included
        {noteCell(NOTE_C4, 0, 0, 0x7F), 64}, {noteCell(NOTE_C4, 0, 0, 0x9F), 63},
    };
    for (const Case& c : cases) {
        auto patterns = emptyPatterns(1, 2, 1);
        patterns[0].cell(0, 0) = c.cell;
        load(testModule(1, std::move(patterns), 6));
        tick(6);
        EXPECT_EQ(channel(0).volume, c.volume)
            << "effect " << int{c.cell.effect} << " volume column 0x" << std::hex
            << int{c.cell.volume};
    }
}

// The next row has no tremolo, yet the volume does not return to 48: the last offset has become
// part of it, 48 + 12 = 60.
TEST_F(Replay, TremoloLeavesItsLastOffsetInTheVolume) {
    auto patterns = emptyPatterns(1, 2, 1);
    patterns[0].cell(0, 0) = noteCell(NOTE_C4, 0x07, 0x48);
    load(testModule(1, std::move(patterns), 3));
    tick(3);
    EXPECT_EQ(channel(0).volumeOffset, 12);  // position 4: (97 x 8) >> 6
    tick();
    EXPECT_EQ(channel(0).volume, TEST_SAMPLE_VOLUME + 12);
}

// An offset without a note is only stored: 3 x 256 = 768 waits in startOffset while the voice
// plays on. The next note starts there and clears it.
TEST_F(Replay, SampleOffsetWaitsForATriggerOrStopsTheVoice) {
    {
        auto patterns = emptyPatterns(1, 3, 1);
        patterns[0].cell(0, 0) = noteCell();
        patterns[0].cell(1, 0) = effectCell(0x09, 0x03);
        patterns[0].cell(2, 0) = noteCell();
        load(testModule(1, std::move(patterns), 1));
        tick();
        voice(0).positionWhole = 10;
        tick();
        EXPECT_EQ(voice(0).startOffset, 768);
        EXPECT_EQ(voice(0).positionWhole, 10u);
        tick();
        EXPECT_EQ(voice(0).positionWhole, 768u);
        EXPECT_EQ(voice(0).startOffset, 0);
    }
    {  // 4 x 256 lies past the 1000-value loop end
        auto patterns = emptyPatterns(1, 1, 1);
        patterns[0].cell(0, 0) = noteCell(NOTE_C4, 0x09, 0x04);
        load(testModule(1, std::move(patterns), 1));
        tick();
        EXPECT_EQ(voice(0).sample, nullptr);
    }
}

// Channels are processed in order, and each uses the global volume as it stands at that moment.
// The change in channel 4 on row 1 reaches channels 4 and 5 in the same tick, and channels 0 to 3
// one tick later.
TEST_F(Replay, GlobalVolumeReachesLaterChannelsFirst) {
    auto patterns = emptyPatterns(1, 3, 6);
    for (int c = 0; c < 6; ++c)
        patterns[0].cell(0, c) = noteCell();
    patterns[0].cell(0, 0) = noteCell(NOTE_C4, 0x10, 0x20);
    patterns[0].cell(1, 4) = effectCell(0x10, 0x40);
    load(testModule(6, std::move(patterns), 1));
    // 48 x 64 x 65536 x global x 255 >> 35: 47 at global 32, 95 at 64.
    tick();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(voice(c).volume, 47) << "channel " << c;
    tick();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(voice(c).volume, c < 4 ? 47 : 95) << "channel " << c;
    tick();
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(voice(c).volume, 95) << "channel " << c;
}

// The index names the point being approached or just reached: position 15 is halfway from 32 to
// 16, giving 24 with index 2. The position stays as set after this tick instead of moving on by
// one. 0x30 is 48, past the last point at 20, so the value holds at 16.
TEST_F(Replay, SetEnvelopePosition) {
    struct Case {
        uint8_t parameter;
        int32_t value, index, tick;
        uint8_t done;
    };
    const Case cases[] = {
        {0x05, 48, 1, 5, 0},   // 64 x 65536 + 5 x -209715
        {0x0A, 32, 1, 10, 0},  // on point 1
        {0x0F, 24, 2, 15, 0},
        {0x30, 16, 0, 0, 1},  // past the last point: its value, done
    };
    for (const Case& c : cases) {
        auto patterns = emptyPatterns(1, 1, 1);
        patterns[0].cell(0, 0) = noteCell(NOTE_C4, 0x15, c.parameter);
        XmModule module = testModule(1, std::move(patterns), 1);
        module.instruments[0].volumeEnvelope = envelope({{0, 64}, {10, 32}, {20, 16}}, 1);
        load(module);
        tick();
        EXPECT_EQ(channel(0).volEnvValue, c.value) << "L" << std::hex << int{c.parameter};
        EXPECT_EQ(channel(0).volEnvDone, c.done);
        if (!c.done) {
            EXPECT_EQ(channel(0).volEnvIndex, c.index);
            EXPECT_EQ(channel(0).volEnvTick, c.tick);
        }
    }
}

// Index 0 with a relative note of -12 gives -12, which eight bits hold as 244. The period is
// computed from 244, so it comes out negative: 7680 - 15616 = -7936.
TEST_F(Replay, RealNoteWrapsInEightBits) {
    auto patterns = emptyPatterns(1, 1, 1);
    patterns[0].cell(0, 0) = noteCell(1);
    XmModule module = testModule(1, std::move(patterns), 1);
    module.instruments[0].samples[0].relativeNote = -12;
    load(module);
    tick();
    EXPECT_EQ(channel(0).realNote, 244);
    EXPECT_EQ(channel(0).notePeriod, 7680 - 64 * 244);
}

// Bit 0 of flags selects linear periods and a clear bit the Amiga ones. In linear mode 127 / 2 is
// cut to 63 and taken off the period.
TEST_F(Replay, AmigaPeriodsAndFinetune) {
    auto patterns = emptyPatterns(1, 1, 1);
    patterns[0].cell(0, 0) = noteCell();
    XmModule module = testModule(1, std::move(patterns), 1);
    module.instruments[0].samples[0].finetune = 127;
    module.flags = 0;
    load(module);
    tick();
    EXPECT_EQ(channel(0).period, 1616);
    module.flags = 1;  // linear: half the finetune
    load(module);
    tick();
    EXPECT_EQ(channel(0).period, PERIOD_C4 - 63);
}

}  // namespace
