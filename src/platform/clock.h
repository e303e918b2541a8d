// The millisecond clock: a monotonic counter read as unsigned 32 bits, which
// wraps after about 49.7 days; callers use only differences of two readings.
#pragma once

#include <cstdint>

uint32_t readClockMilliseconds();

// Gives up the processor for the given time (0 yields the rest of the slice).
void sleepMilliseconds(uint32_t milliseconds);
