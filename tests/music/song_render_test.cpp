/*
 * Checks how rendering places ticks among frames, that call sizes leave the sound unchanged, and
 * what comes out without a handler or a song. A fake tick handler changes the pitch of voice 0 on
 * each tick, and an observer records the frame at which each tick fell. The handler works on
 * global voices and counters, so the fixture puts these back before a render starts from the
 * beginning.
 */
#include "music/song_render.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "music/channel.h"
#include "music/mixer.h"
#include "support/sample_builder.h"

namespace {

// A stand-in replay: keeps the song clock the way the replay does (tick counter
// wrapping at speed), starts voice 0 on its first tick and gives it a new pitch
// on every tick, so the rendered sound shows where each tick began.
struct FakeReplay {
    int32_t ticks = 0;
    int32_t tempoChangeAtTick = -1;  // on this tick samplesPerTick becomes newSamplesPerTick
    int32_t newSamplesPerTick = 0;
} replay;

SampleBuilder* tickSample;

void fakeTick(Song* song) {
    if (replay.ticks == replay.tempoChangeAtTick) song->samplesPerTick = replay.newSamplesPerTick;
    Voice& voice = voices[0];
    if (voice.sample == nullptr) {
        voice.sample = &tickSample->sample;
        voice.positionWhole = voice.positionFraction = 0;
        voice.direction = DIRECTION_FORWARD;
        // Full level from the first frame: no volume ramp.
        voice.leftVolume = voice.rightVolume = voice.currentLeft = voice.currentRight = 255;
    }
    voice.stepWhole = 0;
    // The pitch cycles through factors 1 to 15; a factor of 16 would wrap to 0 in 32 bits and
    // leave the voice standing still.
    voice.stepFraction = 0x10000000u * static_cast<uint32_t>(1 + replay.ticks % 15);
    // Counted on the first tick of a row, so the first row played reads 1 and not 0.
    if (song->tick == 0) song->row += 1;
    song->tick = song->tick + 1 >= song->speed ? 0 : song->tick + 1;
    ++replay.ticks;
}

struct ObservedTick {
    int32_t frame, tickInRow, row;
    bool operator==(const ObservedTick&) const = default;
};

// The song is seen after its handler has run, while tickInRow is the counter from before it. The
// frame counts from the start of the current render call.
void recordTick(void* context, int32_t frame, int32_t tickInRow, const Song* song) {
    static_cast<std::vector<ObservedTick>*>(context)->push_back({frame, tickInRow, song->row});
}

class SongRender : public ::testing::Test {
protected:
    // Also called by hand to rewind between two renders. The reset comes last because it starts
    // the song from the defaults set above it.
    void SetUp() override {
        setOutputRate(44100);
        clearVoices();
        replay = FakeReplay{};
        tickSample = &sample;
        song.channelCount = 1;
        song.defaultSpeed = 6;
        song.defaultBpm = 125;
        song.initialGlobalVolume = 64;
        song.tickHandler = fakeTick;
        resetSongPlayback(&song);
    }

    // Renders total frames in calls of the given sizes (the last size repeats),
    // noting every tick at its frame counted from the first call.
    std::vector<int16_t> render(int32_t total, std::vector<int32_t> chunks,
                                std::vector<ObservedTick>* ticks = nullptr) {
        std::vector<int16_t> out(2 * total);
        std::vector<float> mix(2 * total);
        std::vector<ObservedTick> local;
        TickObserver observer{recordTick, &local};
        int32_t done = 0;
        for (size_t k = 0; done < total; ++k) {
            // Later calls reuse the last size, cut to what is left. The list must not be empty and
            // its last size must be above 0, or the loop would not end.
            const int32_t n = std::min(chunks[std::min(k, chunks.size() - 1)], total - done);
            local.clear();
            renderSongFrames(&song, mix.data() + 2 * done, out.data() + 2 * done, n, &observer);
            for (ObservedTick tick : local) {
                tick.frame += done;
                if (ticks != nullptr) ticks->push_back(tick);
            }
            done += n;
        }
        return out;
    }

    // Values 500 to 6800 in steps of 100, looped over their full length so that the sound lasts as
    // long as a render needs.
    SampleBuilder sample{rampValues(64, 500, 100), LOOP_FORWARD, 0, 64};
    Song song{};
};

// The fields are spoiled first, so the expected values must come from the reset. With no samples
// left in the tick, the first rendered frame starts one; -1 means that no row or order change is
// pending.
TEST_F(SongRender, ResetPutsTheSongAtItsStartWithTheFirstTickDue) {
    song.speed = 3;
    song.globalVolume = 10;
    song.row = song.orderPosition = song.tick = 5;
    song.nextRow = song.nextOrder = 7;
    song.samplesLeftInTick = 99;
    channels[0].volume = 33;
    resetSongPlayback(&song);
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.globalVolume, 64);
    EXPECT_EQ(song.row, 0);
    EXPECT_EQ(song.orderPosition, 0);
    EXPECT_EQ(song.tick, 0);
    EXPECT_EQ(song.nextRow, -1);
    EXPECT_EQ(song.nextOrder, -1);
    EXPECT_EQ(song.samplesLeftInTick, 0);
    EXPECT_EQ(song.samplesPerTick, 882);  // 44100 x 2.5 / 125
    EXPECT_EQ(channels[0].volume, 0);
    EXPECT_EQ(channels[0].voice, &voices[0]);
}

TEST_F(SongRender, TicksStartEverySamplesPerTickFramesAndTheFirstFrameIsATick) {
    std::vector<ObservedTick> ticks;
    const std::vector<int16_t> out = render(3 * 882 + 10, {3 * 882 + 10}, &ticks);
    const std::vector<ObservedTick> expected = {{0, 0, 1}, {882, 1, 1}, {1764, 2, 1}, {2646, 3, 1}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(song.samplesLeftInTick, 882 - 10);
    // The voice was started by the first tick, before the first frame was mixed.
    EXPECT_EQ(out[0], 500);
}

// A row is 6 x 882 = 5292 frames. Calls of 884 frames drift against the ticks, so row starts fall
// at different places within a call.
TEST_F(SongRender, RowStartsAtSpeedSixAndTempo125FallOnMultiplesOf5292) {
    std::vector<ObservedTick> ticks;
    render(3 * 5292, {884}, &ticks);
    std::vector<int32_t> rowStarts;
    for (const ObservedTick& tick : ticks)
        if (tick.tickInRow == 0) rowStarts.push_back(tick.frame);
    EXPECT_EQ(rowStarts, (std::vector<int32_t>{0, 5292, 10584}));
}

// The third tick starts at 1764 and sets the length to 300. That already applies to the third tick
// itself, so the fourth starts at 2064 and not at 2646.
TEST_F(SongRender, ATempoChangeActsFromTheTickThatMadeIt) {
    replay.tempoChangeAtTick = 2;
    replay.newSamplesPerTick = 300;
    std::vector<ObservedTick> ticks;
    render(2 * 882 + 700, {2 * 882 + 700}, &ticks);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[2].frame, 1764);
    EXPECT_EQ(ticks[3].frame, 1764 + 300);
    EXPECT_EQ(ticks[4].frame, 1764 + 600);
}

// The fraction is dropped before rounding up: 11025 / 50 = 220.5 becomes 220, already a multiple
// of 4, and not 224. 44100 / 50 = 882 goes up to 884.
TEST(BlockFrames, TwentyMillisecondsRoundedUpToFourFrames) {
    const std::pair<int32_t, int32_t> cases[] = {
        {44100, 884}, {22050, 444}, {48000, 960}, {11025, 220}, {8000, 160}};
    for (const auto& [rate, frames] : cases)
        EXPECT_EQ(blockFramesForRate(rate), frames) << rate;
}

TEST_F(SongRender, TheSoundDoesNotDependOnHowTheFramesAreSplitIntoCalls) {
    constexpr int32_t TOTAL = 5 * 884 + 37;
    std::vector<ObservedTick> wholeTicks;
    const std::vector<int16_t> whole = render(TOTAL, {TOTAL}, &wholeTicks);
    // 881 and then 1 end a call exactly where the second tick is due, and 4096 covers several
    // ticks in one call.
    const std::vector<std::vector<int32_t>> splits = {{884}, {1}, {881, 1, 2}, {4096}, {7, 1000}};
    for (const std::vector<int32_t>& split : splits) {
        // Without this rewind the next render would go on from where the last one stopped.
        SetUp();
        std::vector<ObservedTick> ticks;
        EXPECT_EQ(render(TOTAL, split, &ticks), whole) << "first call " << split[0];
        EXPECT_EQ(ticks, wholeTicks) << "first call " << split[0];
    }
}

TEST_F(SongRender, WithoutATickHandlerItRendersSilenceAndKeepsTime) {
    song.tickHandler = nullptr;
    const std::vector<int16_t> out = render(2000, {884});
    EXPECT_EQ(out, std::vector<int16_t>(4000, 0));
    EXPECT_EQ(song.samplesLeftInTick, 3 * 882 - 2000);
    // A song never reset has no tick length; the render still finishes.
    song.samplesPerTick = 0;
    song.samplesLeftInTick = 0;
    std::vector<ObservedTick> ticks;
    render(50, {50}, &ticks);
    // A tick length of 0 acts as one frame, so each of the 50 frames starts a tick.
    EXPECT_EQ(ticks.size(), 50u);
}

TEST_F(SongRender, ANullSongOverwritesTheBuffersWithSilence) {
    std::vector<float> mix(200, 5.0f);
    std::vector<int16_t> out(200, 5);
    renderSongFrames(nullptr, mix.data(), out.data(), 100, nullptr);
    EXPECT_EQ(mix, std::vector<float>(200, 0.0f));
    EXPECT_EQ(out, std::vector<int16_t>(200, 0));
}

TEST_F(SongRender, TheMixBufferIsClearedFirstAndTheOutputIsItsConversion) {
    std::vector<float> mix(2 * 500, 1.0e6f);
    std::vector<int16_t> out(2 * 500);
    renderSongFrames(&song, mix.data(), out.data(), 500, nullptr);
    // Sample values up to 6800 at full level: never clipped, so stale content
    // would show as 32767.
    std::vector<int16_t> expected(2 * 500);
    convertBlock(expected.data(), mix.data(), 500);
    EXPECT_EQ(out, expected);
    // The ramp's first value arrives unscaled at full level, with nothing left of the 1.0e6 that
    // filled the buffer.
    EXPECT_EQ(mix[0], 500.0f);
    EXPECT_GT(out[2 * 499], 0);
}

}  // namespace
