// The door into the music for its hosts (the intro, the tools, the fuzz
// target): a song's life from loading to freeing, and what a host reads of
// the playback it drives. The records themselves are song.h; rendering is
// song_render.h, included here so an offline host needs this door alone.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "music/song_render.h"

// Reads a module through the installed file hooks and hands its ticks to the
// replay; null when the file cannot be opened or is refused (loadFailure in
// xm_loader.h says why).
Song* loadSong(const char* fileName, SampleHook sampleHook);
// Stops whatever song is playing (after any block in progress), then releases
// the song and everything it owns; false for null.
bool freeSong(Song* song);

// Bytes of the stream the sound device has consumed since the song started;
// 0 while no device is open.
uint64_t audioBytesConsumed();
// Blocks the audio output has rendered since the song started (the first
// ring's included), counting on through wraps of the ring.
uint64_t audioBlocksFilled();
