// The millisecond clock and sleep on Windows: timeGetTime and Sleep. Both are
// as fine as 1 ms only while the program holds timeBeginPeriod(1), which the
// Windows entry does around the whole run.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include "platform/clock.h"

uint32_t readClockMilliseconds() {
    return timeGetTime();
}

void sleepMilliseconds(uint32_t milliseconds) {
    Sleep(milliseconds);
}
