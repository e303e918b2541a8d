// The render loop: tick, mix up to the next tick or the end, repeat.
#include "music/song_render.h"

#include <algorithm>
#include <cstddef>

#include "music/channel.h"
#include "music/mixer.h"
#include "music/voice_update.h"

namespace {

// Runs the song's next tick and gives its length in frames.
int32_t runTick(Song* song, int32_t frame, const TickObserver* observer) {
    const int32_t tickInRow = song->tick;
    if (song->tickHandler != nullptr) song->tickHandler(song);
    if (observer != nullptr && observer->tickStarted != nullptr) {
        observer->tickStarted(observer->context, frame, tickInRow, song);
    }
    // Read after the tick: a tempo change applies from the tick that made it.
    return std::max(song->samplesPerTick, 1);
}

}  // namespace

int32_t blockFramesForRate(int32_t rate) {
    constexpr int32_t MILLISECONDS_PER_SECOND = 1000;
    return (rate * BLOCK_MS / MILLISECONDS_PER_SECOND + 3) & ~3;
}

void resetSongPlayback(Song* song) {
    if (song == nullptr) return;
    song->speed = song->defaultSpeed;
    song->globalVolume = song->initialGlobalVolume;
    song->nextRow = -1;
    song->nextOrder = -1;
    song->row = 0;
    song->orderPosition = 0;
    song->samplesLeftInTick = 0;  // so the first frame starts with a tick
    song->tick = 0;
    setTempo(song, song->defaultBpm);
    resetChannels(song->channelCount);
}

void prepareSongRender(Song* song, int32_t rate) {
    setOutputRate(rate);
    clearVoices();
    resetSongPlayback(song);
}

void mixSongFrames(Song* song, float* mix, int32_t frameCount, const TickObserver* observer) {
    if (mix == nullptr || frameCount < 1) return;
    if (song == nullptr) {
        std::fill(mix, mix + 2 * static_cast<ptrdiff_t>(frameCount), 0.0f);
        return;
    }
    int32_t done = 0;
    int32_t left = song->samplesLeftInTick;
    while (done < frameCount) {
        if (left <= 0) left = runTick(song, done, observer);
        const int32_t n = std::min(left, frameCount - done);
        mixVoicesIntoSilence(mix + 2 * static_cast<ptrdiff_t>(done), n);
        done += n;
        left -= n;
    }
    song->samplesLeftInTick = left;
}

void renderSongFrames(Song* song, float* mix, int16_t* output, int32_t frameCount,
                      const TickObserver* observer) {
    mixSongFrames(song, mix, frameCount, observer);
    convertBlock(output, mix, frameCount);
}
