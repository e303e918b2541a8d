// WaveOutput over SDL2 audio. SDL's callback copies from the caller's loop at
// the consumed position, wrapping endlessly, reading the buffer's memory live
// and only where the filler has published it, and advances the consumed byte
// count. The only file that talks to SDL's audio.
#include "platform/sdl/sdl_wave_output.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Frames SDL asks for per callback: 23 ms at 44100 Hz, short against the
// two-second ring, and long enough for SDL's disk and dummy drivers to keep
// real-time pace.
constexpr Uint16 CALLBACK_FRAMES = 1024;

struct SdlWave {
    SDL_AudioDeviceID device;  // 0 when closed
    // The loop being played (no buffer when none); changed only with the
    // device locked, so the callback never sees half of a change.
    WaveLoop loop;
    std::atomic<uint64_t> consumedBytes;  // advanced by the callback only while playing
    char error[256];
} sdl;

void SDLCALL feedDevice(void*, Uint8* stream, int length) {
    const uint32_t byteCount = static_cast<uint32_t>(length);
    if (sdl.loop.buffer == nullptr) {
        std::memset(stream, 0, byteCount);
        return;
    }
    const uint64_t consumed = sdl.consumedBytes.load(std::memory_order_relaxed);
    copyFromLoop(stream, byteCount, sdl.loop, consumed);
    sdl.consumedBytes.store(consumed + byteCount, std::memory_order_release);
}

bool open(int32_t rate) {
    sdl.error[0] = '\0';
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(sdl.error, sizeof sdl.error, "SDL audio: %s", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = CALLBACK_FRAMES;
    wanted.callback = feedDevice;
    // No changes allowed: SDL converts if the hardware differs, so the
    // buffer's layout and the byte count stay ours.
    SDL_AudioSpec obtained{};
    sdl.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (sdl.device == 0) {
        std::snprintf(sdl.error, sizeof sdl.error, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl.consumedBytes.store(0);
    return true;
}

void play(const WaveLoop& loop) {
    if (sdl.device == 0) return;
    SDL_LockAudioDevice(sdl.device);
    sdl.loop = loop;
    SDL_UnlockAudioDevice(sdl.device);
    SDL_PauseAudioDevice(sdl.device, 0);
}

uint64_t position() {
    return sdl.consumedBytes.load(std::memory_order_acquire);
}

void reset() {
    if (sdl.device == 0) return;
    SDL_PauseAudioDevice(sdl.device, 1);
    SDL_LockAudioDevice(sdl.device);
    sdl.loop = WaveLoop{};
    sdl.consumedBytes.store(0);
    SDL_UnlockAudioDevice(sdl.device);
}

void close() {
    if (sdl.device == 0) return;
    SDL_CloseAudioDevice(sdl.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl.device = 0;
    sdl.loop = WaveLoop{};
}

const char* lastError() {
    return sdl.error;
}

const WaveOutput SDL_WAVE_OUTPUT = {open, play, position, reset, close, lastError};

}  // namespace

const WaveOutput* sdlWaveOutput() {
    return &SDL_WAVE_OUTPUT;
}
