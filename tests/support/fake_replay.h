// A stand-in for the replay, for tests of what drives it: keeps the song clock
// as the replay does (ticks wrapping at speed, a new row on each tick 0, rows
// counting up past 255), starts voice 0 on a looped sample at the first tick
// and gives it a new pitch on every row, so the sound shows where rows began.
#pragma once

#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"
#include "support/sample_builder.h"

inline SampleBuilder& fakeReplaySample() {
    static SampleBuilder sample(rampValues(64, -3200, 100), LOOP_FORWARD, 0, 64);
    return sample;
}

inline void fakeReplayTick(Song* song) {
    if (song->tick == 0) {
        Voice& voice = voices[0];
        if (voice.sample == nullptr) {
            voice.sample = &fakeReplaySample().sample;
            voice.positionWhole = voice.positionFraction = 0;
            voice.direction = DIRECTION_FORWARD;
            voice.leftVolume = voice.rightVolume = 200;
        }
        voice.stepWhole = 0;
        // As the replay does: the next row is taken at its tick 0.
        if (song->nextRow >= 0) song->row = song->nextRow;
        song->nextRow = song->row + 1;
        voice.stepFraction = 0x08000000u * static_cast<uint32_t>(1 + song->row % 29);
    }
    song->tick = song->tick + 1 >= song->speed ? 0 : song->tick + 1;
}

// A song with the fake replay and nothing loaded: one channel, speed 6, 125 BPM.
inline Song fakeReplaySong() {
    Song song{};
    song.channelCount = 1;
    song.defaultSpeed = 6;
    song.defaultBpm = 125;
    song.initialGlobalVolume = 64;
    song.tickHandler = fakeReplayTick;
    return song;
}
