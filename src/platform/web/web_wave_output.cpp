// WaveOutput over Web Audio. The page may make the audio context inside the
// gesture that starts the intro (browsers start sound only after one) and
// load the sound worklet (intro_audio.js) into it; open uses that context
// when its rate is the one asked for. With the worklet, a pump on the page
// copies the frames ahead of what was played (webWaveFeed) and posts them to
// it, and the worklet tells what it has played (webWavePlayed), which is the
// position; without one, a script-processor node asks for each block and the
// copy is what was played. Either way the samples become the same floats.
// The only file that talks to Web Audio.
#include "platform/web/web_wave_output.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Frames Web Audio asks for per callback: 23 ms at 44100 Hz, as on the
// desktop; short against the two-second ring.
constexpr int32_t CALLBACK_FRAMES = 1024;
constexpr int32_t STEREO = 2;

struct WebWave {
    bool isOpen;
    bool viaWorklet;       // the worklet reports what it played
    WaveLoop loop;         // the loop being played; no buffer when none
    uint64_t copiedBytes;  // copied out of the loop, advanced only while playing
    uint64_t playedBytes;  // of those, played (the same without the worklet)
    void (*fillHook)();
    int16_t callbackFrames[CALLBACK_FRAMES * STEREO];
    char error[256];
} web;

// clang-format off
EM_JS(int, webAudioOpen, (int rate, int callbackFrames), {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return 0;
    const toFloats = (samples, frames, left, right) => {
        for (let i = 0; i < frames; ++i) {
            left[i] = HEAP16[samples + 2 * i] / 32768;
            right[i] = HEAP16[samples + 2 * i + 1] / 32768;
        }
    };
    const worklet = Module.webAudioWorklet;
    if (worklet && worklet.context.sampleRate === rate && worklet.context.state !== 'closed') {
        // Keep about 140 ms posted ahead of what was played.
        const AHEAD_FRAMES = 6 * callbackFrames;
        let copied = 0, played = 0;
        worklet.node.port.onmessage = event => {
            played = event.data;
            Module._webWavePlayed(played);
        };
        const pump = () => {
            while (copied - played < AHEAD_FRAMES) {
                const left = new Float32Array(callbackFrames), right = new Float32Array(callbackFrames);
                toFloats(Module._webWaveFeed(callbackFrames) >> 1, callbackFrames, left, right);
                worklet.node.port.postMessage([left, right], [left.buffer, right.buffer]);
                copied += callbackFrames;
            }
        };
        pump();
        Module.webAudioPump = setInterval(pump, 10);
        Module.webAudioContext = worklet.context;
        Module.webAudioNode = worklet.node;
        worklet.context.resume();
        return 2;
    }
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
        toFloats(Module._webWaveFeed(output.length) >> 1, output.length, output.getChannelData(0),
                 output.getChannelData(1));
    };
    node.connect(context.destination);
    Module.webAudioNode = node;
    context.resume();
    return 1;
});

EM_JS(void, webAudioClose, (), {
    if (Module.webAudioPump) clearInterval(Module.webAudioPump);
    Module.webAudioPump = null;
    Module.webAudioWorklet = null;
    if (Module.webAudioNode) {
        Module.webAudioNode.port && (Module.webAudioNode.port.onmessage = null);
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
    const int opened = webAudioOpen(rate, CALLBACK_FRAMES);
    if (opened == 0) {
        std::snprintf(web.error, sizeof web.error, "this browser offers no Web Audio at %d Hz",
                      rate);
        return false;
    }
    web.isOpen = true;
    web.viaWorklet = opened == 2;
    web.copiedBytes = 0;
    web.playedBytes = 0;
    return true;
}

void play(const WaveLoop& loop) {
    web.loop = loop;
}

uint64_t position() {
    return web.playedBytes;
}

void reset() {
    web.loop = WaveLoop{};
    web.copiedBytes = 0;
    web.playedBytes = 0;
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

const WaveOutput WEB_WAVE_OUTPUT = {open, play, position, reset, close, lastError, nullptr};

}  // namespace

const WaveOutput* webWaveOutput() {
    return &WEB_WAVE_OUTPUT;
}

void setWebWaveFillHook(void (*hook)()) {
    web.fillHook = hook;
}

// The copy: frameCount frames from the loop at the copied position (silence
// while nothing plays, and where the fill step has not published the sound
// yet); without the worklet, the copy is what plays, and the fill step runs.
// Gives the address of the copied frames.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* webWaveFeed(int32_t frameCount) {
    if (frameCount < 0 || frameCount > CALLBACK_FRAMES) frameCount = CALLBACK_FRAMES;
    const uint32_t byteCount = static_cast<uint32_t>(frameCount) * WAVE_FRAME_BYTES;
    auto* destination = reinterpret_cast<uint8_t*>(web.callbackFrames);
    if (web.loop.buffer == nullptr) {
        std::memset(destination, 0, byteCount);
        return web.callbackFrames;
    }
    copyFromLoop(destination, byteCount, web.loop, web.copiedBytes);
    web.copiedBytes += byteCount;
    if (!web.viaWorklet) {
        web.playedBytes = web.copiedBytes;
        if (web.fillHook != nullptr) web.fillHook();
    }
    return web.callbackFrames;
}

// The worklet has played playedFrames frames since open (never more than
// were copied, silence included): the position moves on, then the fill step.
extern "C" EMSCRIPTEN_KEEPALIVE void webWavePlayed(double playedFrames) {
    if (!web.viaWorklet) return;
    const auto bytes = static_cast<uint64_t>(playedFrames) * WAVE_FRAME_BYTES;
    web.playedBytes = std::min(std::max(web.playedBytes, bytes), web.copiedBytes);
    if (web.fillHook != nullptr) web.fillHook();
}
