// The Windows wave output's position: the device's 32-bit byte count widened
// to 64 bits across its wraps.
#include <gtest/gtest.h>

#include "platform/win32/win32_wave_output.h"

namespace {

TEST(PlayedBytes, CountsOnAcrossEachWrapOfTheDevicesCount) {
    struct Reading {
        uint32_t device;
        uint64_t expected;
    };
    const uint64_t wrap = uint64_t{1} << 32;
    const Reading readings[] = {
        {0, 0},
        {3536, 3536},
        {3536, 3536},  // no progress between readings
        {0xFFFFFF00u, 0xFFFFFF00u},
        {0x100, wrap + 0x100},  // the count wrapped
        {0xFFFFFFFFu, wrap + 0xFFFFFFFFu},
        {0, 2 * wrap},  // and again, to exactly 0
        {17, 2 * wrap + 17},
    };
    PlayedBytes played{};
    for (const Reading& r : readings) {
        SCOPED_TRACE(r.device);
        EXPECT_EQ(widenPlayedBytes(played, r.device), r.expected);
    }
}

}  // namespace

// Without a device: whole frames of the clock's milliseconds, never ahead.
TEST(PlayedBytes, FollowTheClockInWholeFramesWithoutADevice) {
    struct Case {
        uint32_t elapsedMs;
        int32_t rate;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 44100, 0},
        {1, 44100, 44 * WAVE_FRAME_BYTES},  // 44.1 frames
        {1000, 44100, 44100 * WAVE_FRAME_BYTES},
        {1, 50, 0},  // a frame every 20 ms
        {0xFFFFFFFFu, 384000, uint64_t{0xFFFFFFFFu} * 384 * WAVE_FRAME_BYTES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        EXPECT_EQ(clockPlayedBytes(c.elapsedMs, c.rate), c.expected);
    }
}

// A device that comes while the stream plays starts at the stream's place in
// the loop: the rest of the loop, then its start up to there.
TEST(PlayedBytes, ADeviceTakenUpStartsWhereTheStreamIsInTheLoop) {
    struct Case {
        uint64_t streamBytes;
        uint32_t loopBytes;
        LoopStretches expected;
    };
    const Case cases[] = {
        {0, 353600, {0, 353600, 0}},
        {4, 353600, {4, 353596, 4}},
        {353600, 353600, {0, 353600, 0}},                    // exactly a pass later
        {353600 * 3 + 353596, 353600, {353596, 4, 353596}},  // a frame before the end
        {(uint64_t{1} << 40) + 8, 16, {8, 8, 8}},            // far on, past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamBytes);
        const LoopStretches s = loopFrom(c.streamBytes, c.loopBytes);
        EXPECT_EQ(s.from, c.expected.from);
        EXPECT_EQ(s.firstBytes, c.expected.firstBytes);
        EXPECT_EQ(s.secondBytes, c.expected.secondBytes);
    }
}
