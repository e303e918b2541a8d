// Where one pass of a song ends: at the first row start on an order and row
// that has already played. Nothing but the position steers the replay's path
// (jumps and breaks come from the row's cells alone, and the E sub-commands,
// the pattern loop among them, do nothing), so from a repeated order and row
// the song plays on exactly as it did before: it has come round. A song that
// runs off its last order comes round at its restart position; one that
// breaks or jumps back comes round at the row it lands on.
#pragma once

#include <cstdint>

#include "music/song.h"

// One bit per order position and row, so a pass never needs more memory
// however long it plays.
struct PlayedRows {
    uint64_t bits[ORDER_TABLE_SIZE * MAX_PATTERN_ROWS / 64];
    int32_t ordersReached;  // distinct order positions of which a row has played
};

// Forgets every row, for a new pass.
void clearPlayedRows(PlayedRows* played);
// Marks the song's current order and row as played, to be called at the first
// tick of every row; true when that row had already played (the pass is over).
// A position past the bitmap (none that the replay names) is never marked.
bool markRowPlayed(PlayedRows* played, const Song* song);
