// A song's life around the loader: the loader only reads files; here a loaded
// song is wired to the replay, and a song is freed only once nothing plays
// from it.
#include "music/song_life.h"

#include "music/audio_output.h"
#include "music/replay.h"
#include "music/xm_loader.h"

Song* loadSong(const char* fileName, SampleHook sampleHook) {
    Song* song = readSongFile(fileName, sampleHook);
    if (song != nullptr) song->tickHandler = tickSong;
    return song;
}

bool freeSong(Song* song) {
    if (!song) return false;
    // Whatever song is playing stops, so no block is being rendered from
    // this one when it goes.
    waitForRefill();
    stopSong(song);
    releaseSong(song);
    return true;
}

uint64_t audioBytesConsumed() {
    if (audioOutput.device == nullptr || !audioOutput.deviceOpen) return 0;
    return audioOutput.device->position();
}

uint64_t audioBlocksFilled() {
    return audioOutput.blocksFilled;
}
