// The audio output driven by hand: the virtual device's position is set by the
// test and refill passes run on the test's thread (startSongDriven), so every
// case is frame-exact. The playback thread itself is tested in
// audio_output_thread_test.cpp.
#include "music/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compose/example_modules.h"
#include "compose/xm_writer.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/xm_loader.h"
#include "platform/memory/virtual_wave_output.h"
#include "support/fake_replay.h"
#include "support/module_state.h"

namespace {

constexpr uint8_t UNRENDERED = 0xEE;  // a row the fake song never reaches

std::vector<int16_t> ringBlocks(int32_t first, int32_t count) {
    const int16_t* start = audioOutput.outputRing + 2 * first * audioOutput.blockFrames;
    return {start, start + 2 * count * audioOutput.blockFrames};
}

// What an offline render of the song gives for its first blockCount blocks:
// from a fresh start, in blocks of the device's length.
std::vector<int16_t> renderOffline(Song* song, int32_t blockCount) {
    clearVoices();
    resetSongPlayback(song);
    const int32_t frames = audioOutput.blockFrames;
    std::vector<float> mix(2 * frames);
    std::vector<int16_t> out(2 * frames * blockCount);
    for (int32_t b = 0; b < blockCount; ++b)
        renderSongFrames(song, mix.data(), out.data() + 2 * b * frames, frames, nullptr);
    return out;
}

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleState();
        installMemoryFileHooks();
        useWaveOutput(virtualWaveOutput());
        song = fakeReplaySong();
    }
    void TearDown() override { closeAudio(); }

    // Marks every block's record, so that a pass shows which blocks it rendered.
    static void markAllBlocks() {
        for (int32_t b = 0; b < audioOutput.blockCount; ++b)
            audioOutput.positionRing[b].row = UNRENDERED;
    }
    static std::vector<int32_t> renderedBlocks() {
        std::vector<int32_t> blocks;
        for (int32_t b = 0; b < audioOutput.blockCount; ++b)
            if (audioOutput.positionRing[b].row != UNRENDERED) blocks.push_back(b);
        return blocks;
    }
    Song song;
};

TEST_F(AudioOutputTest, OpenDerivesTheSizesFromTheRateAndClearsTheVoices) {
    struct Case {
        int32_t rate, blockFrames, rampLength;
    };
    for (const Case& c : {Case{44100, 884, 128}, Case{22050, 444, 64}, Case{48000, 960, 139}}) {
        voices[7].volume = 99;
        voices[7].stepWhole = 5;
        ASSERT_TRUE(openAudio(c.rate)) << c.rate;
        EXPECT_EQ(virtualWave.rate, c.rate);
        EXPECT_EQ(audioOutput.blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(audioOutput.blockCount, 100) << c.rate;
        EXPECT_EQ(audioOutput.ringFrames, 100 * c.blockFrames) << c.rate;
        EXPECT_EQ(outputTiming.RAMP_LENGTH, c.rampLength) << c.rate;
        EXPECT_EQ(outputTiming.rampScale, 1.0f / static_cast<float>(c.rampLength)) << c.rate;
        EXPECT_EQ(voices[7].volume, 0);
        EXPECT_EQ(voices[7].stepWhole, 1u);
        EXPECT_EQ(voices[7].stepFraction, 0u);
    }
    // Each open closed the device the one before had opened.
    EXPECT_EQ(virtualWave.closes, 2);
}

TEST_F(AudioOutputTest, OpenFailsWithoutFileHooksOrDeviceAndSaysWhy) {
    setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(openAudio(44100));
    EXPECT_EQ(virtualWave.opens, 0);  // refused before touching the device
    EXPECT_STREQ(audioFailure(), "the module file hooks are not installed");

    installMemoryFileHooks();
    virtualWave.failOpen = true;
    EXPECT_FALSE(openAudio(44100));
    EXPECT_STREQ(audioFailure(), "the virtual device was told to fail");
    EXPECT_FALSE(startSong(&song));  // nothing to play on

    virtualWave.failOpen = false;
    EXPECT_FALSE(openAudio(49));  // no whole block of frames
    EXPECT_FALSE(openAudio(MAX_OUTPUT_RATE + 1));
    EXPECT_TRUE(openAudio(MIN_OUTPUT_RATE));
    EXPECT_EQ(audioOutput.blockFrames, 4);
}

// The fake song's row after global block g of a play from the start: the row
// of the last tick begun in it (blocks of 884 frames, ticks of 882, rows of 6 ticks).
int32_t rowAfterBlock(int32_t g) {
    const int32_t lastTick = ((g + 1) * 884 - 1) / 882;
    return lastTick / 6 % 256;
}

// A tick handler and a device play that note how far the rendering had got
// when the device started.
int32_t ticksRun;
int32_t ticksAtPlay;

void countingTick(Song* song) {
    ++ticksRun;
    fakeReplayTick(song);
}

void witnessPlay(const WaveLoop& loop) {
    ticksAtPlay = ticksRun;
    virtualWaveOutput()->play(loop);
}

TEST_F(AudioOutputTest, StartRendersTheWholeRingBeforeTheDeviceStartsTickingFirst) {
    static WaveOutput device;  // outlives the test: TearDown closes it
    device = *virtualWaveOutput();
    device.play = witnessPlay;
    useWaveOutput(&device);
    ASSERT_TRUE(openAudio(44100));
    song.tickHandler = countingTick;
    ticksRun = 0;
    ticksAtPlay = -1;
    ASSERT_TRUE(startSongDriven(&song));
    // Ticks begin at frames 0, 882, ..., 88200: all 88400 frames were
    // rendered before the device started.
    EXPECT_EQ(ticksAtPlay, 101);
    for (int32_t b = 0; b < 100; ++b)
        EXPECT_EQ(audioOutput.positionRing[b].row, rowAfterBlock(b)) << "block " << b;
    // The first tick started the voice before the first frame was mixed (its
    // volume ramps up from 0 at frame 0, so frame 1 is the first to sound).
    EXPECT_LT(audioOutput.outputRing[2], 0);
    EXPECT_EQ(audioOutput.writeBlock, 0);
    EXPECT_EQ(virtualWave.plays, 1);
    EXPECT_EQ(virtualWave.buffer, audioOutput.outputRing);
    EXPECT_EQ(virtualWave.bufferBytes, 88400u * 4);
}

TEST_F(AudioOutputTest, APassRendersTheBlocksTheDeviceHasFinishedWithTheWrapRules) {
    struct Case {
        uint64_t frame;      // device position
        int32_t writeBlock;  // before the pass
        std::vector<int32_t> rendered;
        int32_t writeBlockAfter;
    };
    const Case cases[] = {
        {0, 0, {}, 0},
        {883, 0, {}, 0},
        {884, 0, {0}, 1},
        {88400 + 10, 99, {99}, 0},  // the device wrapped into block 0
        {884, 99, {0, 99}, 1},      // block 1 playing: the end of the ring and block 0
        {5 * 884, 98, {}, 98},      // underrun: wait for the device to come round
        {50 * 884 + 3, 47, {47, 48, 49}, 50},
    };
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    for (const Case& c : cases) {
        markAllBlocks();
        audioOutput.writeBlock = c.writeBlock;
        audioOutput.playIndex.store(c.writeBlock);
        setVirtualWaveFrame(c.frame);
        refillPass();
        EXPECT_EQ(renderedBlocks(), c.rendered) << "position " << c.frame;
        EXPECT_EQ(audioOutput.writeBlock, c.writeBlockAfter) << "position " << c.frame;
        // playIndex moves with every block rendered, ahead of it.
        EXPECT_EQ(audioOutput.playIndex.load(), c.writeBlockAfter) << "position " << c.frame;
    }
}

TEST_F(AudioOutputTest, CurrentRowReadsTheRecordOfTheBlockBeingHeard) {
    ASSERT_TRUE(openAudio(44100));
    EXPECT_EQ(currentRow(&song), 0);  // no song playing yet
    ASSERT_TRUE(startSongDriven(&song));
    audioOutput.positionRing[0].row = 42;
    EXPECT_EQ(currentRow(&song), 42);  // the first 20 ms
    EXPECT_EQ(currentRow(nullptr), 0);
    // Block 6 is the first to end in row 1.
    setVirtualWaveFrame(6 * 884);
    refillPass();
    EXPECT_EQ(audioOutput.playIndex.load(), 6);
    EXPECT_EQ(currentRow(&song), 1);
    // Once round the ring and a block on: block 1 was rendered as the 102nd
    // block of the song, and block 0 has just become the 201st.
    setVirtualWaveFrame(88400 + 884);
    refillPass();
    EXPECT_EQ(audioOutput.playIndex.load(), 1);
    EXPECT_EQ(currentRow(&song), rowAfterBlock(101));
    EXPECT_EQ(audioOutput.positionRing[0].row, rowAfterBlock(200));
    EXPECT_TRUE(stopSong(&song));
    EXPECT_EQ(currentRow(&song), 0);
}

// The device's ring against an offline render of the same frames, as xm2wav
// makes it: the whole first ring, then three blocks refilled a pass later.
void expectRingMatchesOfflineRender(Song* song) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(song));
    const std::vector<int16_t> firstPass = ringBlocks(0, 100);
    setVirtualWaveFrame(88400 + 3 * 884);
    refillPass();
    const std::vector<int16_t> secondPass = ringBlocks(0, 3);
    ASSERT_TRUE(stopSong(song));

    const std::vector<int16_t> offline = renderOffline(song, 103);
    const size_t blockValues = 2 * 884;
    EXPECT_TRUE(std::equal(firstPass.begin(), firstPass.end(), offline.begin()));
    EXPECT_TRUE(
        std::equal(secondPass.begin(), secondPass.end(), offline.begin() + 100 * blockValues));
    EXPECT_NE(firstPass, std::vector<int16_t>(firstPass.size(), 0));
}

TEST_F(AudioOutputTest, TheRingHoldsWhatAnOfflineRenderGivesForTheSameFrames) {
    expectRingMatchesOfflineRender(&song);
}

TEST_F(AudioOutputTest, TheRingHoldsWhatAnOfflineRenderGivesOfAModuleOnAllChannels) {
    clearMemoryFiles();
    const std::vector<uint8_t> bytes = writeXm(example_modules::manyChannelModule());
    ASSERT_TRUE(addMemoryFile("many.xm", bytes.data(), bytes.size()));
    Song* loaded = loadSong("many.xm", nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->tickHandler, nullptr);  // the replay
    expectRingMatchesOfflineRender(loaded);
    freeSong(loaded);
    clearMemoryFiles();
}

TEST_F(AudioOutputTest, StopWithoutStartReturnsAtOnceAndStopsReleaseNothingTwice) {
    EXPECT_FALSE(stopSong(nullptr));
    EXPECT_TRUE(stopSong(&song));  // never started: nothing to wait for
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    EXPECT_TRUE(stopSong(&song));
    EXPECT_EQ(audioOutput.mixBuffer, nullptr);
    EXPECT_EQ(audioOutput.positionRing, nullptr);
    EXPECT_EQ(audioOutput.currentSong, nullptr);
    // The stopped device goes on looping the ring, so the ring stays.
    EXPECT_NE(audioOutput.outputRing, nullptr);
    EXPECT_EQ(virtualWave.buffer, audioOutput.outputRing);
    EXPECT_TRUE(stopSong(&song));  // a second stop: the sanitizers see any double release
    refillPass();                  // and a pass without a song renders nothing
    EXPECT_EQ(audioOutput.writeBlock, 0);
}

TEST_F(AudioOutputTest, ASecondStartOnTheSameDevicePlaysTheSongAfreshFromTheRingStart) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    const std::vector<int16_t> first = ringBlocks(0, 100);
    const int16_t* ring = audioOutput.outputRing;
    setVirtualWaveFrame(10 * 884 + 5);
    refillPass();
    ASSERT_TRUE(startSongDriven(&song));  // stops the playing song itself
    EXPECT_EQ(virtualWave.resets, 1);     // the old loop stopped, position back to 0
    EXPECT_EQ(virtualWave.plays, 2);
    EXPECT_EQ(virtualWave.consumedBytes.load(), 0u);
    EXPECT_EQ(audioOutput.outputRing, ring);
    EXPECT_EQ(audioOutput.playIndex.load(), 0);
    EXPECT_EQ(ringBlocks(0, 100), first);
    setVirtualWaveFrame(884);
    refillPass();
    EXPECT_EQ(audioOutput.playIndex.load(), 1);
}

// What a host reads: the device's consumed bytes, and the blocks rendered since
// the start, which count on where the ring wraps.
TEST_F(AudioOutputTest, AHostReadsTheBytesConsumedAndTheBlocksFilledAcrossTheRingsWrap) {
    EXPECT_EQ(audioBytesConsumed(), 0u);  // no device open
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    EXPECT_EQ(audioBlocksFilled(), 100u);  // the first ring
    EXPECT_EQ(audioBytesConsumed(), 0u);
    setVirtualWaveFrame(10 * 884 + 5);
    refillPass();
    EXPECT_EQ(audioBlocksFilled(), 110u);
    EXPECT_EQ(audioBytesConsumed(), (10u * 884 + 5) * WAVE_FRAME_BYTES);
    setVirtualWaveFrame(99 * 884);
    refillPass();
    setVirtualWaveFrame(101 * 884);  // past the ring's end: blocks 99 and 0 again
    refillPass();
    EXPECT_EQ(audioBlocksFilled(), 201u);
    EXPECT_EQ(audioBytesConsumed(), 101u * 884 * WAVE_FRAME_BYTES);
    ASSERT_TRUE(startSongDriven(&song));  // a new start counts afresh
    EXPECT_EQ(audioBlocksFilled(), 100u);
    closeAudio();
    EXPECT_EQ(audioBytesConsumed(), 0u);
}

TEST_F(AudioOutputTest, FreeSongStopsThePlayingSongAndCloseAudioStopsAnyStillPlaying) {
    clearMemoryFiles();
    const std::vector<uint8_t> bytes = writeXm(XmModule{});
    ASSERT_TRUE(addMemoryFile("song.xm", bytes.data(), bytes.size()));
    Song* loaded = loadSong("song.xm", nullptr);
    ASSERT_NE(loaded, nullptr);
    loaded->tickHandler = fakeReplayTick;
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(loaded));
    EXPECT_EQ(audioOutput.currentSong, loaded);
    EXPECT_TRUE(freeSong(loaded));
    EXPECT_EQ(audioOutput.currentSong, nullptr);
    EXPECT_EQ(audioOutput.positionRing, nullptr);

    ASSERT_TRUE(startSongDriven(&song));
    const int32_t resets = virtualWave.resets;
    closeAudio();
    EXPECT_EQ(audioOutput.currentSong, nullptr);
    EXPECT_EQ(audioOutput.outputRing, nullptr);
    EXPECT_EQ(virtualWave.resets, resets + 1);  // reset, then closed
    EXPECT_EQ(virtualWave.closes, 1);
    EXPECT_FALSE(virtualWave.isOpen);
    clearMemoryFiles();
}

TEST_F(AudioOutputTest, TheVirtualDevicePlaysTheRingInALoop) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    setVirtualWaveFrame(884);
    refillPass();  // block 0 of the second time round is ready
    const std::vector<int16_t> ring = ringBlocks(0, 100);
    setVirtualWaveFrame(88400 - 3);
    std::vector<int16_t> heard(2 * 5);
    consumeVirtualWave(heard.data(), 5);
    const std::vector<int16_t> expected = {ring[2 * 88397], ring[2 * 88397 + 1],
                                           ring[2 * 88398], ring[2 * 88398 + 1],
                                           ring[2 * 88399], ring[2 * 88399 + 1],
                                           ring[0],         ring[1],
                                           ring[2],         ring[3]};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(virtualWave.consumedBytes.load(), (88400u + 2) * 4);
}

// The device hears what an offline render gives, frame for frame, when it
// plays in steps that do not match the blocks and the refill follows it, as
// in the offline capture: the hand-over neither delays nor skips a block.
TEST_F(AudioOutputTest, TheDeviceHearsTheOfflineRenderFrameForFrame) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    constexpr uint32_t STEP_FRAMES = 735;  // a video frame at 60 per second
    constexpr int32_t STEPS = 400;         // 6.7 s: the ring wraps three times
    std::vector<int16_t> heard(2 * STEP_FRAMES * STEPS);
    for (int32_t step = 0; step < STEPS; ++step) {
        consumeVirtualWave(heard.data() + 2 * STEP_FRAMES * step, STEP_FRAMES);
        refillPass();
    }
    ASSERT_TRUE(stopSong(&song));
    const std::vector<int16_t> offline = renderOffline(&song, 340);
    ASSERT_GE(offline.size(), heard.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), offline.begin()));
}

// While the device is away (gone, frozen, being opened again) its position
// goes on with the clock, the refill with it, so the device that comes back
// plays where the song is by then: what an offline render gives there.
TEST_F(AudioOutputTest, AfterAGapTheDevicePlaysWhereTheSongIsByThen) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    constexpr uint64_t GAP_FRAMES = 20 * 44100;
    constexpr uint64_t PASS_FRAMES = 44100 / 200;  // the playback thread's 5 ms
    for (uint64_t frame = PASS_FRAMES; frame < GAP_FRAMES + PASS_FRAMES; frame += PASS_FRAMES) {
        setVirtualWaveFrame(std::min(frame, GAP_FRAMES));
        refillPass();
    }
    constexpr uint32_t STEP_FRAMES = 735;
    constexpr int32_t STEPS = 60;  // a second back
    std::vector<int16_t> heard(2 * STEP_FRAMES * STEPS);
    for (int32_t step = 0; step < STEPS; ++step) {
        consumeVirtualWave(heard.data() + 2 * STEP_FRAMES * step, STEP_FRAMES);
        refillPass();
    }
    ASSERT_TRUE(stopSong(&song));
    const int32_t blocks = static_cast<int32_t>((GAP_FRAMES + heard.size() / 2) / 884 + 2);
    const std::vector<int16_t> offline = renderOffline(&song, blocks);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), offline.begin() + 2 * GAP_FRAMES));
}

// Blocks not yet rendered for the stretch of the stream being played (the
// device has run a whole ring ahead of the refill) are silence, not whatever
// the ring holds; once the playback has stopped, the ring loops as it stands.
TEST_F(AudioOutputTest, TheDevicePlaysOnlyPublishedBlocksWhileASongRenders) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    const std::vector<int16_t> ring = ringBlocks(0, 100);
    std::vector<int16_t> heard(2 * 4);
    setVirtualWaveFrame(88400 - 2);  // the last two frames of the first pass, then block 0 again
    consumeVirtualWave(heard.data(), 4);
    EXPECT_EQ(heard, (std::vector<int16_t>{ring[2 * 88398], ring[2 * 88398 + 1], ring[2 * 88399],
                                           ring[2 * 88399 + 1], 0, 0, 0, 0}));
    EXPECT_EQ(audioOutput.publishedEnd.load(), 88400u * 4);

    ASSERT_TRUE(stopSong(&song));
    setVirtualWaveFrame(88400 - 2);
    consumeVirtualWave(heard.data(), 4);
    EXPECT_EQ(heard,
              (std::vector<int16_t>{ring[2 * 88398], ring[2 * 88398 + 1], ring[2 * 88399],
                                    ring[2 * 88399 + 1], ring[0], ring[1], ring[2], ring[3]}));
}

// After an underrun the refill renders each block for the time the device
// comes round to it next, and the device plays it then.
TEST_F(AudioOutputTest, AfterAnUnderrunEachBlockIsPublishedForItsNextTurn) {
    ASSERT_TRUE(openAudio(44100));
    ASSERT_TRUE(startSongDriven(&song));
    // The device is in block 2 of its second pass; no block was refilled.
    setVirtualWaveFrame(88400 + 2 * 884 + 10);
    refillPass();  // blocks 0 and 1, for the third pass
    EXPECT_EQ(audioOutput.writeBlock, 2);
    EXPECT_EQ(audioOutput.publishedEnd.load(), (2 * 88400u + 2 * 884) * 4);
    const std::vector<int16_t> block1 = ringBlocks(1, 1);
    std::vector<int16_t> heard(2 * 884);
    setVirtualWaveFrame(2 * 88400 + 884);
    consumeVirtualWave(heard.data(), 884);
    EXPECT_EQ(heard, block1);
    setVirtualWaveFrame(88400 + 884);  // the second pass's block 1 was never rendered
    consumeVirtualWave(heard.data(), 884);
    EXPECT_EQ(heard, std::vector<int16_t>(2 * 884, 0));
}

}  // namespace
