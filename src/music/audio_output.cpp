// The audio output: the ring of blocks, the block fill, the playback thread
// and its stop handshake. It alone opens, plays, resets and closes the wave
// output; a driven run moves the virtual device's position itself.
#include "music/audio_output.h"

#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <malloc.h>
#endif

#include "music/file_hooks.h"
#include "music/mixer.h"
#include "platform/clock.h"
#include "platform/thread_priority.h"

AudioOutput audioOutput;

namespace {

constexpr uint32_t PASS_INTERVAL_MS = 5;  // the playback thread's sleep between passes
constexpr uint32_t STOP_POLL_MS = 50;     // the stopping side's sleep while it waits
constexpr size_t MIX_ALIGNMENT = 16;
constexpr int32_t STEREO = 2;

// The Windows C runtime has no aligned_alloc; its aligned blocks have a free
// of their own.
float* allocateMixBuffer(size_t bytes) {
#if defined(_WIN32)
    return static_cast<float*>(_aligned_malloc(bytes, MIX_ALIGNMENT));
#else
    return static_cast<float*>(std::aligned_alloc(MIX_ALIGNMENT, bytes));
#endif
}

void releaseMixBuffer(float* buffer) {
#if defined(_WIN32)
    _aligned_free(buffer);
#else
    std::free(buffer);
#endif
}

bool failAudio(const char* why) {
    audioOutput.failure = why;
    return false;
}

void releaseSongBuffers() {
    releaseMixBuffer(audioOutput.mixBuffer);
    audioOutput.mixBuffer = nullptr;
    std::free(audioOutput.positionRing);
    audioOutput.positionRing = nullptr;
    audioOutput.currentSong = nullptr;
}

size_t ringValues() {
    return static_cast<size_t>(audioOutput.ringFrames) * STEREO;
}

// The ring outlives every song until closeAudio. A device still looping it
// from an earlier song is stopped first, so a new start begins at frame 0 of
// a freshly rendered ring, with playIndex and the position in step.
bool prepareOutputRing() {
    if (audioOutput.ringQueued) {
        audioOutput.device->reset();
        audioOutput.ringQueued = false;
    }
    audioOutput.playIndex.store(0);
    audioOutput.publishedEnd.store(0, std::memory_order_release);
    if (audioOutput.outputRing == nullptr) {
        audioOutput.outputRing = static_cast<int16_t*>(std::calloc(ringValues(), sizeof(int16_t)));
    }
    return audioOutput.outputRing != nullptr;
}

bool makeSongBuffers() {
    audioOutput.positionRing = static_cast<PositionRecord*>(
        std::calloc(static_cast<size_t>(audioOutput.blockCount), sizeof(PositionRecord)));
    // ringFrames is a multiple of 4, so the size is a multiple of the alignment.
    const size_t mixBytes = ringValues() * sizeof(float);
    audioOutput.mixBuffer = allocateMixBuffer(mixBytes);
    if (audioOutput.mixBuffer != nullptr) std::memset(audioOutput.mixBuffer, 0, mixBytes);
    return audioOutput.positionRing != nullptr && audioOutput.mixBuffer != nullptr;
}

// Everything startSong does before the playback thread: the whole ring is
// rendered on the calling thread, then the device starts on it.
bool prepareSong(Song* song) {
    if (song == nullptr) return false;
    stopSong(song);
    if (!audioOutput.deviceOpen) return false;
    // No note of an earlier song may sound on into this one, so every start
    // begins with every voice silent.
    prepareSongRender(song, audioOutput.rate);
    if (!prepareOutputRing() || !makeSongBuffers()) {
        releaseSongBuffers();
        return false;
    }
    audioOutput.currentSong = song;
    audioOutput.writeBlock = 0;
    audioOutput.writeStreamBlock = 0;
    audioOutput.blocksFilled = 0;
    do {
        fillBlock();
    } while (audioOutput.writeBlock != 0);
    const WaveLoop loop = {audioOutput.outputRing,
                           static_cast<uint32_t>(audioOutput.ringFrames) * WAVE_FRAME_BYTES,
                           &audioOutput.publishedEnd};
    audioOutput.device->play(loop);
    audioOutput.ringQueued = true;
    return true;
}

// The stream block the device will play block (of the ring) as next, seen from
// the device's stream block now playing, which is never block itself.
uint64_t nextStreamBlockOf(int32_t block, uint64_t playStreamBlock, int32_t playBlock) {
    const int32_t count = audioOutput.blockCount;
    return playStreamBlock + static_cast<uint64_t>((block - playBlock + count) % count);
}

void endPlaybackAtExit() {
    endPlaybackThread();
}

}  // namespace

void useWaveOutput(const WaveOutput* device) {
    audioOutput.device = device;
}

bool openAudio(int32_t rate) {
    audioOutput.failure = nullptr;
    if (!fileHooksInstalled()) return failAudio("the module file hooks are not installed");
    closeAudio();
    if (audioOutput.device == nullptr) return failAudio("no wave output chosen");
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) return failAudio("unsupported rate");
    audioOutput.rate = rate;
    if (!audioOutput.device->open(rate)) return failAudio(audioOutput.device->lastError());
    audioOutput.deviceOpen = true;
    audioOutput.blockFrames = blockFramesForRate(rate);
    audioOutput.ringFrames = RING_BLOCKS * audioOutput.blockFrames;
    audioOutput.blockCount = audioOutput.ringFrames / audioOutput.blockFrames;
    audioOutput.playIndex.store(0);
    setOutputRate(rate);
    clearVoices();
    return true;
}

const char* audioFailure() {
    return audioOutput.failure != nullptr ? audioOutput.failure : "";
}

const char* audioDeviceMissing() {
    if (!audioOutput.deviceOpen) return nullptr;
    const char* why = audioOutput.device->lastError();
    return why != nullptr && why[0] != '\0' ? why : nullptr;
}

uint32_t audioStartDelayMilliseconds() {
    const WaveOutput* device = audioOutput.device;
    if (!audioOutput.ringQueued || device->playDelayMilliseconds == nullptr) return 0;
    return device->playDelayMilliseconds();
}

void closeAudio() {
    // The playback thread must not poll a closed device or fill a freed ring.
    if (audioOutput.currentSong != nullptr) stopSong(audioOutput.currentSong);
    if (audioOutput.deviceOpen) {
        audioOutput.device->reset();
        audioOutput.device->close();
    }
    audioOutput.deviceOpen = false;
    audioOutput.ringQueued = false;
    std::free(audioOutput.outputRing);
    audioOutput.outputRing = nullptr;
}

bool startSong(Song* song) {
    if (!prepareSong(song)) return false;
    static const bool exitHookRegistered = std::atexit(endPlaybackAtExit) == 0;
    (void)exitHookRegistered;
    audioOutput.stopRequested.store(0);
    // Cleared here rather than only by the thread itself, so that a stopSong
    // right after this cannot mistake the not yet running thread for an ended one.
    audioOutput.threadFinished.store(0);
    audioOutput.thread = std::thread(playbackThread);
    requestTimeCriticalPriority(audioOutput.thread);
    return true;
}

bool startSongDriven(Song* song) {
    return prepareSong(song);
}

bool stopSong(Song* song) {
    if (song == nullptr) return false;
    endPlaybackThread();
    // Nothing renders into the ring any more: the device may loop all of it.
    audioOutput.publishedEnd.store(WAVE_LOOP_ALL_PUBLISHED, std::memory_order_release);
    releaseSongBuffers();
    return true;
}

void endPlaybackThread() {
    if (audioOutput.thread.joinable() &&
        audioOutput.thread.get_id() == std::this_thread::get_id()) {
        audioOutput.thread.detach();  // an exit from the thread itself cannot wait for it
        return;
    }
    audioOutput.stopRequested.store(1);
    waitForRefill();
    if (audioOutput.thread.joinable()) {
        while (audioOutput.threadFinished.load() == 0)
            sleepMilliseconds(STOP_POLL_MS);
        audioOutput.thread.join();
    }
}

void waitForRefill() {
    while (audioOutput.refillBusy.load() != 0)
        std::this_thread::yield();
}

int32_t currentRow(const Song* song) {
    if (song == nullptr || audioOutput.currentSong == nullptr) return 0;
    const int32_t index = audioOutput.playIndex.load();
    return __atomic_load_n(&audioOutput.positionRing[index].row, __ATOMIC_RELAXED);
}

void fillBlock() {
    Song* song = audioOutput.currentSong;
    const int32_t block = audioOutput.writeBlock;
    const ptrdiff_t base = static_cast<ptrdiff_t>(block) * audioOutput.blockFrames * STEREO;
    renderSongFrames(song, audioOutput.mixBuffer + base, audioOutput.outputRing + base,
                     audioOutput.blockFrames, nullptr);
    __atomic_store_n(&audioOutput.positionRing[block].row, static_cast<uint8_t>(song->row),
                     __ATOMIC_RELAXED);
    ++audioOutput.writeStreamBlock;
    ++audioOutput.blocksFilled;
    const uint64_t blockBytes = static_cast<uint64_t>(audioOutput.blockFrames) * WAVE_FRAME_BYTES;
    audioOutput.publishedEnd.store(audioOutput.writeStreamBlock * blockBytes,
                                   std::memory_order_release);
    audioOutput.writeBlock = block + 1 == audioOutput.blockCount ? 0 : block + 1;
}

void refillPass() {
    if (audioOutput.currentSong == nullptr) return;
    const int32_t blockCount = audioOutput.blockCount;
    const uint64_t frames = audioOutput.device->position() / WAVE_FRAME_BYTES;
    const uint64_t playStreamBlock = frames / static_cast<uint64_t>(audioOutput.blockFrames);
    const int32_t playBlock =
        static_cast<int32_t>(playStreamBlock % static_cast<uint64_t>(blockCount));
    const int32_t prevBlock = playBlock == 0 ? blockCount - 1 : playBlock - 1;
    // Blocks from writeBlock up to the one before playBlock have been played.
    // Found ahead of playBlock, writeBlock waits for the device to come round,
    // except that from block 1 on the rest of the ring and block 0 are due.
    while (audioOutput.writeBlock != playBlock &&
           (audioOutput.writeBlock <= prevBlock || playBlock == 1)) {
        audioOutput.refillBusy.store(1);
        const int32_t next = audioOutput.playIndex.load() + 1;
        audioOutput.playIndex.store(next == blockCount ? 0 : next);
        // Normally the block after the last one published; after an underrun,
        // the device has gone on through silence, and the block is heard a
        // whole ring later.
        audioOutput.writeStreamBlock =
            nextStreamBlockOf(audioOutput.writeBlock, playStreamBlock, playBlock);
        fillBlock();
        audioOutput.refillBusy.store(0);
    }
}

void playbackThread() {
    audioOutput.threadFinished.store(0);
    while (audioOutput.stopRequested.load() == 0) {
        refillPass();
        sleepMilliseconds(PASS_INTERVAL_MS);
    }
    audioOutput.threadFinished.store(1);
}
