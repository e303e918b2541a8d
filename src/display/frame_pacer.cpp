// The pacing arithmetic: a schedule of refresh times with the fraction of a
// millisecond carried, and the watch that decides a flip does not wait.
#include "display/frame_pacer.h"

namespace {

constexpr uint32_t DEFAULT_REFRESH_RATE = 60;
constexpr uint32_t MILLISECONDS_PER_SECOND = 1000;

void advanceSchedule(FramePacer& pacer) {
    pacer.nextFlip += MILLISECONDS_PER_SECOND / pacer.refreshRate;
    pacer.carried += MILLISECONDS_PER_SECOND % pacer.refreshRate;
    if (pacer.carried >= pacer.refreshRate) {
        pacer.carried -= pacer.refreshRate;
        ++pacer.nextFlip;
    }
}

}  // namespace

FramePacer makeFramePacer(uint32_t refreshRate, bool byClock) {
    FramePacer pacer{};
    pacer.refreshRate = refreshRate <= 1 ? DEFAULT_REFRESH_RATE : refreshRate;
    pacer.byClock = byClock;
    return pacer;
}

uint32_t waitBeforeFlip(FramePacer& pacer, uint32_t now) {
    if (!pacer.byClock) return 0;
    const auto ahead = static_cast<int32_t>(pacer.nextFlip - now);
    // Up to a period ahead is the schedule; further is a clock that jumped.
    const auto period = static_cast<int32_t>(MILLISECONDS_PER_SECOND / pacer.refreshRate) + 1;
    if (ahead <= 0 || ahead > period) {
        pacer.nextFlip = now;
        pacer.carried = 0;
        advanceSchedule(pacer);
        return 0;
    }
    advanceSchedule(pacer);
    return static_cast<uint32_t>(ahead);
}

void noteFlipReturned(FramePacer& pacer, uint32_t now) {
    if (pacer.byClock) return;
    const uint32_t interval = now - pacer.lastFlipEnd;
    pacer.lastFlipEnd = now;
    // Sooner than three quarters of a refresh period.
    const bool fast = uint64_t{interval} * pacer.refreshRate * 4 < MILLISECONDS_PER_SECOND * 3;
    pacer.fastFlips = fast ? pacer.fastFlips + 1 : 0;
    if (pacer.fastFlips >= FAST_FLIPS_BEFORE_PACING) pacer.byClock = true;
}
