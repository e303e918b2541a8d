// The replay's song clock and the first tick of every row: tickSong moves
// through ticks, rows and order positions; processRow reads a row's cells and
// turns notes, instruments, the volume column and each effect's first-tick
// action into Channel state, then hands every channel to updateVoice. The
// other ticks of a row are processTickEffects (tick_effects.h).
//
// Positions that name no cells read as an empty row, so nothing outside a
// pattern is ever read: a pattern with no rows (or one the song lacks) plays
// one empty row, a break to a row the next pattern does not have plays that
// row empty and then moves on to the order after it, an order position that
// names no pattern plays empty rows. A restart position outside the song
// restarts at order 0. A cell note of 98..254 has no sample map entry: it
// triggers the empty sample, so the voice falls silent and the channel stays
// usable.
#pragma once

#include <cstdint>

#include "music/cells.h"
#include "music/channel.h"
#include "music/song.h"

// One tick of the song: the row's first tick or the other ticks' effects, then
// the tick counter. A speed of 0 (F00) makes every tick a new row.
void tickSong(Song* song);
// The first-tick work of every channel of the current row, channel by channel.
void processRow(Song* song);
// What a cell's instrument number restores: the sample's volume and panning,
// both envelopes from their start, the fade-out and the modulation positions.
void resetInstrumentState(Channel* channel, const Sample* sample);
// The first-tick action of a volume column byte.
void applyVolumeColumn(Channel* channel, uint8_t volumeColumn);
