#include <gtest/gtest.h>

#include <cstdint>

#include "display/display.h"
#include "driver/intro.h"
#include "platform/memory_video_device.h"

namespace {

TEST(FrameDelta, UnitsOfTenMillisecondsAcrossTheClockWrap) {
    EXPECT_EQ(computeFrameDelta(1234, 1234), 0.0f);
    EXPECT_EQ(computeFrameDelta(1000, 1016), 1.6f);
    EXPECT_EQ(computeFrameDelta(0xFFFFFFF0u, 0x00000010u), 3.2f);
    EXPECT_EQ(computeFrameDelta(0xFFFFFFFFu, 0), 0.1f);
}

uint32_t fakeClock;
uint32_t readFakeClock() {
    return fakeClock += 16;
}

TEST(Driver, RunsFramesUntilCloseRequestThenExitsWithStatusZero) {
    resetMemoryVideo();
    memoryVideo.config.events = {{0, {WindowEventType::Activation, 1}},
                                 {5, {WindowEventType::CloseRequest, 0}}};
    testing::internal::CaptureStdout();
    const int status = runIntro({memoryVideoDevice(), readFakeClock});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nsaatanan ikkuna\n\n");
    EXPECT_EQ(status, 0);
    // The loading frame, then frames until the one in which the close arrived.
    EXPECT_EQ(memoryVideo.flips, 6);
    EXPECT_FALSE(memoryVideo.windowOpen);
}

TEST(Driver, DisplayFailureExitsWithStatusOneAndSaysSo) {
    resetMemoryVideo();
    memoryVideo.config.failOpenWindow = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runIntro({memoryVideoDevice(), readFakeClock}), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("cannot open the display"), std::string::npos) << message;
}

}  // namespace
