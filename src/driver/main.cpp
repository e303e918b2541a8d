// Program entry: the driver on the SDL2 platform layers. Takes no arguments.
#include <climits>

#include "driver/intro.h"
#include "driver/module_path.h"
#include "platform/clock.h"
#include "platform/sdl_video_device.h"
#include "platform/sdl_wave_output.h"

int main() {
    IntroPlatform platform{sdlVideoDevice(), readClockMilliseconds, sdlWaveOutput()};
    char installedModule[PATH_MAX];
    if (installedModulePathOfThisProgram(MODULE_FILE_NAME, installedModule, PATH_MAX)) {
        platform.installedModuleFile = installedModule;
    }
    return runIntro(platform);
}
