// Rendering the next frames of a song: the one routine that turns the replay
// and the mixer into sound. The audio output's block fill and the offline
// tools call the very same code, so what the device plays equals, sample for
// sample, what a tool writes for the same frames. This file alone owns the
// song's tick timing (samplesLeftInTick).
#pragma once

#include <cstdint>

#include "music/song.h"

// Length of one output block: BLOCK_MS of frames, rounded up to a multiple of
// 4 frames (884 at 44100 Hz). Volume ramps that a call boundary cuts resume
// exactly where they stopped, so renders of a song agree sample for sample
// however they split the frames into calls.
constexpr int32_t BLOCK_MS = 20;
int32_t blockFramesForRate(int32_t rate);

// Told about every tick a render runs, right after the song's tick handler.
struct TickObserver {
    // frame: the output frame, counted from the start of the render call, at
    // which the tick's first frame lies. tickInRow: the song's tick counter as
    // it was when the tick began (0 on the first tick of a row). song: the
    // song after the tick, so its orderPosition and row name the row playing.
    void (*tickStarted)(void* context, int32_t frame, int32_t tickInRow, const Song* song);
    void* context;
};

// Puts the song at its start for a new playback: speed, global volume and
// position as the header gives them, no pending jump, the first tick due at
// once, samplesPerTick for the default tempo at the current output rate, and
// the song's channels cleared and bound to their voices.
void resetSongPlayback(Song* song);

// Everything before a song's first render at rate: the mixer's ramps sized for
// the rate, every voice silent, and the song at its start (resetSongPlayback).
void prepareSongRender(Song* song, int32_t rate);

// Renders the next frameCount frames of the song into mix (2 x frameCount
// floats, left then right): clears it, then, whenever the current tick's frames
// are used up, runs the song's tick handler and takes the new tick's length
// from samplesPerTick read after it (a tempo change acts on its own tick), and
// mixes the voices up to the next tick or the end. The tick in progress at the
// end carries over to the next call. A song without a tick handler keeps its
// tick timing and mixes the voices as they stand (silence until something
// triggers one); a null song gives silence. A tick is never shorter than one
// frame, so a song that was never reset cannot stall the render. The observer
// may be null. Allocates nothing.
void mixSongFrames(Song* song, float* mix, int32_t frameCount, const TickObserver* observer);

// mixSongFrames, then the conversion of the mixed frames into output
// (2 x frameCount clipped 16-bit values).
void renderSongFrames(Song* song, float* mix, int16_t* output, int32_t frameCount,
                      const TickObserver* observer);
