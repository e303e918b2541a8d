// Program entry: the driver on the SDL2 platform layers. Takes no arguments.
#include "driver/intro.h"
#include "platform/clock.h"
#include "platform/sdl_video_device.h"
#include "platform/sdl_wave_output.h"

int main() {
    const IntroPlatform platform{sdlVideoDevice(), readClockMilliseconds, sdlWaveOutput()};
    return runIntro(platform);
}
