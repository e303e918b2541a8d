// The heard clock against a simulated device that plays what it holds in real
// time and calls back whenever it has room for another callback's worth:
// whatever the device does (fills up, runs steadily, freezes, catches up by
// dropping, is opened anew), the stream frame it is handed is the one the
// clock says is heard when the device plays it.
#include "platform/heard_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t RATE = 44100;
constexpr uint32_t CALLBACK_FRAMES = 1024;
constexpr int64_t MS = 1000000;
constexpr int64_t START_NS = 5000 * MS;

// A device holding at most holdsFrames; it starts playing at its first
// callback and plays silence when it has nothing.
struct SimDevice {
    int64_t holdsFrames;
    int64_t queuedFrames = 0;  // handed and not yet played
    int64_t playedUntilNs = START_NS;
    bool frozen = false;  // neither plays nor calls back
};

struct SimRun {
    HeardClock clock = makeHeardClock(RATE);
    SimDevice device;
    int64_t nowNs = START_NS;
    int64_t lastFrame = 0;         // the stream frame handed last, plus its length
    int64_t worstErrorFrames = 0;  // of the frames handed, how far from the heard one
    int64_t discontinuities = 0;   // callbacks not following the one before
    int64_t readsBehind = 0;       // callbacks handed a frame already heard

    explicit SimRun(int64_t holdsFrames) : device{holdsFrames} {}

    // Plays the device on to nowNs + ms, calling back as it has room.
    void advance(int64_t ms) {
        const int64_t until = nowNs + ms * MS;
        for (; nowNs < until; nowNs += MS / 4) {
            if (device.frozen) continue;
            const int64_t played = (nowNs - device.playedUntilNs) * RATE / 1000000000;
            if (played > 0) {
                device.queuedFrames = std::max<int64_t>(0, device.queuedFrames - played);
                device.playedUntilNs += played * 1000000000 / RATE;
            }
            while (device.holdsFrames - device.queuedFrames >= CALLBACK_FRAMES)
                callBack();
        }
    }

    void callBack() {
        const int64_t frame = streamFrameToHand(clock, nowNs, CALLBACK_FRAMES);
        if (clock.anchorNs != HEARD_NO_ANCHOR) {
            // Heard once the device has played what it holds before it.
            const int64_t heardNs = nowNs + device.queuedFrames * 1000000000 / RATE;
            const int64_t expected = (heardNs - clock.anchorNs) * RATE / 1000000000;
            worstErrorFrames = std::max(worstErrorFrames, std::abs(frame - expected));
            // What is heard by now the filler may be rewriting: never read.
            const auto heard = static_cast<int64_t>(heardFrames(clock, nowNs));
            if (frame < heard) ++readsBehind;
            if (frame != lastFrame) ++discontinuities;
            lastFrame = frame + CALLBACK_FRAMES;
        }
        device.queuedFrames += CALLBACK_FRAMES;
    }

    void play() {
        clock.anchorNs = nextHeardNs(clock, nowNs);
        lastFrame = 0;
    }

    // A frozen server that thaws: it plays what it held first, or (a null
    // sink catching up) takes whatever it is handed at once and drops it
    // until it is back on the clock, then holds its fill of the last.
    void thaw(bool dropping) {
        device.frozen = false;
        device.playedUntilNs = nowNs;
        if (!dropping) return;
        for (int64_t taken = 0; taken < 10 * RATE; taken += CALLBACK_FRAMES) {
            lastFrame = streamFrameToHand(clock, nowNs, CALLBACK_FRAMES) + CALLBACK_FRAMES;
        }
        device.queuedFrames = device.holdsFrames;
    }
};

constexpr int64_t TOLERANCE_FRAMES = RATE / 100;  // 10 ms

TEST(HeardClock, TheFrameHandedIsTheOneHeardWhenItPlays) {
    struct Case {
        const char* what;
        int64_t holdsMs;
    };
    for (const Case& c :
         {Case{"a short buffer", 25}, Case{"100 ms", 100}, Case{"most of a second", 900}}) {
        SCOPED_TRACE(c.what);
        SimRun run(c.holdsMs * RATE / 1000);
        run.advance(300);  // opened before the song: silence fills it
        run.play();
        EXPECT_GE(run.clock.anchorNs, run.nowNs);
        EXPECT_LE(run.clock.anchorNs - run.nowNs, (c.holdsMs + 1) * MS);
        run.advance(10000);
        EXPECT_LE(run.worstErrorFrames, TOLERANCE_FRAMES);
        EXPECT_EQ(run.discontinuities, 0);
        EXPECT_EQ(run.readsBehind, 0);
    }
}

TEST(HeardClock, ADeviceThatTakesAWhileAfterItsFirstCallbackIsStillLearnt) {
    SimRun run(100 * RATE / 1000);
    run.device.holdsFrames = CALLBACK_FRAMES;  // one callback, then it waits
    run.advance(1);
    run.device.frozen = true;
    run.advance(1500);
    run.device.holdsFrames = 100 * RATE / 1000;
    run.thaw(false);
    run.advance(1000);
    run.play();
    run.advance(5000);
    // Whether the first callback's sound was played before the wait or after
    // it the callbacks do not tell: up to that much off.
    EXPECT_LE(run.worstErrorFrames, CALLBACK_FRAMES);
    EXPECT_EQ(run.discontinuities, 0);
}

TEST(HeardClock, AfterAFreezeTheDevicePlaysWhereTheClockIs) {
    for (bool drops : {false, true}) {
        SCOPED_TRACE(drops ? "the server drops what it was handed" : "it takes it in time");
        SimRun run(100 * RATE / 1000);
        run.advance(300);
        run.play();
        run.advance(2000);
        run.device.frozen = true;
        run.advance(10000);
        run.thaw(drops);
        run.worstErrorFrames = 0;
        run.advance(3000);
        EXPECT_LE(run.worstErrorFrames, TOLERANCE_FRAMES);
        EXPECT_EQ(run.readsBehind, 0);
    }
}

TEST(HeardClock, ANewOpeningIsHeardWhereTheClockIs) {
    SimRun run(100 * RATE / 1000);
    run.advance(300);
    run.play();
    run.advance(5000);
    // The device is gone for 20 s; its replacement starts empty.
    run.nowNs += 20000 * MS;
    beginHeardOpening(run.clock);
    run.device = SimDevice{50 * RATE / 1000};
    run.device.playedUntilNs = run.nowNs;
    run.worstErrorFrames = 0;
    const int64_t first = streamFrameToHand(run.clock, run.nowNs, CALLBACK_FRAMES);
    run.device.queuedFrames = CALLBACK_FRAMES;
    run.lastFrame = first + CALLBACK_FRAMES;
    EXPECT_EQ(first, (run.nowNs - run.clock.anchorNs) * RATE / 1000000000);
    run.advance(5000);
    EXPECT_LE(run.worstErrorFrames, TOLERANCE_FRAMES);
    EXPECT_EQ(run.discontinuities, 0);
}

TEST(HeardClock, ADeviceThatRunsALittleFastIsNotCutButHeldWithinASecond) {
    // A timer-paced driver that asks every 23 ms for 23.2 ms of sound.
    HeardClock clock = makeHeardClock(RATE);
    int64_t now = START_NS;
    clock.anchorNs = nextHeardNs(clock, now);
    int64_t expected = streamFrameToHand(clock, now, CALLBACK_FRAMES) + CALLBACK_FRAMES;
    int64_t discontinuities = 0;
    for (int32_t i = 0; i < 4000; ++i) {  // 92 s
        now += 23 * MS;
        const int64_t frame = streamFrameToHand(clock, now, CALLBACK_FRAMES);
        discontinuities += frame != expected;
        expected = frame + CALLBACK_FRAMES;
        EXPECT_LE(nextHeardNs(clock, now) - now, HEARD_MAX_AHEAD_NS + 24 * MS) << i;
    }
    EXPECT_EQ(discontinuities, 0);
}

TEST(HeardClock, HeardFramesFollowTheClockFromTheAnchor) {
    HeardClock clock = makeHeardClock(RATE);
    EXPECT_EQ(heardFrames(clock, START_NS), 0u);  // no play yet
    clock.anchorNs = START_NS;
    struct Case {
        int64_t afterNs;
        uint64_t frames;
    };
    const int64_t day = 86400LL * 1000 * MS;
    for (const Case& c : {Case{-MS, 0}, Case{0, 0}, Case{22675, 0}, Case{22676, 1},
                          Case{1000 * MS, 44100}, Case{day, 86400ULL * 44100}}) {
        EXPECT_EQ(heardFrames(clock, START_NS + c.afterNs), c.frames) << c.afterNs;
    }
}

}  // namespace
