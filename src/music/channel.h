// The replay's per-track state: one Channel record per song channel, bound to
// the voice of the same index, and the lookup of a channel's instrument and
// sample that every tick starts with.
#pragma once

#include <cstdint>

#include "music/mixer.h"
#include "music/song.h"

// What a tick asks updateVoice to recompute (Channel updateFlags).
constexpr uint8_t UPDATE_FREQUENCY = 0x01;  // the step, from period + periodOffset
constexpr uint8_t UPDATE_VOLUME = 0x02;     // the final volume
constexpr uint8_t UPDATE_PANNING = 0x04;    // the final panning
constexpr uint8_t UPDATE_TRIGGER = 0x08;    // restart the sample (at the voice's startOffset)
constexpr uint8_t UPDATE_STOP = 0x20;       // silence the voice

struct Channel {
    uint8_t noteIndex;    // 0-based note (cell note - 1) that chose the sample; sampleMap index
    uint8_t updateFlags;  // UPDATE_* bits of the current tick
    Voice* voice;         // the channel's voice
    int32_t voiceIndex;   // index of that voice, equal to the channel's index
    // Pitch and level.
    int32_t period;        // linear or Amiga units, by the Song's flags bit 0
    int32_t volume;        // 0..64
    int32_t panning;       // nominally 0..255 (128 = centre); panning slides may leave it
    int32_t volumeOffset;  // tremolo or tremor offset, this tick only
    int32_t periodOffset;  // vibrato, arpeggio and auto-vibrato offset, this tick only
    // Volume envelope.
    int32_t volEnvTick;   // tick counter
    int32_t volEnvIndex;  // index of the next point
    int32_t volEnvFixed;  // value, 16.16
    int32_t volEnvValue;  // value, integer part 0..64
    int32_t volEnvStep;   // 16.16 increment per tick of the current segment
    uint8_t volEnvDone;   // 1 once the last point is reached
    // Panning envelope.
    int32_t panEnvTick;   // tick counter
    int32_t panEnvIndex;  // index of the next point
    int32_t panEnvFixed;  // value, 16.16
    int32_t panEnvValue;  // value, integer part 0..64, 32 = no shift
    int32_t panEnvStep;   // 16.16 increment per tick of the current segment
    uint8_t panEnvDone;   // 1 once the last point is reached
    // Instrument state.
    int32_t fadeoutVolume;     // fade-out multiplier, 65536 = full, falls after a key off
    int32_t autoVibratoPos;    // 0..255
    int32_t autoVibratoSweep;  // 0 up to the instrument's vibratoSweep
    uint8_t keyOff;            // 1 after a key off
    uint8_t instrumentIndex;   // 0-based (cell instrument - 1)
    uint8_t realNote;          // note - 1 + sample relativeNote, in 8 bits
    int32_t notePeriod;        // period of the last note given; tone portamento target source
    // Effect memory.
    uint8_t previousEffect;      // effect number of the previous row
    int32_t offsetParam;         // 9xx
    uint8_t portaDownParam;      // 2xx
    uint8_t portaUpParam;        // 1xx
    uint8_t extraFineDownParam;  // X2y
    uint8_t extraFineUpParam;    // X1y
    uint8_t volumeSlideParam;    // shared by A, 5 and 6
    uint8_t panningSlideParam;   // Pxy
    uint8_t retrigVolumeOp;      // Rxy: x, the volume change code
    uint8_t retrigInterval;      // Rxy: y, the interval in ticks
    int32_t portaTarget;         // tone portamento target period
    uint8_t portaSpeed;          // shared by effect 3 and volume column F
    int8_t vibPos;               // -32..31
    uint8_t vibSpeed;            // shared by effect 4 and volume column A
    uint8_t vibDepth;            // shared by effect 4 and volume column B
    int8_t tremPos;              // -32..31
    uint8_t tremSpeed;
    uint8_t tremDepth;
    uint8_t tremorCount;  // tick counter
    uint8_t tremorOn;     // on-time in ticks (x + 1)
    uint8_t tremorOff;    // off-time in ticks (y + 1)
};

// A channel's instrument and sample for the current tick; never null.
struct SampleSelection {
    Instrument* instrument;
    Sample* sample;
};

extern Channel channels[MAX_CHANNELS];

// Zero-fills the first channelCount records (at most MAX_CHANNELS) and binds
// channel i to voice i. Called when a song starts; the other records are left
// alone.
void resetChannels(int32_t channelCount);

// Looked up afresh on every tick, so a new instrument number or note acts at
// once. Anything out of range gives emptyInstrument and emptySample.
SampleSelection selectSample(const Song* song, const Channel* channel);
