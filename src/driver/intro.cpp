// The driver: brings the subsystems up in order, runs frames until the user
// quits, and tears down. Owns the frame timing and nothing else.
#include "driver/intro.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "driver/stdio_file_hooks.h"
#include "driver/timeline.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "music/xm_loader.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"
#include "shared/random.h"

namespace {

constexpr const char* MODULE_FILE_NAME = "floop.xm";

uint32_t previousFrameTime;  // clock reading of the previous frame (or of start-up)
Song* song;                  // the music, owned from loadSong to freeSong

bool reportStartupFailure(const char* what, const char* why) {
    std::fprintf(stderr, "intro: %s: %s\n", what, why);
    return false;
}

bool openScreen() {
    if (openDisplay(INTRO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT) != 0) return true;
    return reportStartupFailure("cannot open the display", displayFailure());
}

// The loader only says no; look at the file once more to tell the user why.
const char* whyModuleFailed(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return errno == ENOENT ? "the file is missing" : std::strerror(errno);
    std::fclose(file);
    return "not a valid XM module";
}

bool loadMusic() {
    song = loadSong(MODULE_FILE_NAME, nullptr);
    if (song != nullptr) return true;
    char what[64];
    std::snprintf(what, sizeof what, "cannot load %s", MODULE_FILE_NAME);
    return reportStartupFailure(what, whyModuleFailed(MODULE_FILE_NAME));
}

// At time 6 the line is whole, white and unsheared, centred on column 256.
void showLoadingFrame() {
    std::memset(framebuffer, 0, sizeof framebuffer);
    drawTextLine(framebuffer, "loading.", 256, 187, 6.0f);
    presentFrame(framebuffer);
}

void runFrameLoop(const IntroPlatform& platform) {
    quitRequested = 0;
    do {
        const uint32_t now = platform.readClock();
        const float frameDelta = computeFrameDelta(previousFrameTime, now);
        previousFrameTime = now;
        renderFrame(frameDelta, 0);
        presentFrame(framebuffer);
    } while (quitRequested == 0);
}

void exitIntro() {
    freeSong(song);
    song = nullptr;
    std::fputs(EXIT_LINE, stdout);
    std::fflush(stdout);
    closeDisplay();
}

}  // namespace

float computeFrameDelta(uint32_t previousFrameTime, uint32_t now) {
    const uint32_t elapsedMilliseconds = now - previousFrameTime;
    return static_cast<float>(static_cast<double>(elapsedMilliseconds) * 0.1);
}

int runIntro(const IntroPlatform& platform) {
    useVideoDevice(platform.video);
    if (!openScreen()) return 1;
    initLineOffsets();
    prepareFont();  // before the loading frame, which is drawn with it
    showLoadingFrame();
    buildSoftDisc();
    previousFrameTime = platform.readClock();
    preparePictures();  // the slow part, behind the loading frame
    initScenes();       // draws its random numbers from the generator's start-up state
    seedRandom(previousFrameTime);
    installStdioFileHooks();
    if (!loadMusic()) return 1;
    runFrameLoop(platform);
    exitIntro();
    return 0;
}
