// The web edition's entry: the same driver, run by the page (index.html,
// intro_page.js) through the exported functions below, since a browser page
// may not block in a loop of its own.
//
// Live: the loading frame shows at once with a line asking for a click; the
// click (or a key) starts the rest of start-up and the music, then one frame
// per animation frame. With no playback thread on the web, the audio output's
// fill step runs at every animation frame and after every audio callback.
//
// Capture: the driven run at 60 frames a second, as introcapture renders it,
// with the same hashes as its --hashes log; the page shows the frame it
// stops at.
//
// Measure: one pass timed as bench_frame_pass times it natively.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "driver/driven_run.h"
#include "driver/frame_pass.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "effects2d/text.h"
#include "music/audio_output.h"
#include "platform/clock.h"
#include "platform/web/web_video_device.h"
#include "platform/web/web_wave_output.h"
#include "shared/framebuffer.h"
#include "shared/run_hashes.h"

namespace {

constexpr const char* START_LINE = "click or press a key to start";
constexpr int32_t START_LINE_Y = 207;  // two text heights below "loading."

enum class Stage : int32_t { Idle, Waiting, Playing, Capturing, Ended };

struct WebIntro {
    Stage stage;
    IntroPlatform platform;
    // Capture: every frame of sound played so far and the running hash over it.
    std::vector<int16_t> sound;
    uint64_t soundHash;
    char hashText[17];
} web;

double nowMs() {
    return emscripten_get_now();
}

void drawLoadingFrame(bool withStartLine) {
    std::memset(framebuffer, 0, sizeof framebuffer);
    drawTextLine(framebuffer, "loading.", 256, 187, 6.0f);
    if (withStartLine) drawTextLine(framebuffer, START_LINE, 256, START_LINE_Y, 6.0f);
    presentFrame(framebuffer);
}

void tellPageEnded() {
    EM_ASM({
        if (Module.onIntroEnded) Module.onIntroEnded();
    });
}

void endLive() {
    emscripten_cancel_main_loop();
    setWebWaveFillHook(nullptr);
    finishIntro(stdout);
    web.stage = Stage::Ended;
    tellPageEnded();
}

void liveFrame() {
    refillPass();
    runIntroFrame(web.platform);
    if (quitRequested != 0) endLive();
}

void captureFrame() {
    driveFrame();
    web.sound.insert(web.sound.end(), drivenRun.share, drivenRun.share + 2 * drivenRun.shareFrames);
    web.soundHash = hashSound(web.soundHash, drivenRun.share, drivenRun.shareFrames);
}

const char* hexText(uint64_t value) {
    std::snprintf(web.hashText, sizeof web.hashText, "%016llx",
                  static_cast<unsigned long long>(value));
    return web.hashText;
}

}  // namespace

extern "C" {

// Live, step 1: the display and the loading frame with the start line.
// 0, or the exit status after a failure (reported on standard error).
EMSCRIPTEN_KEEPALIVE int webShowLoading() {
    web.platform = {webVideoDevice(), readClockMilliseconds, webWaveOutput()};
    web.platform.drivenPlayback = true;
    const int status = showIntroLoadingFrame(web.platform);
    if (status != 0) return status;
    drawLoadingFrame(true);
    web.stage = Stage::Waiting;
    return 0;
}

// Live, step 2, right after the click: the loading frame without the line,
// shown while the rest of start-up runs.
EMSCRIPTEN_KEEPALIVE void webDropStartLine() {
    if (web.stage == Stage::Waiting) drawLoadingFrame(false);
}

// Live, step 3: the rest of start-up, the music, then the frame loop.
EMSCRIPTEN_KEEPALIVE int webStartLive() {
    if (web.stage != Stage::Waiting) return 1;
    const int status = prepareIntro(web.platform);
    if (status != 0) {
        web.stage = Stage::Ended;
        return status;
    }
    setWebWaveFillHook(refillPass);
    web.stage = Stage::Playing;
    quitRequested = 0;  // as the frame loop starts
    emscripten_set_main_loop(liveFrame, 0, false);
    return 0;
}

// The page is going away (or Esc while waiting): one more frame, which reads
// the close request from the page's events and runs the exit steps.
EMSCRIPTEN_KEEPALIVE void webEnd() {
    if (web.stage == Stage::Playing) {
        liveFrame();
    } else if (web.stage == Stage::Waiting) {
        closeDisplay();
        web.stage = Stage::Ended;
        tellPageEnded();
    }
}

EMSCRIPTEN_KEEPALIVE int webStage() {
    return static_cast<int>(web.stage);
}

// Capture: start-up on the canvas and the virtual sound device.
EMSCRIPTEN_KEEPALIVE int webStartCapture() {
    web.sound.clear();
    web.soundHash = FNV_OFFSET_BASIS;
    const int status = startDrivenRun(DrivenSetup{webVideoDevice()});
    web.stage = status == 0 ? Stage::Capturing : Stage::Ended;
    return status;
}

// Renders frames until endFrame frames are done, at most maxFrames in this
// call (the page splits a long capture to stay responsive); gives the number
// of frames done in all.
EMSCRIPTEN_KEEPALIVE double webCaptureUntil(double endFrame, int maxFrames) {
    for (int i = 0; i < maxFrames && web.stage == Stage::Capturing && drivenRun.frames < endFrame;
         ++i)
        captureFrame();
    return static_cast<double>(drivenRun.frames);
}

EMSCRIPTEN_KEEPALIVE double webCapturedFrames() {
    return static_cast<double>(drivenRun.frames);
}

EMSCRIPTEN_KEEPALIVE void webCaptureShow() {
    presentFrame(framebuffer);
}

EMSCRIPTEN_KEEPALIVE int webCaptureRow() {
    return drivenRun.row;
}

EMSCRIPTEN_KEEPALIVE float webTimelineClock() {
    return timelineClock;
}

EMSCRIPTEN_KEEPALIVE const char* webCapturePixelHash() {
    return hexText(hashPixels(framebuffer, PIXEL_COUNT));
}

EMSCRIPTEN_KEEPALIVE const char* webCaptureSoundHash() {
    return hexText(web.soundHash);
}

EMSCRIPTEN_KEEPALIVE const uint32_t* webFramebuffer() {
    return framebuffer;
}

EMSCRIPTEN_KEEPALIVE const int16_t* webCaptureSound() {
    return web.sound.data();
}

EMSCRIPTEN_KEEPALIVE double webCaptureSoundValues() {
    return static_cast<double>(web.sound.size());
}

// Live: the sound device's consumed bytes and the row now heard.
EMSCRIPTEN_KEEPALIVE double webConsumedBytes() {
    return audioOutput.device != nullptr && audioOutput.deviceOpen
               ? static_cast<double>(audioOutput.device->position())
               : 0.0;
}

EMSCRIPTEN_KEEPALIVE int webCurrentRow() {
    return currentRow(introSong());
}

// Measure: one pass after a capture start-up; the figures go to the page.
EMSCRIPTEN_KEEPALIVE void webMeasurePass() {
    if (webStartCapture() != 0) return;
    const FramePassFigures figures = measureFramePass(nowMs);
    // clang-format off
    EM_ASM({
        if (Module.onMeasured) {
            Module.onMeasured({frames: $0, averageFrameMs: $1, slowestFrameMs: $2,
                               framesOver4Ms: $3, heaviestInvitationMs: $4,
                               heaviestInvitationClock: $5, averageFillBlockMs: $6,
                               blocksFilled: $7});
        }
    }, figures.frames, figures.averageFrameMs, figures.slowestFrameMs, figures.framesOverBudget,
       figures.heaviestInvitationMs, figures.heaviestInvitationClock, figures.averageFillBlockMs,
       figures.blocksFilled);
    // clang-format on
}

}  // extern "C"
