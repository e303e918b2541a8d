// The composer's XM module records: plain records of a valid module, checked
// against the limits the format and common players rely on, and written
// through the shared XM writer. The composer fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xm {

constexpr int MAX_CHANNELS = 32;
constexpr int MAX_ROWS = 256;
constexpr int MAX_ORDERS = 256;
constexpr int MAX_PATTERNS = 256;
constexpr int MAX_INSTRUMENTS = 128;
constexpr int MAX_SAMPLES = 16;
constexpr int MAX_ENVELOPE_POINTS = 12;
constexpr int NOTE_COUNT = 96;
// Cell note values as the file stores them: 1..96 a note (1 = C-0), 97 key off.
constexpr uint8_t NOTE_NONE = 0;
constexpr uint8_t NOTE_OFF = 97;
constexpr uint16_t FLAG_LINEAR_FREQUENCIES = 1;

struct Cell {
    uint8_t note = NOTE_NONE;  // 0 none, 1..96, NOTE_OFF
    uint8_t instrument = 0;    // 0 none, 1..128
    uint8_t volume = 0;        // volume column byte (0x10..0x50 sets 0..64)
    uint8_t effect = 0;        // effect number (0x10 and up are the letters G..)
    uint8_t parameter = 0;
};

struct Pattern {
    int rows = 64;            // 1..MAX_ROWS
    std::vector<Cell> cells;  // rows x channel count, row by row
};

struct EnvelopePoint {
    uint16_t tick;   // position in ticks, rising from point to point
    uint16_t value;  // 0..64 (panning: 32 is the centre)
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // at most MAX_ENVELOPE_POINTS; fewer than 2 = off
    int sustain = -1;                   // sustain point index, -1 for none
    int loopStart = -1;                 // loop point indices, -1 for no loop
    int loopEnd = -1;
};

enum class Loop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
    std::string name;
    std::vector<int16_t> data;  // signed 16-bit PCM
    Loop loop = Loop::None;
    uint32_t loopStart = 0;   // in samples
    uint32_t loopLength = 0;  // in samples
    uint8_t volume = 64;      // default volume 0..64
    int8_t finetune = 0;      // 1/128 semitone
    uint8_t panning = 128;    // default panning 0..255
    int8_t relativeNote = 0;  // semitones added to the played note
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;         // at most MAX_SAMPLES
    uint8_t sampleMap[NOTE_COUNT] = {};  // sample index for each note, C-0 first
    Envelope volumeEnvelope;
    Envelope panningEnvelope;
    uint8_t vibratoType = 0;  // auto-vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;  // subtracted per tick after key off, from 32768
};

struct Module {
    std::string name;
    int channels = 8;  // 1..MAX_CHANNELS
    uint16_t flags = FLAG_LINEAR_FREQUENCIES;
    uint16_t restartPosition = 0;
    uint16_t speed = 6;  // ticks per row
    uint16_t bpm = 125;
    std::vector<uint8_t> orders;  // pattern numbers in play order
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// Checks the limits the format and common players rely on; returns an empty
// string when the module can be written, otherwise what is wrong.
std::string validate(const Module& module);

// The module as XM file bytes. The module must pass validate().
std::vector<uint8_t> write(const Module& module);

}  // namespace xm
