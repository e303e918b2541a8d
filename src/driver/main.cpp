// Program entry: the driver on the SDL2 platform layers. Takes no arguments.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/intro.h"
#include "driver/module_path.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_display_loss.h"
#include "platform/sdl/sdl_video_device.h"
#include "platform/sdl/sdl_wave_output.h"

namespace {

void reportLostDisplay() {
    std::fputs("intro: lost the display: the connection to the X server broke\n", stderr);
}

// Out of memory anywhere ends the program with one line rather than an abort.
void reportOutOfMemory() {
    std::fputs("intro: out of memory\n", stderr);
    std::exit(1);
}

}  // namespace

int main() {
    std::set_new_handler(reportOutOfMemory);
    setDisplayLostHandler(reportLostDisplay);
    IntroPlatform platform{sdlVideoDevice(), readClockMilliseconds, sdlWaveOutput()};
    char installedModule[PATH_MAX];
    if (installedModulePathOfThisProgram(MODULE_FILE_NAME, installedModule, PATH_MAX)) {
        platform.installedModuleFile = installedModule;
    }
    return runIntro(platform);
}
