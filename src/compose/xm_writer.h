// The XM records and the one XM writer: plain records of a module (header,
// order table, patterns packed or unpacked, instruments with envelopes,
// auto-vibrato and fadeout, samples of 8 or 16 bits written delta-encoded with
// any loop type), the check that a module is one the format and common players
// accept, and the file bytes. Every header field can be overridden so that
// tests can describe broken files as easily as good ones. The composer fills
// these records for the intro's music; the tests, the fuzz seed corpus and the
// example modules use them too. It depends on nothing but the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Limits of the format and of the players that read it.
constexpr int XM_MAX_CHANNELS = 32;
constexpr int XM_MAX_ROWS = 256;
constexpr int XM_MAX_ORDERS = 256;
constexpr int XM_MAX_PATTERNS = 256;
constexpr int XM_MAX_INSTRUMENTS = 128;
constexpr int XM_MAX_SAMPLES = 16;
constexpr size_t XM_MAX_ENVELOPE_POINTS = 12;
constexpr int XM_NOTE_COUNT = 96;  // cell notes 1..96, C-0 first
constexpr uint8_t XM_MAX_VOLUME = 64;

// Cell note values as the file stores them.
constexpr uint8_t XM_NOTE_NONE = 0;
constexpr uint8_t XM_NOTE_KEY_OFF = 97;
// Module flags.
constexpr uint16_t XM_FLAG_LINEAR_FREQUENCIES = 1;
// Sample loop types.
constexpr uint8_t XM_LOOP_NONE = 0;
constexpr uint8_t XM_LOOP_FORWARD = 1;
constexpr uint8_t XM_LOOP_PING_PONG = 2;
// Envelope type bits.
constexpr uint8_t XM_ENVELOPE_ON = 1;
constexpr uint8_t XM_ENVELOPE_SUSTAIN = 2;
constexpr uint8_t XM_ENVELOPE_LOOP = 4;

constexpr uint32_t XM_INSTRUMENT_HEADER_BYTES = 263;
constexpr uint32_t XM_EMPTY_INSTRUMENT_HEADER_BYTES = 29;
constexpr uint32_t XM_SAMPLE_HEADER_BYTES = 40;
constexpr uint32_t XM_MODULE_HEADER_SIZE = 276;  // the header size field: 20 + 256 orders

struct XmCell {
    uint8_t note = XM_NOTE_NONE;  // 1..96 (1 = C-0), XM_NOTE_KEY_OFF, XM_NOTE_NONE
    uint8_t instrument = 0;       // 1..128, 0 for none
    uint8_t volume = 0;           // volume column byte (0x10..0x50 sets 0..64)
    uint8_t effect = 0;           // effect number (0x10 and up are the letters G..)
    uint8_t parameter = 0;
};

enum class XmPacking {
    Compressed,  // a flag byte per cell, or the five bytes when all are present (the tracker's way)
    Flagged,     // a flag byte per cell, always (0x80 alone for an empty cell)
    Unpacked,    // five bytes per cell; notes must stay below 0x80
};

struct XmPattern {
    uint16_t rowCount = 64;  // 1..XM_MAX_ROWS
    // rowCount x channelCount cells, row by row. Empty: the pattern is written
    // without cell data (packed size 0).
    std::vector<XmCell> cells;
    int channelCount = 0;  // set by filled(); only cell() uses it
    XmPacking packing = XmPacking::Compressed;
    // Written verbatim in place of the packed cells when set.
    std::optional<std::vector<uint8_t>> rawData;
    std::optional<uint16_t> packedSize;    // default: the bytes written
    std::optional<uint32_t> headerLength;  // default: 9 + headerExtra's size
    // Bytes written after the 9 bytes of header fields, before the cells.
    std::vector<uint8_t> headerExtra;

    // A pattern of empty cells that cell() can address.
    static XmPattern filled(uint16_t rowCount, int channelCount);
    XmCell& cell(int row, int channel) { return cells[size_t(row) * channelCount + channel]; }
};

struct XmEnvelope {
    // (tick, value): ticks rising from point to point, values 0..64 (panning:
    // 32 is the centre); at most XM_MAX_ENVELOPE_POINTS are written.
    std::vector<std::pair<uint16_t, uint16_t>> points;
    uint8_t sustain = 0;  // point indices, used when type says so
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;                   // XM_ENVELOPE_ON, _SUSTAIN and _LOOP bits
    std::optional<uint8_t> pointCount;  // default: points.size()
};

struct XmSample {
    // Plain PCM values: -128..127 for 8 bits, -32768..32767 for 16 bits.
    std::vector<int16_t> values;
    bool sixteenBit = false;
    uint8_t loop = XM_LOOP_NONE;  // XM_LOOP_NONE, _FORWARD or _PING_PONG
    uint32_t loopStart = 0;       // in values
    uint32_t loopLength = 0;      // in values
    uint8_t volume = 64;          // default volume 0..64
    int8_t finetune = 0;          // 1/128 semitone
    uint8_t panning = 128;        // default panning 0..255
    int8_t relativeNote = 0;      // semitones added to the played note
    std::string name;
    // Header fields in bytes, for headers that disagree with the data.
    std::optional<uint32_t> lengthBytes;
    std::optional<uint32_t> loopStartBytes;
    std::optional<uint32_t> loopLengthBytes;
    std::optional<uint8_t> typeByte;
    // Written in place of the delta-encoded values when set.
    std::optional<std::vector<uint8_t>> rawData;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::array<uint8_t, XM_NOTE_COUNT> sampleMap{};  // sample index per note, C-0 first
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;  // auto-vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;  // subtracted per tick after key off, from 32768
    // The header size field; the header is padded with zeros up to it. Default:
    // 263 with samples, 29 without. The details after the first 29 bytes are
    // written whenever the sample count is not 0.
    std::optional<uint32_t> headerSize;
    std::optional<uint16_t> sampleCount;  // default: samples.size()
};

struct XmModule {
    std::string name;
    std::string trackerName = "intro xm writer";
    uint16_t version = 0x0104;
    // More than 276 pads with zeros, fewer cuts the order table.
    uint32_t headerSize = XM_MODULE_HEADER_SIZE;
    uint16_t restartPosition = 0;  // order the song loops to
    uint16_t channelCount = 4;     // 1..XM_MAX_CHANNELS
    uint16_t flags = XM_FLAG_LINEAR_FREQUENCIES;
    uint16_t defaultSpeed = 6;       // ticks per row, 1..31
    uint16_t defaultBpm = 125;       // 32..255
    std::vector<uint8_t> orders{0};  // the song: order table entries in use
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    // Header counts that disagree with what is written.
    std::optional<uint16_t> songLength;
    std::optional<uint16_t> patternCount;
    std::optional<uint16_t> instrumentCount;
    std::optional<std::string> signature;  // default "Extended Module: "
};

// Checks what the records describe against the limits the format and common
// players rely on (counts, ranges, indices that name something); returns an
// empty string when the module makes a valid file, otherwise what is wrong.
// The header overrides are not checked: they describe broken files on purpose.
std::string validateXm(const XmModule& module);

// The whole file. Throws std::invalid_argument when cells do not fit the channel count.
std::vector<uint8_t> writeXm(const XmModule& module);

// The pieces, for tests that build bytes by hand.
std::vector<uint8_t> packCells(const std::vector<XmCell>& cells, XmPacking packing);
std::vector<uint8_t> deltaEncode8(const std::vector<int16_t>& values);
std::vector<uint8_t> deltaEncode16(const std::vector<int16_t>& values);  // little-endian

// Byte offsets of the parts of a file writeXm made, for tests that break one field.
struct XmLayout {
    size_t patternsStart;
    std::vector<size_t> patternStarts;
    std::vector<size_t> instrumentStarts;
    std::vector<std::vector<size_t>> sampleHeaderStarts;  // per instrument
    std::vector<std::vector<size_t>> sampleDataStarts;    // per instrument
    size_t end;
};
XmLayout layoutOfXm(const XmModule& module);

// Small helpers for hand-made files.
void putLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void putLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
