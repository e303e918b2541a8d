// WaveOutput over waveOut: the caller's whole loop in headers flagged to loop
// endlessly, which the device re-reads on every pass, so blocks rewritten
// after they were played are heard on the next.
//
// A machine without a sound device (or whose device cannot be had at start)
// still plays the show: the position follows the clock, and a watcher thread
// tries to open a device once a second. One that comes starts the loop where
// the stream is by then, so the music comes back where the picture is. A
// stream's first moments on a new device stall, so the device falls behind
// the clock as it starts: while it settles, the watcher looks more often and,
// once the device runs steadily behind, starts the loop again where the clock
// is.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/win32/win32_wave_output.h"

namespace {

constexpr auto REOPEN_INTERVAL = std::chrono::seconds(1);
constexpr auto SETTLE_LOOK_INTERVAL = std::chrono::milliseconds(250);
constexpr uint32_t SETTLE_MS = 4000;  // how long after its coming a device is watched
// Behind the clock by more than this, a settled device starts again.
constexpr uint32_t BEHIND_TOLERANCE_MS = 30;
// A close waits this long for a watcher inside waveOutOpen, then leaves it to
// the system, which ends it at exit.
constexpr auto CLOSE_PATIENCE = std::chrono::seconds(1);
// Loops a header asks for: without end, in practice (272 years of a 2 s loop).
constexpr DWORD ENDLESS_LOOPS = 0xFFFFFFFF;

// What the caller, the playback thread (position) and the watcher share. Made
// once and never freed: a watcher left in a slow open may still touch it
// until the process ends.
struct Wave {
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    int32_t rate;
    WAVEFORMATEX format;
    HWAVEOUT device;  // null while there is none
    // The loop from where the stream was when the device started on it: one
    // header, or two looped as one.
    WAVEHDR headers[2];
    int headerCount;     // prepared and queued
    uint64_t baseBytes;  // the stream position the device's count starts at
    PlayedBytes played;
    // The loop being played (no buffer when none), and when play came.
    WaveLoop loop;
    bool playing;
    uint32_t playedSinceMs;
    // A device taken up late, while it settles: until when it is watched,
    // and its position and the clock at the last look.
    uint32_t settleUntilMs;
    uint64_t lastLookBytes, lastLookClockBytes;
    bool watching;        // the watcher is to go on
    bool watcherRunning;  // it has not ended yet
    char error[256];
};

Wave& wave() {
    static Wave* const state = new Wave{};
    return *state;
}

WAVEFORMATEX streamFormat(int32_t rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WAVE_FRAME_BYTES;
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * WAVE_FRAME_BYTES;
    format.cbSize = 0;
    return format;
}

void noteOpenFailure(Wave& w, MMRESULT result) {
    char text[MAXERRORLENGTH] = "";
    waveOutGetErrorTextA(result, text, sizeof text);
    std::snprintf(w.error, sizeof w.error, "waveOutOpen failed with %u (%s)",
                  static_cast<unsigned>(result), text);
}

void queueHeader(Wave& w, const int16_t* data, uint32_t bytes, DWORD flags) {
    WAVEHDR& header = w.headers[w.headerCount++];
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(data));
    header.dwBufferLength = bytes;
    header.dwFlags = flags;
    header.dwLoops = ENDLESS_LOOPS;
    waveOutPrepareHeader(w.device, &header, sizeof header);
    waveOutWrite(w.device, &header, sizeof header);
}

// The device plays the loop from stream byte streamBytes on: one looping
// header from the loop's start, or, from inside it, the rest of the loop and
// then its start, the two looped together.
void queueLoopFrom(Wave& w, uint64_t streamBytes) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(w.loop.buffer);
    const LoopStretches stretches = loopFrom(streamBytes, w.loop.byteCount);
    w.baseBytes = streamBytes;
    w.played = PlayedBytes{};
    w.headerCount = 0;
    if (stretches.secondBytes == 0) {
        queueHeader(w, w.loop.buffer, stretches.firstBytes, WHDR_BEGINLOOP | WHDR_ENDLOOP);
        return;
    }
    queueHeader(w, reinterpret_cast<const int16_t*>(bytes + stretches.from), stretches.firstBytes,
                WHDR_BEGINLOOP);
    queueHeader(w, w.loop.buffer, stretches.secondBytes, WHDR_ENDLOOP);
}

uint64_t clockBytes(const Wave& w) {
    return clockPlayedBytes(timeGetTime() - w.playedSinceMs, w.rate);
}

uint64_t deviceBytes(Wave& w) {
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(w.device, &time, sizeof time);
    // A device that cannot count bytes answers in another unit.
    uint32_t bytes = time.u.cb;
    if (time.wType == TIME_SAMPLES) bytes = time.u.sample * WAVE_FRAME_BYTES;
    return w.baseBytes + widenPlayedBytes(w.played, bytes);
}

// Stops the device and takes its headers back; its count starts again at 0.
void emptyDevice(Wave& w) {
    waveOutReset(w.device);
    for (int i = 0; i < w.headerCount; ++i)
        waveOutUnprepareHeader(w.device, &w.headers[i], sizeof w.headers[i]);
    w.headerCount = 0;
    w.baseBytes = 0;
    w.played = PlayedBytes{};
}

// One look at a device while it settles: moving at the clock's pace (so past
// its stalls) but behind the clock, it starts the loop again where the clock is.
void settleDevice(Wave& w) {
    if (static_cast<int32_t>(timeGetTime() - w.settleUntilMs) >= 0) {
        w.watching = false;  // settled: nothing more to watch for
        return;
    }
    if (!w.playing) return;
    const uint64_t clock = clockBytes(w);
    const uint64_t device = deviceBytes(w);
    const uint64_t clockMoved = clock - w.lastLookClockBytes;
    const bool steady = (device - w.lastLookBytes) * 10 >= clockMoved * 9;
    const uint64_t tolerance = clockPlayedBytes(BEHIND_TOLERANCE_MS, w.rate);
    if (steady && device + tolerance < clock) {
        emptyDevice(w);
        queueLoopFrom(w, clock);
    }
    w.lastLookBytes = deviceBytes(w);
    w.lastLookClockBytes = clockBytes(w);
}

// A device the watcher opened becomes the stream's, starting where the stream
// is, unless the stream was closed meanwhile.
void adoptDevice(Wave& w, std::unique_lock<std::mutex>& guard, HWAVEOUT fresh) {
    if (!w.watching) {
        guard.unlock();
        waveOutClose(fresh);
        guard.lock();
        return;
    }
    w.device = fresh;
    w.settleUntilMs = timeGetTime() + SETTLE_MS;
    if (w.playing && w.loop.buffer != nullptr) queueLoopFrom(w, clockBytes(w));
    w.lastLookBytes = w.baseBytes;
    w.lastLookClockBytes = w.baseBytes;
}

void openDevice(Wave& w, std::unique_lock<std::mutex>& guard) {
    const WAVEFORMATEX format = w.format;
    guard.unlock();
    HWAVEOUT fresh = nullptr;
    const MMRESULT result = waveOutOpen(&fresh, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    guard.lock();
    if (result == MMSYSERR_NOERROR) adoptDevice(w, guard, fresh);
}

// Once a second until a device opens, then while it settles, or until the
// stream closes; the open itself without the lock, since a device may take
// its time to answer.
void watchForDevice() {
    Wave& w = wave();
    std::unique_lock<std::mutex> guard(w.lock);
    while (w.watching) {
        const auto interval = w.device != nullptr ? SETTLE_LOOK_INTERVAL : REOPEN_INTERVAL;
        w.changed.wait_for(guard, interval, [&] { return !w.watching; });
        if (!w.watching) break;
        if (w.device == nullptr) {
            openDevice(w, guard);
        } else {
            settleDevice(w);
        }
    }
    w.watcherRunning = false;
    w.changed.notify_all();
}

// A device at once, as start-up has always had it; else the stream keeps
// time without one and the watcher looks for one.
bool open(int32_t rate) {
    Wave& w = wave();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.watcherRunning) {  // a close that timed out: its watcher is still in an open
        std::snprintf(w.error, sizeof w.error, "the sound device is still closing");
        return false;
    }
    w.error[0] = '\0';
    w.rate = rate;
    w.format = streamFormat(rate);
    w.loop = WaveLoop{};
    w.playing = false;
    w.headerCount = 0;
    w.baseBytes = 0;
    w.played = PlayedBytes{};
    const MMRESULT result = waveOutOpen(&w.device, WAVE_MAPPER, &w.format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR) return true;
    w.device = nullptr;
    noteOpenFailure(w, result);
    w.watching = true;
    w.watcherRunning = true;
    std::thread(watchForDevice).detach();
    return true;
}

// The published end is not consulted: the device reads the buffer as it
// stands, and the ring is whole before it starts.
void play(const WaveLoop& loop) {
    Wave& w = wave();
    std::lock_guard<std::mutex> guard(w.lock);
    if (loop.buffer == nullptr) return;
    w.loop = loop;
    w.playing = true;
    w.playedSinceMs = timeGetTime();
    if (w.device != nullptr) queueLoopFrom(w, 0);
}

uint64_t position() {
    Wave& w = wave();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.playing) return 0;
    return w.device != nullptr ? deviceBytes(w) : clockBytes(w);
}

void resetLocked(Wave& w) {
    w.playing = false;
    w.loop = WaveLoop{};
    if (w.device != nullptr) emptyDevice(w);
}

void reset() {
    Wave& w = wave();
    std::lock_guard<std::mutex> guard(w.lock);
    resetLocked(w);
}

void close() {
    Wave& w = wave();
    std::unique_lock<std::mutex> guard(w.lock);
    resetLocked(w);
    w.watching = false;
    w.changed.notify_all();
    w.changed.wait_for(guard, CLOSE_PATIENCE, [&] { return !w.watcherRunning; });
    if (w.device == nullptr) return;
    waveOutClose(w.device);
    w.device = nullptr;
}

const char* lastError() {
    return wave().error;
}

const WaveOutput WIN32_WAVE_OUTPUT = {open, play, position, reset, close, lastError, nullptr};

}  // namespace

const WaveOutput* win32WaveOutput() {
    return &WIN32_WAVE_OUTPUT;
}
