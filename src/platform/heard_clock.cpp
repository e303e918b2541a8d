// The heard clock's arithmetic: frames and nanoseconds converted without
// overflow for runs of days, rounding toward the earlier frame.
#include "platform/heard_clock.h"

namespace {

constexpr int64_t NS_PER_SECOND = 1000000000;

int64_t framesToNs(uint64_t frames, int32_t rate) {
    const auto r = static_cast<uint64_t>(rate);
    return static_cast<int64_t>(frames / r * NS_PER_SECOND + frames % r * NS_PER_SECOND / r);
}

// Whole frames in a span of ns (negative spans round down too).
int64_t nsToFrames(int64_t ns, int32_t rate) {
    const int64_t seconds = ns / NS_PER_SECOND;
    int64_t rest = ns % NS_PER_SECOND;
    int64_t frames = seconds * rate;
    if (rest < 0) {
        rest += NS_PER_SECOND;
        frames -= rate;
    }
    return frames + rest * rate / NS_PER_SECOND;
}

// When the device's model has its next frame heard, even if that is past.
int64_t modelledNextNs(const HeardClock& clock) {
    return clock.originNs + framesToNs(clock.handedFrames, clock.rate);
}

void startOpening(HeardClock& clock, int64_t nowNs) {
    clock.started = true;
    clock.originNs = nowNs;
    clock.handedFrames = 0;
    clock.openedNs = nowNs;
    clock.learnUntilNs = nowNs + HEARD_LEARN_NS;
    clock.holdsNs = 0;
    clock.heldUntilNs = 0;
}

// Before a callback. Run dry (a late callback, or a server that was
// frozen): the device is taken to hold what it held before, as a server that
// thaws plays what it held first; had it run empty instead, it asks for more
// at once and is held to that below. Holding more than the device was seen
// to: the rest was dropped, and the next frame is heard after what it holds.
void holdToClock(HeardClock& clock, int64_t nowNs) {
    const int64_t next = modelledNextNs(clock);
    if (next < nowNs) {
        clock.originNs += nowNs + clock.holdsNs - next;
        if (nowNs < clock.openedNs + HEARD_HOLD_NS) {
            clock.learnUntilNs = nowNs + HEARD_LEARN_NS;
        } else {
            clock.heldUntilNs = nowNs + HEARD_HOLD_NS;
        }
    }
    int64_t holding = modelledNextNs(clock) - nowNs;
    if (nowNs < clock.learnUntilNs) {
        if (holding > clock.holdsNs) clock.holdsNs = holding;
    } else if (nowNs < clock.heldUntilNs && holding > clock.holdsNs + HEARD_SLACK_NS) {
        clock.originNs -= holding - clock.holdsNs;
        holding = clock.holdsNs;
    }
    if (holding > HEARD_MAX_AHEAD_NS) clock.originNs -= holding - HEARD_MAX_AHEAD_NS;
}

}  // namespace

HeardClock makeHeardClock(int32_t rate) {
    HeardClock clock{};
    clock.rate = rate;
    clock.anchorNs = HEARD_NO_ANCHOR;
    return clock;
}

void beginHeardOpening(HeardClock& clock) {
    clock.started = false;
    clock.originNs = 0;
    clock.handedFrames = 0;
}

int64_t nextHeardNs(const HeardClock& clock, int64_t nowNs) {
    if (!clock.started) return nowNs;
    const int64_t next = modelledNextNs(clock);
    return next > nowNs ? next : nowNs;
}

int64_t streamFrameToHand(HeardClock& clock, int64_t nowNs, uint32_t frames) {
    if (!clock.started) startOpening(clock, nowNs);
    holdToClock(clock, nowNs);
    const uint64_t handed = clock.handedFrames;
    clock.handedFrames += frames;
    if (clock.anchorNs == HEARD_NO_ANCHOR) return 0;
    // From the origin, so that one callback's frames follow the last's exactly.
    const int64_t frame =
        nsToFrames(clock.originNs - clock.anchorNs, clock.rate) + static_cast<int64_t>(handed);
    // Never behind what is heard by now (a frame of rounding after running
    // dry): the filler rewrites what is heard, and the device must not read it.
    const int64_t heard = nsToFrames(nowNs - clock.anchorNs, clock.rate);
    if (frame >= heard) return frame;
    clock.originNs += framesToNs(static_cast<uint64_t>(heard - frame), clock.rate) + 1;
    return heard;
}

uint64_t heardFrames(const HeardClock& clock, int64_t nowNs) {
    if (clock.anchorNs == HEARD_NO_ANCHOR || nowNs <= clock.anchorNs) return 0;
    return static_cast<uint64_t>(nsToFrames(nowNs - clock.anchorNs, clock.rate));
}
