// Program entry of the Windows edition: the driver on DirectDraw, with GDI
// where the display has no 512 x 384 mode, and waveOut. A console program that
// takes no arguments.
#include <fcntl.h>
#include <io.h>
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

#include "driver/intro.h"
#include "platform/clock.h"
#include "platform/program_path.h"
#include "platform/win32/win32_video_device.h"
#include "platform/win32/win32_wave_output.h"
#include "shared/program_name.h"

int main() {
    // Out of memory anywhere ends the program with one line rather than an abort.
    setProgramName("tarvex2001", "tarvex2001");
    exitOnOutOfMemory();
    // The exit line goes out as it is written, not with CRLF.
    _setmode(_fileno(stdout), _O_BINARY);
    // Sleep and timeGetTime as fine as 1 ms, for the playback thread's 5 ms passes.
    timeBeginPeriod(1);
    IntroPlatform platform{win32DirectDrawDevice(), readClockMilliseconds, win32WaveOutput()};
    platform.fallbackVideo = win32GdiDevice();
    platform.programName = "tarvex2001";
    char besideProgram[MAX_PATH];
    if (installedModulePathOfThisProgram(MODULE_FILE_NAME, besideProgram, sizeof besideProgram)) {
        platform.installedModuleFile = besideProgram;
    }
    const int status = runIntro(platform);
    timeEndPeriod(1);
    return status;
}
