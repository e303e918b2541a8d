// The web edition's live mode: the loading frame with a line asking for a tap
// or a key, then, from that gesture, the rest of start-up, the music and one
// frame per animation frame. With no playback thread on the web, the audio
// output's fill step runs at every animation frame and after the sound device
// reports what it played.
#include <emscripten.h>

#include <cstdio>

#include "display/display.h"
#include "music/audio_output.h"
#include "music/song_life.h"
#include "platform/clock.h"
#include "platform/web/web_entry.h"
#include "platform/web/web_video_device.h"
#include "platform/web/web_wave_output.h"

namespace {

constexpr const char* CLICK_LINE = "click or press a key to start";
constexpr const char* TAP_LINE = "tap or press a key to start";
void tellPageEnded() {
    EM_ASM({
        if (Module.onIntroEnded) Module.onIntroEnded();
    });
}

void endLive() {
    emscripten_cancel_main_loop();
    setWebWaveFillHook(nullptr);
    finishIntro(stdout);
    webStage = WebStage::Ended;
    tellPageEnded();
}

void liveFrame() {
    refillPass();
    runIntroFrame(webPlatform);
    if (quitRequested != 0) endLive();
}

}  // namespace

extern "C" {

// Step 1, as soon as the program runs: the display and the loading frame.
// 0, or the exit status after a failure (reported on standard error).
EMSCRIPTEN_KEEPALIVE int webShowLoading() {
    webPlatform = {webVideoDevice(), readClockMilliseconds, webWaveOutput()};
    webPlatform.drivenPlayback = true;
    const int status = showIntroLoadingFrame(webPlatform);
    if (status != 0) {
        webStage = WebStage::Failed;
        return status;
    }
    showLoadingFrame(nullptr);
    return 0;
}

// Step 2, once the music is in place: the start line (the tap line on a
// touch screen), and the wait for the gesture.
EMSCRIPTEN_KEEPALIVE void webOfferStart(int touchScreen) {
    if (webStage != WebStage::Loading) return;
    showLoadingFrame(touchScreen != 0 ? TAP_LINE : CLICK_LINE);
    webStage = WebStage::Waiting;
}

// Step 3, right after the gesture: the loading frame without the line, shown
// while the rest of start-up runs.
EMSCRIPTEN_KEEPALIVE void webDropStartLine() {
    if (webStage != WebStage::Waiting) return;
    showLoadingFrame(nullptr);
    webStage = WebStage::Starting;
}

// Step 4: the rest of start-up, the music, then the frame loop.
EMSCRIPTEN_KEEPALIVE int webStartLive() {
    if (webStage != WebStage::Starting) return 1;
    const int status = prepareIntro(webPlatform);
    if (status != 0) {
        webStage = WebStage::Failed;
        return status;
    }
    setWebWaveFillHook(refillPass);
    webStage = WebStage::Playing;
    quitRequested = 0;  // as the frame loop starts
    emscripten_set_main_loop(liveFrame, 0, false);
    return 0;
}

// The page is going away (or Esc while waiting): one more frame, which reads
// the close request from the page's events and runs the exit steps.
EMSCRIPTEN_KEEPALIVE void webEnd() {
    if (webStage == WebStage::Playing) {
        liveFrame();
    } else if (webStage == WebStage::Waiting) {
        closeDisplay();
        webStage = WebStage::Ended;
        tellPageEnded();
    }
}

// Live: the sound device's consumed bytes and the row now heard.
EMSCRIPTEN_KEEPALIVE double webConsumedBytes() {
    return static_cast<double>(audioBytesConsumed());
}

EMSCRIPTEN_KEEPALIVE int webCurrentRow() {
    return currentRow(introSong());
}

}  // extern "C"
