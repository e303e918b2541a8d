// The playback thread against the virtual device, which another thread plays
// as a sound card's callback would: it reads the ring and moves the position
// on. Run under ThreadSanitizer by the test script: starts, stops and frees
// while the device plays must leave no data race, also between the blocks the
// thread writes and the ring the device reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "compose/xm_writer.h"
#include "music/audio_output.h"
#include "music/memory_file_hooks.h"
#include "music/song_life.h"
#include "music/xm_loader.h"
#include "platform/memory/virtual_wave_output.h"
#include "support/fake_replay.h"
#include "support/module_state.h"

namespace {

// Plays a callback's worth of frames of the virtual device every millisecond
// (or every interval), about ten times faster than real time, so the ring
// wraps often. Keeps what it heard when given somewhere to put it.
class PlayingDevice {
public:
    explicit PlayingDevice(std::vector<int16_t>* heard = nullptr,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(1))
        : thread([this, heard, interval] {
              std::vector<int16_t> callback(2 * 441);
              while (!stop.load()) {
                  consumeVirtualWave(callback.data(), 441);
                  if (heard != nullptr)
                      heard->insert(heard->end(), callback.begin(), callback.end());
                  std::this_thread::sleep_for(interval);
              }
          }) {}
    ~PlayingDevice() {
        stop.store(true);
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

class PlaybackThread : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleState();
        installMemoryFileHooks();
        useWaveOutput(virtualWaveOutput());
        ASSERT_TRUE(openAudio(44100));
        song = fakeReplaySong();
    }
    void TearDown() override { closeAudio(); }

    static void expectStopped() {
        EXPECT_FALSE(audioOutput.thread.joinable());
        EXPECT_EQ(audioOutput.threadFinished.load(), 1);
        EXPECT_EQ(audioOutput.refillBusy.load(), 0);
        EXPECT_EQ(audioOutput.currentSong, nullptr);
        EXPECT_EQ(audioOutput.mixBuffer, nullptr);
        EXPECT_EQ(audioOutput.positionRing, nullptr);
    }

    Song song;
};

TEST_F(PlaybackThread, RefillsTheBlocksTheDevicePlayedAndStopsOnRequest) {
    ASSERT_TRUE(startSong(&song));
    EXPECT_TRUE(audioOutput.thread.joinable());
    setVirtualWaveFrame(3 * 884 + 100);
    // Not a timing check: the bound only keeps a broken thread from hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audioOutput.playIndex.load() != 3 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(audioOutput.playIndex.load(), 3);
    EXPECT_EQ(currentRow(&song), 0);  // block 3 ends in the song's row 0
    EXPECT_TRUE(stopSong(&song));
    expectStopped();
    EXPECT_EQ(audioOutput.writeBlock, 3);  // blocks 0 to 2 rendered afresh, no more
}

TEST_F(PlaybackThread, StartsAndStopsRepeatedlyWhileTheDevicePlays) {
    PlayingDevice device;
    for (int round = 0; round < 12; ++round) {
        ASSERT_TRUE(startSong(&song));
        // The main thread's frame loop: read the audible row a few times.
        for (int frame = 0; frame < 1 + round % 4; ++frame) {
            EXPECT_LT(currentRow(&song), 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * frame));
        }
        // Every third round stops at once, before the thread may have run.
        if (round % 3 != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(stopSong(&song));
        expectStopped();
        EXPECT_EQ(currentRow(&song), 0);
    }
    // A start on a playing song restarts it without a stop in between.
    ASSERT_TRUE(startSong(&song));
    ASSERT_TRUE(startSong(&song));
    EXPECT_TRUE(audioOutput.thread.joinable());
    EXPECT_TRUE(stopSong(&song));
    expectStopped();
}

TEST_F(PlaybackThread, FreeSongAndCloseAudioEndAPlayingSong) {
    clearMemoryFiles();
    const std::vector<uint8_t> bytes = writeXm(XmModule{});
    ASSERT_TRUE(addMemoryFile("song.xm", bytes.data(), bytes.size()));
    PlayingDevice device;
    for (int round = 0; round < 4; ++round) {
        Song* loaded = loadSong("song.xm", nullptr);
        ASSERT_NE(loaded, nullptr);
        loaded->tickHandler = fakeReplayTick;
        ASSERT_TRUE(startSong(loaded));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        EXPECT_TRUE(freeSong(loaded));
        expectStopped();
    }
    ASSERT_TRUE(startSong(&song));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    closeAudio();
    expectStopped();
    EXPECT_FALSE(virtualWave.isOpen);
    clearMemoryFiles();
}

// The device plays on into blocks the thread has rendered again, two and a
// half times round the ring at five times real time: what the thread writes
// and what the device reads must be ordered (ThreadSanitizer checks), and the
// device hears the refilled music.
TEST_F(PlaybackThread, TheDevicePlaysTheBlocksTheThreadRenderedAgain) {
    ASSERT_TRUE(startSong(&song));
    const uint64_t ringBytes = uint64_t{88400} * WAVE_FRAME_BYTES;
    std::vector<int16_t> heard;
    {
        PlayingDevice device(&heard, std::chrono::milliseconds(2));
        // Not a timing check: the bound only keeps a broken thread from hanging the test.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (virtualWave.consumedBytes.load() < 5 * ringBytes / 2 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(stopSong(&song));
    ASSERT_GE(heard.size(), 2 * 88400u * 5 / 2);
    const auto secondPass = heard.begin() + 2 * 88400;
    EXPECT_TRUE(std::any_of(secondPass, heard.end(), [](int16_t value) { return value != 0; }));
}

// An exit() while the music plays (a library giving up, a lost display) stops
// and joins the playback thread before the static destructors run, so the
// process ends with the status asked for rather than an abort.
TEST_F(PlaybackThread, AnExitWhileTheMusicPlaysEndsWithItsOwnStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startSong(&song);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
