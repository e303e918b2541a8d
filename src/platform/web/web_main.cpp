// The web edition's entry: the same driver, run by the page (index.html,
// intro_page.js) through the exported functions here and in web/, since a
// browser page may not block in a loop of its own. This file holds what the
// modes share (the stage, the numbers, the scale plan), the capture and the
// measure; web/web_live.cpp is the live mode, web/web_music.cpp the music.
//
// Capture: the driven run at 60 frames a second, as introcapture renders it,
// with the same hashes as its --hashes log; the page shows the frame it
// stops at. The sound is hashed as it is made and kept only for the first
// seconds a test asks for, so memory stays bounded however late the frame.
//
// Measure: one pass timed as bench_frame_pass times it natively.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/display.h"
#include "display/scale_steps.h"
#include "driver/driven_run.h"
#include "driver/frame_pass.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "platform/web/web_entry.h"
#include "platform/web/web_video_device.h"
#include "shared/framebuffer.h"
#include "shared/run_hashes.h"

WebStage webStage = WebStage::Loading;
IntroPlatform webPlatform;

namespace {

constexpr const char* STAGE_NAMES[] = {"loading",   "waiting",  "starting",  "playing",  "ended",
                                       "capturing", "captured", "measuring", "measured", "failed"};
static_assert(std::size(STAGE_NAMES) == static_cast<size_t>(WebStage::Failed) + 1,
              "a name for every stage, in the order of WebStage");

// What the page reads back: the numbers it shares, the last scale plan.
struct WebShared {
    char numbers[768];
    int32_t scalePlan[7];
} shared;

struct WebCapture {
    // The sound kept for the page (at most keptFrames frames from 0) and the
    // running hash over all the sound so far.
    int64_t keptFrames;
    std::vector<int16_t> kept;
    uint64_t soundHash;
    char hashText[17];
} capture;

double nowMs() {
    return emscripten_get_now();
}

void keepSound(int64_t firstFrame) {
    if (firstFrame >= capture.keptFrames) return;
    const int64_t keep = std::min<int64_t>(drivenRun.shareFrames, capture.keptFrames - firstFrame);
    capture.kept.insert(capture.kept.end(), drivenRun.share, drivenRun.share + 2 * keep);
}

void captureFrame() {
    const int64_t first = soundFramesBefore(drivenRun.frames, drivenRun.fps);
    driveFrame();
    capture.soundHash = hashSound(capture.soundHash, drivenRun.share, drivenRun.shareFrames);
    keepSound(first);
}

const char* hexText(uint64_t value) {
    std::snprintf(capture.hashText, sizeof capture.hashText, "%016llx",
                  static_cast<unsigned long long>(value));
    return capture.hashText;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int webStageIndex() {
    return static_cast<int>(webStage);
}

// A failure the page met on its own side (a part it could not fetch, the
// program stopping): the stage the page shows its message in.
EMSCRIPTEN_KEEPALIVE void webFail() {
    webStage = WebStage::Failed;
}

// The numbers the page shares with the program, as one JSON object.
EMSCRIPTEN_KEEPALIVE const char* webNumbers() {
    char stages[256] = "";
    for (const char* name : STAGE_NAMES) {
        std::strncat(stages, stages[0] != '\0' ? ",\"" : "\"",
                     sizeof stages - std::strlen(stages) - 1);
        std::strncat(stages, name, sizeof stages - std::strlen(stages) - 1);
        std::strncat(stages, "\"", sizeof stages - std::strlen(stages) - 1);
    }
    std::snprintf(shared.numbers, sizeof shared.numbers,
                  "{\"screenWidth\":%d,\"screenHeight\":%d,\"outputRate\":%d,\"captureFps\":%d,"
                  "\"maxCaptureSeconds\":%d,\"maxKeptSoundSeconds\":%d,\"artworkBytes\":%zu,"
                  "\"stages\":[%s]}",
                  SCREEN_WIDTH, SCREEN_HEIGHT, INTRO_OUTPUT_RATE, DRIVEN_FPS, MAX_CAPTURE_SECONDS,
                  MAX_KEPT_SOUND_SECONDS, EMBEDDED_ASSETS_BYTES, stages);
    return shared.numbers;
}

// The desktop's scale plan for a window of the given device pixels: the
// whole multiple, the picture after it, and the box it is smoothed into.
EMSCRIPTEN_KEEPALIVE const int32_t* webPlanScale(int screenWidth, int screenHeight) {
    const ScaleSteps steps = planScaleSteps(screenWidth, screenHeight, SCREEN_WIDTH, SCREEN_HEIGHT);
    const int32_t plan[7] = {steps.multiple, steps.wholeWidth,   steps.wholeHeight,  steps.target.x,
                             steps.target.y, steps.target.width, steps.target.height};
    std::memcpy(shared.scalePlan, plan, sizeof plan);
    return shared.scalePlan;
}

// Capture: start-up on the canvas and the virtual sound device, keeping the
// first keptSeconds of sound for the page to read.
EMSCRIPTEN_KEEPALIVE int webStartCapture(int keptSeconds) {
    capture.keptFrames =
        int64_t{std::clamp(keptSeconds, 0, MAX_KEPT_SOUND_SECONDS)} * INTRO_OUTPUT_RATE;
    capture.kept.clear();
    capture.kept.shrink_to_fit();
    capture.soundHash = FNV_OFFSET_BASIS;
    const int status = startDrivenRun(DrivenSetup{webVideoDevice()});
    webStage = status == 0 ? WebStage::Capturing : WebStage::Failed;
    return status;
}

// Renders frames until endFrame frames are done, at most maxFrames in this
// call (the page splits a long capture to stay responsive); gives the number
// of frames done in all.
EMSCRIPTEN_KEEPALIVE double webCaptureUntil(double endFrame, int maxFrames) {
    if (webStage == WebStage::Captured) webStage = WebStage::Capturing;
    for (int i = 0; i < maxFrames && webStage == WebStage::Capturing && drivenRun.frames < endFrame;
         ++i)
        captureFrame();
    return static_cast<double>(drivenRun.frames);
}

EMSCRIPTEN_KEEPALIVE double webCapturedFrames() {
    return static_cast<double>(drivenRun.frames);
}

EMSCRIPTEN_KEEPALIVE void webCaptureShow() {
    presentFrame(framebuffer);
    if (webStage == WebStage::Capturing) webStage = WebStage::Captured;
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
    return hexText(capture.soundHash);
}

EMSCRIPTEN_KEEPALIVE const uint32_t* webFramebuffer() {
    return framebuffer;
}

// The kept sound: interleaved stereo from 0, webCaptureSoundValues values.
EMSCRIPTEN_KEEPALIVE const int16_t* webCaptureSound() {
    return capture.kept.data();
}

EMSCRIPTEN_KEEPALIVE double webCaptureSoundValues() {
    return static_cast<double>(capture.kept.size());
}

// Frames of sound made so far, kept or not.
EMSCRIPTEN_KEEPALIVE double webCaptureSoundFrames() {
    return static_cast<double>(soundFramesBefore(drivenRun.frames, drivenRun.fps));
}

// Measure: one pass after a capture start-up; the figures go to the page.
EMSCRIPTEN_KEEPALIVE void webMeasurePass() {
    if (webStartCapture(0) != 0) return;
    webStage = WebStage::Measuring;
    const FramePassFigures figures = measureFramePass(nowMs);
    webStage = WebStage::Measured;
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
