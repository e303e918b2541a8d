// The driven run shares the sound out among the frames so that, at any frame
// rate, the device has played exactly the sound of the frames drawn so far:
// the row each frame follows is then the one a viewer would hear.
#include "driver/driven_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "compose/xm_writer.h"
#include "platform/memory/memory_video_device.h"
#include "platform/memory/virtual_wave_output.h"
#include "support/module_state.h"
#include "support/temporary_folder.h"

namespace {

constexpr int32_t SAMPLE_FRAME_BYTES = 2 * sizeof(int16_t);

TEST(SoundShare, EverySecondHoldsTheRateAndNoShareStraysFromItsFraction) {
    for (const int32_t fps : {1, 7, 24, 60, 144, 1000}) {
        SCOPED_TRACE(fps);
        int64_t total = 0;
        for (int64_t frame = 0; frame < fps; ++frame) {
            const int64_t share = soundFramesBefore(frame + 1, fps) - soundFramesBefore(frame, fps);
            EXPECT_GE(share, INTRO_OUTPUT_RATE / fps);
            EXPECT_LE(share, (INTRO_OUTPUT_RATE + fps - 1) / fps);
            EXPECT_LE(share, MAX_SHARE_FRAMES);
            total += share;
        }
        EXPECT_EQ(total, INTRO_OUTPUT_RATE);
    }
    // A day at the highest rate stays exact.
    constexpr int64_t DAY_SECONDS = 24 * 3600;
    EXPECT_EQ(soundFramesBefore(DAY_SECONDS * MAX_DRIVEN_FPS, MAX_DRIVEN_FPS),
              DAY_SECONDS * INTRO_OUTPUT_RATE);
}

class DrivenRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = makeTemporaryFolder("intro-driven");
        ASSERT_FALSE(directory.empty());
        module = (directory / "floop.xm").string();
        const std::vector<uint8_t> bytes = writeXm(XmModule{});
        std::ofstream(module, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        resetModuleState();
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    int start(int32_t fps) {
        DrivenSetup setup{memoryVideoDevice(), fps};
        setup.moduleFile = module.c_str();
        return startDrivenRun(setup);
    }

    std::filesystem::path directory;
    std::string module;
};

// 144 frames a second leaves a remainder, so the shares differ from frame to frame.
TEST_F(DrivenRunTest, DevicePlaysExactlyTheSoundOfTheFramesDrawn) {
    constexpr int32_t FPS = 144;
    ASSERT_EQ(start(FPS), 0);
    EXPECT_EQ(virtualWave.plays, 1);
    for (int64_t frame = 0; frame < 2 * FPS; ++frame) {
        const uint64_t before = virtualWave.consumedBytes.load();
        ASSERT_EQ(driveFrame(), frame);
        EXPECT_EQ(drivenRun.frames, frame + 1);
        EXPECT_EQ(drivenRun.shareFrames * SAMPLE_FRAME_BYTES,
                  virtualWave.consumedBytes.load() - before);
        ASSERT_EQ(virtualWave.consumedBytes.load(),
                  static_cast<uint64_t>(soundFramesBefore(frame + 1, FPS)) * SAMPLE_FRAME_BYTES)
            << "after frame " << frame;
    }
    // Two seconds of frames move the timeline two seconds on (0.6 units a second).
    EXPECT_NEAR(timelineClock, 1.2f, 1e-3f);
    finishDrivenRun();
    EXPECT_FALSE(memoryVideo.windowOpen);
    EXPECT_FALSE(virtualWave.isOpen);
}

}  // namespace
