// WaveOutput over SDL2 audio. The device runs from open to close; SDL's
// callback hands it silence until play, then the caller's loop at the stream
// frame that keeps what is heard on the clock (platform/heard_clock.h),
// reading the buffer's memory live and only where the filler has published it.
// The position counts what is heard, from the clock. The only file that talks
// to SDL's audio.
//
// The sound server's faults are met here. A watcher thread opens the device
// and, once a second, looks whether it is still there (without the lock the
// callback takes, as the look asks the file system). Opening gets a bounded
// time at start: a server that does not answer or a device that does not
// exist leaves the stream keeping time without a device, and the watcher
// takes one up when it comes. When the device goes away (unplugged, or its
// server stops or restarts) it opens it again. Either way the device comes
// back where the song is by then. When the server freezes, closing the device
// would wait on SDL's audio thread for good, so the close is given a second
// and then left to the system, which reclaims the device at exit.
#include "platform/sdl/sdl_wave_output.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/heard_clock.h"

namespace {

// Frames SDL asks for per callback: 23 ms at 44100 Hz, short against the
// two-second ring, and long enough for SDL's disk and dummy drivers to keep
// real-time pace.
constexpr Uint16 CALLBACK_FRAMES = 1024;
constexpr auto REOPEN_INTERVAL = std::chrono::seconds(1);
constexpr auto CLOSE_PATIENCE = std::chrono::seconds(1);
// How long start-up waits for a device: a server that does not answer by
// then is taken as absent until it does.
constexpr auto OPEN_PATIENCE = std::chrono::seconds(1);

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
    std::mutex lock;  // guards everything below but anchorNs and rate
    std::condition_variable changed;
    SDL_AudioDeviceID device;  // 0 while there is none
    // Which opening of the device may play; callbacks of an earlier one
    // (still running while it is replaced) write silence.
    uintptr_t liveOpening;
    SDL_AudioSpec wanted;
    ServerSocket socket;  // of the server the device plays on
    HeardClock clock;     // where the live opening is in the stream
    // The loop being played (no buffer when none), and whether play was asked.
    WaveLoop loop;
    bool playing;
    bool watching;          // the watcher is to go on
    bool watcherRunning;    // it has not ended yet
    bool firstAttemptDone;  // the watcher's first try to open has come back
    bool audioReady;        // SDL's audio is initialised; the watcher's alone
    char why[256];          // why there is no device, from the watcher
    // The clock's anchor and rate, for position without the lock.
    std::atomic<int64_t> anchorNs{HEARD_NO_ANCHOR};
    std::atomic<int32_t> rate;
    std::atomic<uint64_t> framesHanded;  // by the live opening's callbacks since open
    std::atomic<bool> feeding;           // a callback is reading the loop
    std::atomic<uint64_t> lastPosition;  // what position gave last; the playback thread's
    uint32_t playDelayMs;                // of the last play; the caller's alone
};

Shared& shared() {
    static Shared* const state = new Shared{};
    return *state;
}

char error[256];  // the caller's copy of why

int64_t nowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The loop from stream frame on, silence before the stream's frame 0.
void copyStream(uint8_t* destination, uint32_t byteCount, const WaveLoop& loop, int64_t frame) {
    if (frame < 0) {
        const uint64_t silent = std::min<uint64_t>(byteCount, -frame * uint64_t{WAVE_FRAME_BYTES});
        std::memset(destination, 0, silent);
        destination += silent;
        byteCount -= static_cast<uint32_t>(silent);
        frame = 0;
    }
    copyFromLoop(destination, byteCount, loop, static_cast<uint64_t>(frame) * WAVE_FRAME_BYTES);
}

// One callback's sound: silence for an earlier opening or before play.
void feedOpening(Shared& s, uintptr_t opening, uint8_t* stream, uint32_t byteCount) {
    if (opening != s.liveOpening) {
        std::memset(stream, 0, byteCount);
        return;
    }
    const int64_t frame = streamFrameToHand(s.clock, nowNs(), byteCount / WAVE_FRAME_BYTES);
    s.framesHanded.fetch_add(byteCount / WAVE_FRAME_BYTES, std::memory_order_relaxed);
    if (!s.playing || s.loop.buffer == nullptr) {
        std::memset(stream, 0, byteCount);
        return;
    }
    copyStream(stream, byteCount, s.loop, frame);
}

// The device reads the loop from what is heard on, and the filler rewrites
// what has been heard: while a callback reads, the position stands still, so
// that the filler never rewrites what the callback may be reading. Set before
// the callback reads the clock, cleared once it has copied.
void SDLCALL feedDevice(void* opening, Uint8* stream, int length) {
    Shared& s = shared();
    const uint32_t byteCount = static_cast<uint32_t>(length);
    std::lock_guard<std::mutex> guard(s.lock);
    s.feeding.store(true);
    feedOpening(s, reinterpret_cast<uintptr_t>(opening), stream, byteCount);
    s.feeding.store(false, std::memory_order_release);
}

// Opens the default device for the given opening, running from the start (its
// callbacks give silence until play); 0 when it cannot be had.
SDL_AudioDeviceID openDevice(const SDL_AudioSpec& spec, uintptr_t opening) {
    SDL_AudioSpec wanted = spec;
    wanted.userdata = reinterpret_cast<void*>(opening);
    // No changes allowed: SDL converts if the hardware differs, so the
    // buffer's layout and the byte count stay ours.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
    return device;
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

bool sameSocket(const ServerSocket& a, const ServerSocket& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Gone: SDL says so (a device unplugged), or the server it played on is no
// longer there (SDL goes on calling back as if all were well). Asked without
// the lock: a frozen file system or server must not hold up the callback.
bool deviceLost(SDL_AudioDeviceID device, const ServerSocket& socket) {
    if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) return true;
    return socket.watched && !sameSocket(socket, serverSocket());
}

// Why the watcher found no device, for the caller's message.
void noteWhy(Shared& s, const char* prefix, const char* reason) {
    std::snprintf(s.why, sizeof s.why, "%s%s", prefix, reason);
}

// A device opened by the watcher (fresh, 0 when none came) becomes the live
// one, unless the stream is closing meanwhile; the one it replaces, whose
// thread now only keeps time, is closed after it has taken over.
void adoptDevice(Shared& s, std::unique_lock<std::mutex>& guard, SDL_AudioDeviceID fresh,
                 uintptr_t opening, const ServerSocket& socket) {
    if (fresh == 0) return;
    SDL_AudioDeviceID replaced = fresh;  // closed below when the stream is closing
    if (s.watching) {
        replaced = s.device;
        s.device = fresh;
        s.socket = socket;
        s.liveOpening = opening;
        beginHeardOpening(s.clock);
    }
    // SDL's device lock is never taken with ours held: its audio thread
    // holds it while the callback waits for ours.
    guard.unlock();
    if (replaced != 0) SDL_CloseAudioDevice(replaced);
    guard.lock();
}

// The slow calls, each with the lock released: SDL's audio started where it
// is not yet, then a device opened.
void openNextDevice(Shared& s, std::unique_lock<std::mutex>& guard) {
    const uintptr_t opening = s.liveOpening + 1;
    const SDL_AudioSpec spec = s.wanted;
    guard.unlock();
    const bool ready = s.audioReady || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    const SDL_AudioDeviceID fresh = ready ? openDevice(spec, opening) : 0;
    const ServerSocket socket = fresh != 0 ? serverSocket() : ServerSocket{};
    const char* reason = fresh != 0 ? "" : SDL_GetError();
    guard.lock();
    if (ready) s.audioReady = true;
    if (fresh == 0) noteWhy(s, ready ? "" : "SDL audio: ", reason);
    adoptDevice(s, guard, fresh, opening, socket);
}

// One look of the watcher: a device where there is none, or in place of a lost one.
void lookAtDevice(Shared& s, std::unique_lock<std::mutex>& guard) {
    if (s.device != 0) {
        const SDL_AudioDeviceID device = s.device;
        const ServerSocket socket = s.socket;
        guard.unlock();
        const bool lost = deviceLost(device, socket);
        guard.lock();
        if (!lost || !s.watching || s.device != device) return;
    }
    openNextDevice(s, guard);
}

void watchDevice() {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    while (s.watching) {
        lookAtDevice(s, guard);
        s.firstAttemptDone = true;
        s.changed.notify_all();
        if (s.watching) s.changed.wait_for(guard, REOPEN_INTERVAL);
    }
    s.watcherRunning = false;
    s.changed.notify_all();
}

bool open(int32_t rate) {
    error[0] = '\0';
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.watcherRunning) {  // a close that timed out: its watcher is still stuck
        std::snprintf(error, sizeof error, "the sound device is still closing");
        return false;
    }
    s.wanted = SDL_AudioSpec{};
    s.wanted.freq = rate;
    s.wanted.format = AUDIO_S16SYS;
    s.wanted.channels = 2;
    s.wanted.samples = CALLBACK_FRAMES;
    s.wanted.callback = feedDevice;
    s.clock = makeHeardClock(rate);
    s.rate.store(rate);
    s.framesHanded.store(0);
    s.anchorNs.store(HEARD_NO_ANCHOR);
    s.loop = WaveLoop{};
    s.playing = false;
    s.why[0] = '\0';
    s.firstAttemptDone = false;
    s.watching = true;
    s.watcherRunning = true;
    std::thread(watchDevice).detach();
    s.changed.wait_for(guard, OPEN_PATIENCE, [&] { return s.firstAttemptDone; });
    if (s.device == 0) {
        std::snprintf(error, sizeof error, "%s",
                      s.firstAttemptDone ? s.why : "the sound server does not answer");
    }
    return true;
}

// From now on the next frame the device is handed is heard as the loop's
// first, or, without a device, the loop starts now.
void play(const WaveLoop& loop) {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    const int64_t now = nowNs();
    s.loop = loop;
    s.playing = true;
    s.clock.anchorNs = s.device != 0 ? nextHeardNs(s.clock, now) : now;
    s.lastPosition.store(0);
    s.anchorNs.store(s.clock.anchorNs, std::memory_order_release);
    s.playDelayMs = static_cast<uint32_t>((s.clock.anchorNs - now) / 1000000);
}

// The clock is read before the callback's flag: a callback that has not
// raised it yet reads the clock later, and so from this position on.
uint64_t position() {
    Shared& s = shared();
    HeardClock clock = makeHeardClock(s.rate.load());
    clock.anchorNs = s.anchorNs.load(std::memory_order_acquire);
    const uint64_t heard = heardFrames(clock, nowNs()) * WAVE_FRAME_BYTES;
    const uint64_t last = s.lastPosition.load(std::memory_order_relaxed);
    if (s.feeding.load()) return last;
    s.lastPosition.store(heard, std::memory_order_relaxed);
    return heard;
}

uint32_t playDelayMilliseconds() {
    return shared().playDelayMs;
}

void reset() {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.playing = false;
    s.loop = WaveLoop{};
    s.clock.anchorNs = HEARD_NO_ANCHOR;
    s.lastPosition.store(0);
    s.anchorNs.store(HEARD_NO_ANCHOR, std::memory_order_release);
}

// The slow part of a close, on a thread of its own: the watcher's end, then
// the device, which waits for SDL's audio thread. The subsystem is left to
// the caller, who quits it only when this came back in time.
void closeDevice(std::shared_ptr<std::atomic<bool>> done) {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    s.changed.wait(guard, [&] { return !s.watcherRunning; });
    const SDL_AudioDeviceID device = s.device;
    s.device = 0;
    guard.unlock();
    if (device != 0) SDL_CloseAudioDevice(device);
    guard.lock();
    done->store(true);
    s.changed.notify_all();
}

void close() {
    Shared& s = shared();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.watching) return;
    s.liveOpening += 1;  // from now on every callback is silent
    s.loop = WaveLoop{};
    s.playing = false;
    s.watching = false;
    s.clock.anchorNs = HEARD_NO_ANCHOR;
    s.anchorNs.store(HEARD_NO_ANCHOR);
    s.changed.notify_all();
    // No device to close: the watcher ends by itself, or is held up in a
    // server that does not answer, which the system ends at exit.
    if (s.device == 0) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread(closeDevice, done).detach();
    if (!s.changed.wait_for(guard, CLOSE_PATIENCE, [&] { return done->load(); })) return;
    const bool quit = s.audioReady;
    s.audioReady = false;
    guard.unlock();
    if (quit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* lastError() {
    return error;
}

const WaveOutput SDL_WAVE_OUTPUT = {
    open, play, position, reset, close, lastError, playDelayMilliseconds};

}  // namespace

const WaveOutput* sdlWaveOutput() {
    return &SDL_WAVE_OUTPUT;
}

uint64_t sdlWaveFramesHanded() {
    return shared().framesHanded.load(std::memory_order_relaxed);
}
