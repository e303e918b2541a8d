// The driver: brings the subsystems up in order, runs frames until the user
// quits, and tears down. Owns the frame timing and nothing else.
#include "driver/intro.h"

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "driver/timeline.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/text.h"
#include "shared/framebuffer.h"

namespace {

uint32_t previousFrameTime;  // clock reading of the previous frame (or of start-up)

bool reportStartupFailure(const char* what, const char* why) {
    std::fprintf(stderr, "intro: %s: %s\n", what, why);
    return false;
}

bool openScreen() {
    if (openDisplay(INTRO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT) != 0) return true;
    return reportStartupFailure("cannot open the display", displayFailure());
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
    prepareFont();  // before the loading frame, which is drawn with it
    showLoadingFrame();
    previousFrameTime = platform.readClock();
    preparePictures();  // the slow part, behind the loading frame
    runFrameLoop(platform);
    exitIntro();
    return 0;
}
