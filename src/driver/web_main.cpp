// The web edition's entry: the same driver, run by the page (index.html,
// intro_page.js) through the exported functions here and in web/, since a
// browser page may not block in a loop of its own. This file holds what the
// modes share (the stage, the numbers, the scale plan), the capture and the
// measure; web/web_live.cpp is the live mode, web/web_music.cpp the music.
//
// Capture: as introcapture renders (fixed seed, 60 frames a second, the
// virtual sound device moved on by each frame's share of sound), with the
// same hashes as its --hashes log; the page shows the frame it stops at. The
// sound is hashed as it is made and kept only for the first seconds a test
// asks for, so memory stays bounded however late the frame.
//
// Measure: one pass timed as bench_frame_pass times it natively.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "driver/web/web_entry.h"
#include "frame_pass.h"
#include "music/audio_output.h"
#include "platform/memory/virtual_wave_output.h"
#include "platform/scale_steps.h"
#include "platform/video_device.h"
#include "platform/web/web_video_device.h"
#include "run_hashes.h"
#include "shared/framebuffer.h"

WebStage webStage = WebStage::Loading;
IntroPlatform webPlatform;

namespace {

constexpr int32_t CAPTURE_FPS = 60;  // introcapture's default

constexpr const char* STAGE_NAMES[] = {"loading",   "waiting",  "starting",  "playing",  "ended",
                                       "capturing", "captured", "measuring", "measured", "failed"};

struct WebCapture {
    // Frames rendered so far, the row the last one followed, the sound kept
    // for the page (at most keptFrames frames from 0) and the running hash
    // over all the sound so far.
    int64_t frames;
    int32_t row;
    int64_t keptFrames;
    std::vector<int16_t> kept;
    int16_t share[2 * INTRO_OUTPUT_RATE];  // one frame's sound, at most a second
    uint64_t soundHash;
    char hashText[17];
    char numbers[768];
    int32_t scalePlan[7];
} capture;

uint32_t fixedClock() {
    return 0;
}

double nowMs() {
    return emscripten_get_now();
}

// Output frames of sound consumed by the start of video frame f, as introcapture counts them.
int64_t soundFramesBefore(int64_t videoFrame) {
    return videoFrame * INTRO_OUTPUT_RATE / CAPTURE_FPS;
}

void keepSound(int64_t firstFrame, uint32_t frames) {
    if (firstFrame >= capture.keptFrames) return;
    const int64_t keep = std::min<int64_t>(frames, capture.keptFrames - firstFrame);
    capture.kept.insert(capture.kept.end(), capture.share, capture.share + 2 * keep);
}

void captureFrame() {
    const int64_t frame = capture.frames;
    capture.row = currentRow(introSong());
    renderFrame(100.0f / static_cast<float>(CAPTURE_FPS), capture.row);
    const int64_t first = soundFramesBefore(frame);
    const auto soundFrames = static_cast<uint32_t>(soundFramesBefore(frame + 1) - first);
    consumeVirtualWave(capture.share, soundFrames);
    capture.soundHash = hashBytes(capture.soundHash, capture.share,
                                  2 * static_cast<size_t>(soundFrames) * sizeof(int16_t));
    keepSound(first, soundFrames);
    refillPass();
    ++capture.frames;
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
    std::snprintf(capture.numbers, sizeof capture.numbers,
                  "{\"screenWidth\":%d,\"screenHeight\":%d,\"outputRate\":%d,\"captureFps\":%d,"
                  "\"maxCaptureSeconds\":%d,\"maxKeptSoundSeconds\":%d,\"stages\":[%s]}",
                  SCREEN_WIDTH, SCREEN_HEIGHT, INTRO_OUTPUT_RATE, CAPTURE_FPS, MAX_CAPTURE_SECONDS,
                  MAX_KEPT_SOUND_SECONDS, stages);
    return capture.numbers;
}

// The desktop's scale plan for a window of the given device pixels: the
// whole multiple, the picture after it, and the box it is smoothed into.
EMSCRIPTEN_KEEPALIVE const int32_t* webPlanScale(int screenWidth, int screenHeight) {
    const ScaleSteps steps = planScaleSteps(screenWidth, screenHeight, SCREEN_WIDTH, SCREEN_HEIGHT);
    const int32_t plan[7] = {steps.multiple, steps.wholeWidth,   steps.wholeHeight,  steps.target.x,
                             steps.target.y, steps.target.width, steps.target.height};
    std::memcpy(capture.scalePlan, plan, sizeof plan);
    return capture.scalePlan;
}

// Capture: start-up on the canvas and the virtual sound device, keeping the
// first keptSeconds of sound for the page to read.
EMSCRIPTEN_KEEPALIVE int webStartCapture(int keptSeconds) {
    resetVirtualWave();
    webPlatform = {webVideoDevice(), fixedClock, virtualWaveOutput()};
    webPlatform.drivenPlayback = true;
    capture.frames = 0;
    capture.row = 0;
    capture.keptFrames =
        int64_t{std::clamp(keptSeconds, 0, MAX_KEPT_SOUND_SECONDS)} * INTRO_OUTPUT_RATE;
    capture.kept.clear();
    capture.kept.shrink_to_fit();
    capture.soundHash = FNV_OFFSET_BASIS;
    const int status = startIntro(webPlatform);
    webStage = status == 0 ? WebStage::Capturing : WebStage::Failed;
    return status;
}

// Renders frames until endFrame frames are done, at most maxFrames in this
// call (the page splits a long capture to stay responsive); gives the number
// of frames done in all.
EMSCRIPTEN_KEEPALIVE double webCaptureUntil(double endFrame, int maxFrames) {
    if (webStage == WebStage::Captured) webStage = WebStage::Capturing;
    for (int i = 0; i < maxFrames && webStage == WebStage::Capturing && capture.frames < endFrame;
         ++i)
        captureFrame();
    return static_cast<double>(capture.frames);
}

EMSCRIPTEN_KEEPALIVE double webCapturedFrames() {
    return static_cast<double>(capture.frames);
}

EMSCRIPTEN_KEEPALIVE void webCaptureShow() {
    presentFrame(framebuffer);
    if (webStage == WebStage::Capturing) webStage = WebStage::Captured;
}

EMSCRIPTEN_KEEPALIVE int webCaptureRow() {
    return capture.row;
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
    return static_cast<double>(soundFramesBefore(capture.frames));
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
