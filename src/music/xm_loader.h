// The XM loader: reads one module through the FileHooks into a Song, with every
// pattern unpacked into 5-byte cells and every sample converted to decoded
// 16-bit values with the interpolation guard at the loop end. A module is
// untrusted input: whatever the file says, nothing is read or written outside
// the loader's buffers and memory stays proportional to what the file holds.
//
// Files beyond the Song's limits are refused (null, with the reason kept for
// loadFailure): no or more than 32 channels, more than 256 patterns, a pattern
// of more than 256 rows or with a header too short for its fields, more than 16
// samples in an instrument, compressed samples, the older layout of versions
// 1.02 and 1.03, and a file that ends before its patterns. Other out-of-range
// values are clamped: the song length to 256, a restart position outside the
// song to 0, the instrument count to 128 (cells cannot name more), a default
// BPM of 0 to 125, envelope point counts to 12, envelope values and sample
// volumes to 64, envelope sustain and loop flags whose indices name no point
// are cleared, and a loop reaching past its sample is cut at the sample's end
// (or dropped when it starts beyond it).
//
// A file that is merely short still loads, as if the bytes it lacks were not
// there: a pattern it ends in keeps the cells it got, and the patterns after
// it are empty (64 rows); an instrument whose headers it cuts, and every
// instrument after it, has no samples; a sample whose data it cuts keeps the
// values that are there.
#pragma once

#include "music/file_hooks.h"
#include "music/song.h"

// Reads a module through the installed hooks; null when the file cannot be
// opened or is refused. With a sample hook, the hook supplies the sample data.
// loadSong (song_life.h) is this with the song made ready to play.
Song* readSongFile(const char* fileName, SampleHook sampleHook);
// Fills a zeroed song from an open file; false when the file is refused (the
// song may then hold part of the module and must be released).
bool readModule(Song* song, ModuleFile* file);
// Why the last readSongFile (or loadSong) or readModule refused its file, as
// one short phrase ("the file is cut short before the pattern data"); empty
// after a load that succeeded. Valid until the next load.
const char* loadFailure();
// Releases a song that is not playing and everything it owns.
void releaseSong(Song* song);
