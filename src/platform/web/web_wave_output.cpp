// WaveOutput over Web Audio. The page may make the audio context inside the
// click that starts the intro (browsers start sound only after a gesture);
// open uses that context when its rate is the one asked for. The callback
// converts what webWaveFeed copied to the floats Web Audio plays. The only
// file that talks to Web Audio.
#include "platform/web/web_wave_output.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>

namespace {

// Frames Web Audio asks for per callback: 23 ms at 44100 Hz, as on the
// desktop; short against the two-second ring.
constexpr int32_t CALLBACK_FRAMES = 1024;
constexpr int32_t STEREO = 2;

struct WebWave {
    bool isOpen;
    WaveLoop loop;           // the loop being played; no buffer when none
    uint64_t consumedBytes;  // advanced by the callback only while playing
    void (*fillHook)();
    int16_t callbackFrames[CALLBACK_FRAMES * STEREO];
    char error[256];
} web;

// clang-format off
EM_JS(int, webAudioOpen, (int rate, int callbackFrames), {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return 0;
    let context = Module.webAudioContext;
    if (!context || context.sampleRate !== rate || context.state === 'closed') {
        try {
            context = new AudioContextClass({sampleRate: rate});
        } catch (e) {
            return 0;
        }
        Module.webAudioContext = context;
    }
    const node = context.createScriptProcessor(callbackFrames, 0, 2);
    node.onaudioprocess = event => {
        const output = event.outputBuffer;
        const frames = output.length;
        const left = output.getChannelData(0);
        const right = output.getChannelData(1);
        const samples = Module._webWaveFeed(frames) >> 1;
        for (let i = 0; i < frames; ++i) {
            left[i] = HEAP16[samples + 2 * i] / 32768;
            right[i] = HEAP16[samples + 2 * i + 1] / 32768;
        }
    };
    node.connect(context.destination);
    Module.webAudioNode = node;
    context.resume();
    return 1;
});

EM_JS(void, webAudioClose, (), {
    if (Module.webAudioNode) {
        Module.webAudioNode.onaudioprocess = null;
        Module.webAudioNode.disconnect();
        Module.webAudioNode = null;
    }
    if (Module.webAudioContext) Module.webAudioContext.close();
    Module.webAudioContext = null;
});
// clang-format on

bool open(int32_t rate) {
    web.error[0] = '\0';
    if (webAudioOpen(rate, CALLBACK_FRAMES) == 0) {
        std::snprintf(web.error, sizeof web.error, "this browser offers no Web Audio at %d Hz",
                      rate);
        return false;
    }
    web.isOpen = true;
    web.consumedBytes = 0;
    return true;
}

void play(const WaveLoop& loop) {
    web.loop = loop;
}

uint64_t position() {
    return web.consumedBytes;
}

void reset() {
    web.loop = WaveLoop{};
    web.consumedBytes = 0;
}

void close() {
    if (!web.isOpen) return;
    webAudioClose();
    web.isOpen = false;
    web.loop = WaveLoop{};
}

const char* lastError() {
    return web.error;
}

const WaveOutput WEB_WAVE_OUTPUT = {open, play, position, reset, close, lastError};

}  // namespace

const WaveOutput* webWaveOutput() {
    return &WEB_WAVE_OUTPUT;
}

void setWebWaveFillHook(void (*hook)()) {
    web.fillHook = hook;
}

// The callback's copy: frameCount frames from the loop at the consumed
// position (silence while nothing plays, and where the fill step has not
// published the sound yet), then the fill step. Gives the address of the
// copied frames.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* webWaveFeed(int32_t frameCount) {
    if (frameCount < 0 || frameCount > CALLBACK_FRAMES) frameCount = CALLBACK_FRAMES;
    const uint32_t byteCount = static_cast<uint32_t>(frameCount) * WAVE_FRAME_BYTES;
    auto* destination = reinterpret_cast<uint8_t*>(web.callbackFrames);
    if (web.loop.buffer == nullptr) {
        std::memset(destination, 0, byteCount);
        return web.callbackFrames;
    }
    copyFromLoop(destination, byteCount, web.loop, web.consumedBytes);
    web.consumedBytes += byteCount;
    if (web.fillHook != nullptr) web.fillHook();
    return web.callbackFrames;
}
