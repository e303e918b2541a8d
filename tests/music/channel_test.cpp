/*
 * Checks how a channel's instrument and note numbers lead to a sample, and how that choice reaches
 * the mixed output. A small song is built in memory and selectSample is tried at the edges of its
 * tables. The last test runs the longer path: selectSample feeds updateVoice, which sets up the
 * voice bound to the channel, and mixVoices adds that voice to a float block. The channels and
 * voices are global tables, so the tests reset what they rely on first.
 */
#include "music/channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "music/mixer.h"
#include "music/voice_update.h"
#include "support/sample_builder.h"

namespace {

// Two instruments: the first maps notes below 48 to sample 0, the rest to
// sample 1, and note 95 to slot 16 (no sample); the second has no samples.
struct TwoInstrumentSong {
    SampleBuilder low{std::vector<int16_t>(64, 1000), LOOP_FORWARD, 0, 64};
    SampleBuilder high{std::vector<int16_t>(64, -1000), LOOP_NONE};
    Instrument instruments[2]{};
    Song song{};

    // The song and the sample slots point at members of this same object, so a copy would still
    // refer to the original's instruments and samples.
    TwoInstrumentSong() {
        for (Instrument& instrument : instruments) {
            for (Sample*& slot : instrument.samples)
                slot = &emptySample;
        }
        instruments[0].sampleCount = 2;
        instruments[0].samples[0] = &low.sample;
        instruments[0].samples[1] = &high.sample;
        for (int note = 48; note < NOTE_COUNT; ++note)
            instruments[0].sampleMap[note] = 1;
        // Must follow the loop above, which sets entry 95 to 1. Slot 16 holds emptySample from the
        // first loop.
        instruments[0].sampleMap[95] = 16;
        song.instruments = instruments;
        song.instrumentCount = 2;
        song.channelCount = 4;
        song.globalVolume = 64;
    }
};

TEST(SelectSample, FollowsTheInstrumentAndTheNoteAndFallsBackToTheEmptyRecords) {
    TwoInstrumentSong fixture;
    struct Case {
        uint8_t instrumentIndex, noteIndex;
        const Instrument* instrument;
        const Sample* sample;
    };
    const Case cases[] = {
        {0, 0, &fixture.instruments[0], &fixture.low.sample},
        {0, 47, &fixture.instruments[0], &fixture.low.sample},
        {0, 48, &fixture.instruments[0], &fixture.high.sample},
        {0, 95, &fixture.instruments[0], &emptySample},  // map entry 16
        {0, 96, &fixture.instruments[0], &emptySample},  // beyond the map
        {1, 10, &fixture.instruments[1], &emptySample},  // no samples
        {2, 10, &emptyInstrument, &emptySample},         // beyond the instrument count
        {255, 10, &emptyInstrument, &emptySample},
    };
    Channel channel{};
    for (const Case& c : cases) {
        channel.instrumentIndex = c.instrumentIndex;
        channel.noteIndex = c.noteIndex;
        const SampleSelection selection = selectSample(&fixture.song, &channel);
        // Compares addresses: a fallback has to be the shared empty record itself, not merely one
        // that looks empty.
        EXPECT_EQ(selection.instrument, c.instrument)
            << "instrument " << int{c.instrumentIndex} << " note " << int{c.noteIndex};
        EXPECT_EQ(selection.sample, c.sample)
            << "instrument " << int{c.instrumentIndex} << " note " << int{c.noteIndex};
    }
    EXPECT_EQ(selectSample(nullptr, &channel).sample, &emptySample);
    EXPECT_EQ(selectSample(&fixture.song, nullptr).instrument, &emptyInstrument);
}

TEST(ResetChannels, ClearsAndBindsOnlyTheSongsChannels) {
    // Fills the table with stale bytes, so a zero found later was written by resetChannels.
    std::memset(static_cast<void*>(channels), 0x5A, sizeof channels);
    resetChannels(4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(channels[i].voice, &voices[i]);
        EXPECT_EQ(channels[i].voiceIndex, i);
        EXPECT_EQ(channels[i].period, 0);
        EXPECT_EQ(channels[i].instrumentIndex, 0);
        EXPECT_EQ(channels[i].offsetParam, 0);
    }
    EXPECT_EQ(channels[4].period, 0x5A5A5A5A);  // untouched
    resetChannels(1000);                        // no more than the table holds
    EXPECT_EQ(channels[MAX_CHANNELS - 1].voice, &voices[MAX_CHANNELS - 1]);
}

TEST(SelectSample, NoteOnAMissingInstrumentFallsSilentAndTheChannelStaysUsable) {
    TwoInstrumentSong fixture;
    setOutputRate(44100);
    clearVoices();
    // Binds channels[2] to voices[2], which is why the checks below read that voice.
    resetChannels(fixture.song.channelCount);
    Channel& channel = channels[2];
    // The volume factors are nonzero, so the silence of the first note comes from its missing
    // instrument.
    channel.volume = 64;
    channel.volEnvValue = 64;
    channel.fadeoutVolume = 65536;
    channel.panning = 128;
    channel.panEnvValue = 32;
    channel.period = 4608;
    const uint8_t noteFlags = UPDATE_TRIGGER | UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PANNING;
    fixture.song.flags = 1;
    std::vector<float> block(2 * 256, 0.0f);

    // Index 7 is beyond the two instruments, so updateVoice receives emptySample and must leave
    // the voice without a sample.
    channel.instrumentIndex = 7;
    channel.updateFlags = noteFlags;
    updateVoice(&channel, selectSample(&fixture.song, &channel).sample, &fixture.song);
    mixVoices(block.data(), 256);
    EXPECT_EQ(voices[2].sample, nullptr);
    EXPECT_EQ(block, std::vector<float>(2 * 256, 0.0f));

    channel.instrumentIndex = 0;
    channel.noteIndex = 60;
    // Set again so the second note requests the same updates whatever the first call left in the
    // flags.
    channel.updateFlags = noteFlags;
    updateVoice(&channel, selectSample(&fixture.song, &channel).sample, &fixture.song);
    mixVoices(block.data(), 256);
    EXPECT_EQ(voices[2].sample, &fixture.high.sample);
    // Index 510 is the left value of frame 255. The block held only zeros before this mix, so the
    // negative value comes from the -1000 sample alone.
    EXPECT_LT(block[2 * 255], -100.0f);  // the ramp is over; the sample sounds
}

}  // namespace
