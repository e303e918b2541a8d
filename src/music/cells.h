// The vocabulary both halves of the replay speak: effect numbers and the
// limits they work within, the saturating and nibble helpers, and the cells of
// the row the song clock names. The row half (replay.cpp) and the tick half
// (tick_effects.cpp) include this and never each other's header.
#pragma once

#include <cstdint>

#include "music/song.h"

// Effect numbers as the cells hold them; XM writes 0x10 and up as letters.
enum EffectNumber : uint8_t {
    EFFECT_ARPEGGIO = 0x00,
    EFFECT_PORTA_UP = 0x01,
    EFFECT_PORTA_DOWN = 0x02,
    EFFECT_TONE_PORTA = 0x03,
    EFFECT_VIBRATO = 0x04,
    EFFECT_TONE_PORTA_VOLUME_SLIDE = 0x05,
    EFFECT_VIBRATO_VOLUME_SLIDE = 0x06,
    EFFECT_TREMOLO = 0x07,
    EFFECT_SET_PANNING = 0x08,
    EFFECT_SAMPLE_OFFSET = 0x09,
    EFFECT_VOLUME_SLIDE = 0x0A,
    EFFECT_POSITION_JUMP = 0x0B,
    EFFECT_SET_VOLUME = 0x0C,
    EFFECT_PATTERN_BREAK = 0x0D,
    EFFECT_EXTENDED = 0x0E,  // does nothing, whatever its sub-command
    EFFECT_SPEED_TEMPO = 0x0F,
    EFFECT_GLOBAL_VOLUME = 0x10,        // G
    EFFECT_GLOBAL_VOLUME_SLIDE = 0x11,  // H
    EFFECT_KEY_OFF = 0x14,              // K
    EFFECT_ENVELOPE_POSITION = 0x15,    // L
    EFFECT_PANNING_SLIDE = 0x19,        // P
    EFFECT_MULTI_RETRIGGER = 0x1B,      // R
    EFFECT_TREMOR = 0x1D,               // T
    EFFECT_EXTRA_FINE_PORTA = 0x21,     // X1y up, X2y down
};

// Fxx below this sets the speed (ticks per row), from it on the tempo in BPM.
constexpr uint8_t FIRST_TEMPO_PARAMETER = 0x20;
constexpr int32_t MAX_GLOBAL_VOLUME = 64;
constexpr int32_t MAX_PANNING = 255;
constexpr int32_t FULL_FADEOUT_VOLUME = 65536;
constexpr uint16_t LINEAR_FREQUENCY_FLAG = 1;  // Song flags bit 0

// Slides move the period 4 units per parameter step.
constexpr int32_t PORTA_UNITS = 4;

inline uint8_t highNibble(uint8_t value) {
    return value >> 4;
}
inline uint8_t lowNibble(uint8_t value) {
    return value & 0x0F;
}

// Periods and the volume column's panning have no limit in the slides that
// move them; saturating keeps a slide that runs for days from wrapping.
inline int32_t addSaturated(int32_t value, int64_t amount) {
    const int64_t sum = int64_t{value} + amount;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

// One 5-byte cell of a pattern, copied out of the song's cells.
struct Cell {
    uint8_t note;        // 0 none, 1..96 a note, NOTE_KEY_OFF; other values pass through
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t parameter;
};

// The cells of the row the song clock names (row at orderPosition), or an
// all-zero row of MAX_CHANNELS cells when that position holds no cells.
const uint8_t* currentRowCells(const Song* song);
Cell cellAt(const uint8_t* rowCells, int32_t channel);
// Rows of the pattern at an order position; 0 when the position names no pattern.
int32_t rowCountAt(const Song* song, int32_t orderPosition);
// Channels the replay runs: the song's count, at most MAX_CHANNELS.
int32_t replayChannelCount(const Song* song);
