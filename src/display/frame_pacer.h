// Pacing by the clock, for a device whose flip does not wait for the vertical
// blank (GDI always; DirectDraw on displays without one: virtual machines,
// remote desktops, wine on Xvfb): one picture per refresh at the display's
// rate, so the program does not draw hundreds of frames a second for nothing.
// No platform: the caller reads the clock and sleeps.
#pragma once

#include <cstdint>

struct FramePacer {
    uint32_t refreshRate;  // pictures a second, > 0
    bool byClock;          // pace by the clock (else the flip is trusted to wait)
    // Schedule, in clock milliseconds; the fraction of a refresh period carried
    // in 1/refreshRate ms, so 60 Hz gives 60 pictures and not 62.5.
    uint32_t nextFlip;
    uint32_t carried;
    // Watching the flips while they are trusted.
    uint32_t lastFlipEnd;
    int32_t fastFlips;  // consecutive flips that came back sooner than the refresh
};

// Flips in a row that return faster than the refresh before the clock takes
// over (a real vertical blank never gives so many).
constexpr int32_t FAST_FLIPS_BEFORE_PACING = 8;

// A rate of 0 or 1 means "the hardware's default": 60 then.
FramePacer makeFramePacer(uint32_t refreshRate, bool byClock);

// Milliseconds to wait, at clock reading now, before the next picture goes
// out; 0 when it is due or late (a late picture starts a new schedule).
uint32_t waitBeforeFlip(FramePacer& pacer, uint32_t now);

// After a flip that should have waited, at clock reading now: the clock
// takes over once the flips keep coming faster than the display's rate.
void noteFlipReturned(FramePacer& pacer, uint32_t now);
