// The intro's music, "floop": composed in code, played by the intro from the
// floop.xm file the build writes.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/xm_writer.h"

namespace floop {

constexpr int CHANNELS = 15;  // the tracks the score writes
// The module plays every track twice, in unison on a twin channel: the player
// takes one voice at full volume to only half of full scale (its volume scale
// keeps headroom for tremolo), and the master level needs more than that.
// Twins play identical cells, so they double the level exactly and change no
// balance; the level itself is set by synth::PEAK_LEVEL.
constexpr int MODULE_CHANNELS = 2 * CHANNELS;
constexpr int SPEED = 6;  // ticks per row
constexpr int BPM = 125;  // 50 ticks per second: one row lasts 0.12 s
constexpr int ROWS_PER_BEAT = 4;
constexpr int ROWS_PER_BAR = 16;
constexpr int PATTERN_ROWS = 64;

// Where the sections begin, in rows from the start of the song. They follow
// the intro's timeline: the title phase ends at 33.3 s, the invitation phase
// at 133.3 s, and a pass lasts 166.7 s, about 1389 rows.
constexpr int TITLE_ROW = 0;
constexpr int BUILD_ROW = 4 * PATTERN_ROWS;                      // 30.72 s
constexpr int INVITATION_ROW = BUILD_ROW + 24;                   // 33.60 s
constexpr int CLOSING_ROW = INVITATION_ROW + 13 * PATTERN_ROWS;  // 133.44 s
constexpr int TAIL_ROW = CLOSING_ROW + 4 * PATTERN_ROWS;         // 164.16 s
constexpr int SONG_ROWS = TAIL_ROW + 21;                         // 1389 rows, 166.68 s

// The whole module: instruments, patterns and the order list, restarting at
// the first order so the song loops with the timeline.
XmModule composeFloop();

// composeFloop() as XM file bytes.
std::vector<uint8_t> floopFile();

}  // namespace floop
