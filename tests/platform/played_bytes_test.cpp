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
