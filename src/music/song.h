// The song records: what the XM loader builds and the replay, the voice update
// and the mixer read. A Song owns its patterns, their cells, its instruments,
// their samples and the samples' data; emptySample and emptyInstrument are the
// shared placeholders that are never released.
#pragma once

#include <cstdint>

constexpr int MAX_INSTRUMENT_SAMPLES = 16;
constexpr int MAX_ENVELOPE_POINTS = 12;
constexpr int NOTE_COUNT = 96;
constexpr int ORDER_TABLE_SIZE = 256;
constexpr uint8_t NOTE_KEY_OFF = 255;
// Limits every loaded Song keeps, so the replay may index by them without checks:
// the channel and voice tables hold MAX_CHANNELS tracks, order entries are bytes,
// cells name instruments 1..128, and the format's tracker writes no more rows.
constexpr int MAX_CHANNELS = 32;
constexpr int MAX_PATTERNS = 256;
constexpr int MAX_PATTERN_ROWS = 256;
constexpr int MAX_INSTRUMENTS = 128;
// Rows of a pattern that the order table names but the file lacks.
constexpr int EMPTY_PATTERN_ROWS = 64;
constexpr int MAX_VOLUME = 64;  // sample volumes and envelope values
constexpr int CELL_BYTES = 5;
// Zero values kept after every sample's data, room for the interpolation guard.
constexpr int SAMPLE_GUARD_VALUES = 8;

constexpr uint8_t LOOP_NONE = 1;
constexpr uint8_t LOOP_FORWARD = 2;
constexpr uint8_t LOOP_PINGPONG = 4;

constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_LOOP = 4;

struct EnvelopePoint {
    uint16_t x;  // tick position
    uint16_t y;  // value 0..64 (panning: 32 is the centre)
};

struct Sample {
    int16_t* data;        // length values plus SAMPLE_GUARD_VALUES more; nullptr when length is 0
    uint32_t length;      // in samples
    uint32_t loopStart;   // in samples; for LOOP_NONE the loop covers the whole sample
    uint32_t loopLength;  // in samples; never 0 when length is not 0; loop end <= length
    uint8_t volume;       // default volume 0..64
    int8_t finetune;      // -128..127
    int32_t panning;      // default panning 0..255
    uint8_t bits;         // 8 or 16 in the file; 16 once loaded
    uint8_t loopType;     // LOOP_NONE, LOOP_FORWARD or LOOP_PINGPONG (0 only in emptySample)
    int8_t relativeNote;  // added to the played note
};

struct Instrument {
    int32_t sampleCount;                      // samples the file gives, 0..16
    Sample* samples[MAX_INSTRUMENT_SAMPLES];  // slots past sampleCount point at emptySample
    uint8_t sampleMap[NOTE_COUNT];            // sample number per note; 16 or more: emptySample
    EnvelopePoint volumeEnvelope[MAX_ENVELOPE_POINTS];
    EnvelopePoint panningEnvelope[MAX_ENVELOPE_POINTS];
    uint8_t volumePointCount;   // 0..12
    uint8_t panningPointCount;  // 0..12
    uint8_t volumeSustain;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panningSustain;
    uint8_t panningLoopStart;
    uint8_t panningLoopEnd;
    // ENVELOPE_* bits; 0 when fewer than 2 points. The sustain bit is set only
    // when the sustain index names a point, the loop bit only when both loop
    // indices do.
    uint8_t volumeType;
    uint8_t panningType;
    uint8_t vibratoType;  // auto-vibrato waveform
    uint8_t vibratoSweep;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint16_t fadeout;  // twice the file's value, doubled in 16 bits
};

struct Pattern {
    int32_t rowCount;  // the file's row count, 0..256 (no cells when 0)
    uint8_t* cells;    // rowCount x channelCount cells of CELL_BYTES: note, instrument,
                       // volume column, effect, parameter
};

struct Song;
using TickHandler = void (*)(Song* song);
// Supplies a sample's plain signed PCM instead of the file: (destination, byte
// count, bits 8 or 16, instrument index, sample index within the instrument).
using SampleHook = void (*)(void* destination, int32_t byteCount, int32_t bits,
                            int32_t instrumentIndex, int32_t sampleIndex);

struct Song {
    // Loaded data.
    Pattern* patterns;        // patternCount patterns, by pattern number
    Instrument* instruments;  // instrumentCount instruments, by number minus one
    // Block fill timing.
    int32_t samplesLeftInTick;  // output frames before the next tick
    int32_t samplesPerTick;     // output frames per tick (setTempo)
    // Header.
    int16_t songLength;        // order table entries in use, 0..256
    int16_t restartPosition;   // order position after the last entry, below songLength or 0
    int16_t channelCount;      // tracks in every pattern, 1..32
    int32_t usedPatternCount;  // highest pattern number in the order table plus one
    int32_t patternCount;      // max(file's pattern count, usedPatternCount), 0..256
    int16_t instrumentCount;   // 0..128
    uint16_t flags;            // bit 0: linear frequency table, else Amiga
    int16_t defaultSpeed;      // ticks per row at the start
    int16_t defaultBpm;        // as the file gives it, 1..32767 (0 is read as 125)
    uint8_t orderTable[ORDER_TABLE_SIZE];
    uint8_t initialGlobalVolume;  // 64
    // Replay position and state.
    int32_t globalVolume;       // 0..64
    uint8_t globalVolumeSlide;  // last non-zero global volume slide parameter
    int32_t tick;               // tick within the current row
    int32_t speed;              // ticks per row
    int32_t row;                // row within the current pattern
    int32_t orderPosition;      // index into orderTable
    int32_t nextRow;            // row for the next row tick, -1 for none
    int32_t nextOrder;          // order position for the next row tick, -1 for none
    TickHandler tickHandler;    // the per-tick replay step
    SampleHook sampleHook;      // the hook given to loadSong, or nullptr
};

extern Sample emptySample;
extern Instrument emptyInstrument;
