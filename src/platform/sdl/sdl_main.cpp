// Program entry: the driver on the SDL2 platform layers. Answers --help and
// --version, refuses any other argument, and without one is the intro.
// Messages begin with the name the program was started as (tarvex2001 when
// installed). The exits: SIGHUP is a close request like SIGTERM (which SDL
// turns into one); the exit line to a closed pipe is no failure.
#include <climits>
#include <csignal>
#include <cstdio>

#include "driver/intro.h"
#include "driver/intro_arguments.h"
#include "platform/clock.h"
#include "platform/program_path.h"
#include "platform/sdl/sdl_display_loss.h"
#include "platform/sdl/sdl_library_chatter.h"
#include "platform/sdl/sdl_video_device.h"
#include "platform/sdl/sdl_wave_output.h"
#include "shared/program_name.h"

namespace {

void reportLostDisplay(const char* what) {
    std::fprintf(stderr, "%s: %s\n", programName(), what);
}

// A hang-up (the terminal closed, or a session manager's request) becomes the
// close request SIGTERM already is: raise is safe inside a handler.
void onHangUp(int) {
    std::raise(SIGTERM);
}

void handleExitSignals() {
    std::signal(SIGHUP, onHangUp);
    // Writing the exit line into a pipe whose reader is gone fails quietly.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    setProgramName(argc > 0 ? argv[0] : nullptr, "intro");
    const int answered = answerArguments(argc, argv);
    if (answered != RUN_THE_INTRO) return answered;
    exitOnOutOfMemory();
    setDisplayLostHandler(reportLostDisplay);
    quietLibraryChatter();
    handleExitSignals();
    IntroPlatform platform{sdlVideoDevice(), readClockMilliseconds, sdlWaveOutput()};
    platform.programName = programName();
    char installedModule[PATH_MAX];
    if (installedModulePathOfThisProgram(MODULE_FILE_NAME, installedModule, PATH_MAX)) {
        platform.installedModuleFile = installedModule;
    }
    return runIntro(platform);
}
