// WaveOutput over SDL2 audio. SDL's callback copies from the caller's loop at
// the consumed position, wrapping endlessly, reading the buffer's memory live
// and only where the filler has published it, and advances the consumed byte
// count. The only file that talks to SDL's audio.
//
// Two faults of a sound server are handled here. When the device goes away
// (unplugged, or its server stops or restarts), SDL goes on calling the
// callback at the device's pace, so the position keeps counting; a watcher
// looks once a second (without the lock the callback takes, as the look asks
// the file system) and opens the device again until it is back, which then
// plays on from where the stream is by then. When the server freezes, closing
// the device would wait on SDL's audio thread for good, so the close is given
// a second and then left to the system, which reclaims the device at exit.
#include "platform/sdl/sdl_wave_output.h"

#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Frames SDL asks for per callback: 23 ms at 44100 Hz, short against the
// two-second ring, and long enough for SDL's disk and dummy drivers to keep
// real-time pace.
constexpr Uint16 CALLBACK_FRAMES = 1024;
constexpr auto REOPEN_INTERVAL = std::chrono::seconds(1);
constexpr auto CLOSE_PATIENCE = std::chrono::seconds(1);

// The identity of the sound server's socket, where one is watched.
struct ServerSocket {
    bool watched, exists;
    dev_t device;
    ino_t inode;
    timespec changed;  // an inode number can come back; with the same time, hardly
};

// What the callback, the watcher and the caller share. Made once and never
// freed: a close that timed out leaves threads that may still touch it until
// the process ends.
struct Shared {
    std::mutex lock;  // guards everything below but consumedBytes
    std::condition_variable changed;
    SDL_AudioDeviceID device;  // 0 when closed
    // Which opening of the device may play; callbacks of an earlier one
    // (still running while it is replaced) write silence and count nothing.
    uintptr_t liveOpening;
    SDL_AudioSpec wanted;
    ServerSocket socket;  // of the server the device plays on
    // The loop being played (no buffer when none), and whether play was asked.
    WaveLoop loop;
    bool playing;
    bool watching;                        // the watcher is to go on
    bool watcherRunning;                  // it has not ended yet
    std::atomic<uint64_t> consumedBytes;  // advanced by the live callback only while playing
};

Shared& shared() {
    static Shared* const state = new Shared{};
    return *state;
}

char error[256];

void SDLCALL feedDevice(void* opening, Uint8* stream, int length) {
    Shared& s = shared();
    const uint32_t byteCount = static_cast<uint32_t>(length);
    std::lock_guard<std::mutex> guard(s.lock);
    if (reinterpret_cast<uintptr_t>(opening) != s.liveOpening || s.loop.buffer == nullptr) {
        std::memset(stream, 0, byteCount);
        return;
    }
    const uint64_t consumed = s.consumedBytes.load(std::memory_order_relaxed);
    copyFromLoop(stream, byteCount, s.loop, consumed);
    s.consumedBytes.store(consumed + byteCount, std::memory_order_release);
}

// Opens the default device for the next opening; 0 when it cannot be had.
SDL_AudioDeviceID openDevice(Shared& s, uintptr_t opening) {
    SDL_AudioSpec wanted = s.wanted;
    wanted.userdata = reinterpret_cast<void*>(opening);
    // No changes allowed: SDL converts if the hardware differs, so the
    // buffer's layout and the byte count stay ours.
    SDL_AudioSpec obtained{};
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

// The sound server's socket as it is now: a server that restarts makes a new
// one. Only for PulseAudio (or what speaks its protocol) on a local socket:
// PULSE_SERVER's unix: path, else the runtime folder's.
ServerSocket serverSocket() {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "pulseaudio") != 0) return {};
    char path[4096];
    const char* server = std::getenv("PULSE_SERVER");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (server != nullptr && std::strncmp(server, "unix:", 5) == 0) {
        std::snprintf(path, sizeof path, "%s", server + 5);
    } else if (server != nullptr && server[0] == '/') {
        std::snprintf(path, sizeof path, "%s", server);
    } else if (server == nullptr && runtime != nullptr) {
        std::snprintf(path, sizeof path, "%s/pulse/native", runtime);
    } else {
        return {};
    }
    struct stat status;
    if (stat(path, &status) != 0) return {true, false, 0, 0, {}};
    return {true, true, status.st_dev, status.st_ino, status.st_ctim};
}

// Gone: SDL says so (a device unplugged), or the server it played on is no
// longer there (SDL goes on calling back as if all were well). Called without
// the lock: it asks the file system, which may be slow, and the callback must
// never wait for that.
bool deviceLost(SDL_AudioDeviceID device, const ServerSocket& socket) {
    if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) return true;
    if (!socket.watched) return false;
    const ServerSocket now = serverSocket();
    return !now.exists || now.device != socket.device || now.inode != socket.inode ||
           now.changed.tv_sec != socket.changed.tv_sec ||
           now.changed.tv_nsec != socket.changed.tv_nsec;
}

// Once the device has gone, a new one in its place; the old one, whose
// thread now only keeps time, is closed after the new one has taken over.
// Only the watcher replaces the device, so what it read under the lock holds
// while it looks without it.
void replaceLostDevice(Shared& s, std::unique_lock<std::mutex>& guard) {
    const SDL_AudioDeviceID watched = s.device;
    const ServerSocket socket = s.socket;
    const uintptr_t opening = s.liveOpening + 1;
    guard.unlock();
    if (!deviceLost(watched, socket)) {
        guard.lock();
        return;
    }
    const SDL_AudioDeviceID fresh = openDevice(s, opening);
    const ServerSocket freshSocket = fresh != 0 ? serverSocket() : ServerSocket{};
    guard.lock();
    if (fresh == 0) return;
    if (!s.watching) {  // closing meanwhile: the new one is not wanted
        guard.unlock();
        SDL_CloseAudioDevice(fresh);
        guard.lock();
        return;
    }
    const SDL_AudioDeviceID lost = s.device;
    s.device = fresh;
    s.socket = freshSocket;
    s.liveOpening = opening;
    const bool playing = s.playing;
    // SDL's device lock is never taken with ours held: its audio thread
    // holds it while the callback waits for ours.
    guard.unlock();
    SDL_PauseAudioDevice(fresh, playing ? 0 : 1);
    SDL_CloseAudioDevice(lost);
    guard.lock();
}

void watchDevice() {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    while (s.watching) {
        s.changed.wait_for(guard, REOPEN_INTERVAL);
        if (s.watching) replaceLostDevice(s, guard);
    }
    s.watcherRunning = false;
    s.changed.notify_all();
}

bool open(int32_t rate) {
    error[0] = '\0';
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(error, sizeof error, "SDL audio: %s", SDL_GetError());
        return false;
    }
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    s.wanted = SDL_AudioSpec{};
    s.wanted.freq = rate;
    s.wanted.format = AUDIO_S16SYS;
    s.wanted.channels = 2;
    s.wanted.samples = CALLBACK_FRAMES;
    s.wanted.callback = feedDevice;
    const uintptr_t opening = s.liveOpening + 1;
    guard.unlock();
    const SDL_AudioDeviceID device = openDevice(s, opening);
    const ServerSocket socket = device != 0 ? serverSocket() : ServerSocket{};
    guard.lock();
    if (device == 0) {
        std::snprintf(error, sizeof error, "%s", SDL_GetError());
        guard.unlock();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s.device = device;
    s.socket = socket;
    s.liveOpening = opening;
    s.loop = WaveLoop{};
    s.playing = false;
    s.consumedBytes.store(0);
    s.watching = true;
    s.watcherRunning = true;
    std::thread(watchDevice).detach();
    return true;
}

void play(const WaveLoop& loop) {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.device == 0) return;
    s.loop = loop;
    s.playing = true;
    const SDL_AudioDeviceID device = s.device;
    guard.unlock();
    SDL_PauseAudioDevice(device, 0);
}

uint64_t position() {
    return shared().consumedBytes.load(std::memory_order_acquire);
}

// Paused first, so that no callback counts past the reset.
void reset() {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.device == 0) return;
    const SDL_AudioDeviceID device = s.device;
    guard.unlock();
    SDL_PauseAudioDevice(device, 1);
    guard.lock();
    s.playing = false;
    s.loop = WaveLoop{};
    s.consumedBytes.store(0);
}

// The slow part of a close, on a thread of its own: the watcher's end, then
// the device, which waits for SDL's audio thread. The subsystem is left to
// the caller, who quits it only when this came back in time.
void closeDevice(SDL_AudioDeviceID device, std::shared_ptr<std::atomic<bool>> done) {
    Shared& s = shared();
    {
        std::unique_lock<std::mutex> guard(s.lock);
        s.changed.wait(guard, [&] { return !s.watcherRunning; });
    }
    SDL_CloseAudioDevice(device);
    std::lock_guard<std::mutex> guard(s.lock);
    done->store(true);
    s.changed.notify_all();
}

void close() {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.device == 0) return;
    const SDL_AudioDeviceID device = s.device;
    s.device = 0;
    s.liveOpening += 1;  // from now on every callback is silent
    s.loop = WaveLoop{};
    s.playing = false;
    s.watching = false;
    s.changed.notify_all();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread(closeDevice, device, done).detach();
    if (!s.changed.wait_for(guard, CLOSE_PATIENCE, [&] { return done->load(); })) return;
    guard.unlock();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* lastError() {
    return error;
}

const WaveOutput SDL_WAVE_OUTPUT = {open, play, position, reset, close, lastError};

}  // namespace

const WaveOutput* sdlWaveOutput() {
    return &SDL_WAVE_OUTPUT;
}
