// The XM loader: reads one module through the FileHooks into a Song, with every
// pattern unpacked into 5-byte cells and every sample converted to decoded
// 16-bit values with the interpolation guard at the loop end. A module is
// untrusted input: whatever the file says, nothing is read or written outside
// the loader's buffers and memory stays proportional to what the file holds.
//
// Files beyond the Song's limits are refused (null): no or more than 32
// channels, more than 256 patterns, a pattern of more than 256 rows, more than 16
// samples in an instrument, and any header (module, pattern, cells, instrument,
// sample) that the file cuts short. Other out-of-range values are clamped: the
// song length to 256, a restart position outside the song to 0, the instrument
// count to 128 (cells cannot name more), the default BPM to 32..255, envelope
// point counts to 12, envelope values and sample volumes to 64, envelope sustain
// and loop flags whose indices name no point are cleared, and a loop reaching
// past its sample is cut at the sample's end (or dropped when it starts beyond
// it). Sample data the file does not hold shortens the sample to the values
// that are there, so a cut last sample still loads.
#pragma once

#include "music/file_hooks.h"
#include "music/song.h"

// Loads a module through the installed hooks; null when the file cannot be
// opened or is refused. With a sample hook, the hook supplies the sample data.
Song* loadSong(const char* fileName, SampleHook sampleHook);
// Fills a zeroed song from an open file; false when the file is refused (the
// song may then hold part of the module and must be released).
bool readModule(Song* song, ModuleFile* file);
// Stops whatever song is playing (after any block in progress), then releases
// the song and everything it owns; false for a null song.
bool freeSong(Song* song);
