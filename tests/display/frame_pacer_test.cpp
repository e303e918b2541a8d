// Pacing by the clock: the schedule keeps the display's rate to the
// millisecond over a second, a late picture starts a new schedule, and the
// clock takes over only after a run of flips that did not wait.
#include "display/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

// Pictures that go out as soon as they are allowed, starting at clock reading
// start: the time the last of count goes out.
uint32_t runPaced(FramePacer& pacer, uint32_t start, int count) {
    uint32_t now = start;
    for (int i = 0; i < count; ++i)
        now += waitBeforeFlip(pacer, now);
    return now;
}

TEST(FramePacer, KeepsTheRateOverASecond) {
    struct Case {
        uint32_t rate, start;
    };
    // 60 and 75 leave fractions of a millisecond; the start near the clock's wrap.
    for (const Case c : {Case{60, 5000}, Case{75, 0}, Case{50, 0xFFFFFF00u}, Case{144, 77}}) {
        FramePacer pacer = makeFramePacer(c.rate, true);
        // The first picture goes at once; rate more make a second.
        const uint32_t end = runPaced(pacer, c.start, static_cast<int>(c.rate) + 1);
        EXPECT_EQ(end - c.start, 1000u) << c.rate << " Hz from " << c.start;
    }
}

TEST(FramePacer, DefaultRateAndLatePictures) {
    FramePacer pacer = makeFramePacer(0, true);
    EXPECT_EQ(pacer.refreshRate, 60u);
    EXPECT_EQ(waitBeforeFlip(pacer, 100), 0u);
    EXPECT_EQ(waitBeforeFlip(pacer, 101), 15u);  // due at 116
    // A picture 50 ms late goes at once and the schedule starts from it.
    EXPECT_EQ(waitBeforeFlip(pacer, 166), 0u);
    EXPECT_EQ(waitBeforeFlip(pacer, 170), 12u);
    // A clock that jumps back starts a new schedule too, without a long wait.
    EXPECT_EQ(waitBeforeFlip(pacer, 20), 0u);
}

TEST(FramePacer, ClockTakesOverOnlyAfterARunOfFastFlips) {
    FramePacer pacer = makeFramePacer(60, false);
    EXPECT_EQ(waitBeforeFlip(pacer, 0), 0u);  // trusted flips are not held back
    uint32_t now = 0;
    // Flips that wait a whole refresh, then one fast one among them: trusted still.
    for (int i = 0; i < 20; ++i)
        noteFlipReturned(pacer, now += (i % 5 == 2) ? 2 : 17);
    EXPECT_FALSE(pacer.byClock);
    for (int i = 0; i < FAST_FLIPS_BEFORE_PACING - 1; ++i)
        noteFlipReturned(pacer, now += 3);
    EXPECT_FALSE(pacer.byClock);
    noteFlipReturned(pacer, now += 3);
    EXPECT_TRUE(pacer.byClock);
}

}  // namespace
