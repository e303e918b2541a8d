// The bridge from tracker units to voice units: at the end of every channel's
// tick, updateVoice turns the Channel state named by its update flags into the
// voice's sample, position, step and side volumes. Also the two pitch and time
// conversions the replay needs, amigaPeriod and setTempo.
#pragma once

#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

constexpr int32_t MIN_FREQUENCY = 100;  // Hz; keeps every step above 0
// Periods driven far below the note range would ask for more; this ceiling
// keeps the frequency in 32 bits (the mixer limits the step further).
constexpr int32_t MAX_FREQUENCY = 0x7FFFFFFF;
constexpr int32_t AMIGA_CLOCK = 14317056;        // 0xDA7600, the player's own clock constant
constexpr int32_t LINEAR_BASE_FREQUENCY = 8363;  // Hz at LINEAR_BASE_PERIOD
constexpr int32_t LINEAR_BASE_PERIOD = 4608;

// Recomputes what the channel's updateFlags name, in a fixed order: zero-period
// guard (clears UPDATE_FREQUENCY), trigger, volume, panning, frequency, stop.
// The flags are left for the replay to clear at the next tick.
void updateVoice(Channel* channel, const Sample* sample, const Song* song);

// Frequency in Hz of a channel's period and period offset in the linear or the
// Amiga table, limited to MIN_FREQUENCY..MAX_FREQUENCY. A positive offset
// raises the pitch in the linear table and lowers it in the Amiga one. An Amiga
// period summing to 0 (updateVoice never asks for one) gives MAX_FREQUENCY.
int32_t periodFrequency(int32_t period, int32_t periodOffset, bool linearTable);

// The Amiga period of a 0-based note (48 gives 1712) moved by a finetune of
// 1/128 semitone steps towards the neighbouring note.
int32_t amigaPeriod(int32_t note, int8_t finetune);

// Sets the song's samplesPerTick for a tempo in beats per minute at the output
// rate: rate x 2.5 / bpm, rounded down. Tempos below 1 count as 1; the result
// is at least 1 frame.
void setTempo(Song* song, int32_t bpm);
