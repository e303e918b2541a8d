// Serialises xm::Module records into XM file bytes: the 336-byte module
// header, packed patterns, instruments with their sample headers and the
// delta-encoded sample data, all little-endian.
#include "xm_writer.h"

#include <algorithm>

namespace xm {
namespace {

constexpr char SIGNATURE[] = "Extended Module: ";
constexpr int NAME_BYTES = 20;
constexpr int TRACKER_NAME_BYTES = 20;
constexpr uint16_t FORMAT_VERSION = 0x0104;
// Counted from the header size field itself: the size field, eight 16-bit
// values and the order table.
constexpr uint32_t MODULE_HEADER_SIZE = 4 + 8 * 2 + MAX_ORDERS;
// Size field 4, packing type 1, row count 2 and packed size 2 bytes.
constexpr uint32_t PATTERN_HEADER_SIZE = 9;
// writeInstrument fills 241 of these bytes with fields and pads the rest with zeros.
constexpr uint32_t INSTRUMENT_HEADER_SIZE = 263;
// Three 32-bit lengths, six single bytes and the 22-byte name.
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;
constexpr int INSTRUMENT_NAME_BYTES = 22;
constexpr int SAMPLE_NAME_BYTES = 22;
constexpr uint8_t SAMPLE_TYPE_16BIT = 0x10;
// The high bit marks a mask byte. Notes end at 97 (0x61), so a plainly stored cell, which starts
// with its note, can't be mistaken for a packed one.
constexpr uint8_t PACKED_CELL = 0x80;

// Appends to a vector it only refers to, so the vector must outlive the sink. Multi-byte values go
// out low byte first whatever the host's byte order: 0x0104 becomes 04 01.
class ByteSink {
public:
    explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Writes exactly n bytes: the text, cut or padded with zeros.
    void text(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    size_t size() const { return out_.size(); }
    // Overwrites two bytes already written at offset at. An offset is used because appending may
    // move the vector's storage, which would leave a pointer dangling.
    void patchU16(size_t at, uint16_t v) {
        out_[at] = v & 0xFF;
        out_[at + 1] = v >> 8;
    }

private:
    std::vector<uint8_t>& out_;
};

// Reports the first broken rule, or an empty string. Indices of -1 pass as unset; any index from 0
// up must name an existing point.
std::string checkEnvelope(const Envelope& e, const std::string& where) {
    const int n = static_cast<int>(e.points.size());
    if (n > MAX_ENVELOPE_POINTS) return where + ": too many envelope points";
    for (int i = 1; i < n; ++i)
        if (e.points[i].tick <= e.points[i - 1].tick) return where + ": envelope ticks must rise";
    for (const EnvelopePoint& p : e.points)
        if (p.value > 64) return where + ": envelope value above 64";
    if (e.sustain >= n) return where + ": sustain point out of range";
    if ((e.loopStart < 0) != (e.loopEnd < 0)) return where + ": loop needs start and end";
    if (e.loopEnd >= n || e.loopStart > e.loopEnd) return where + ": loop points out of range";
    return "";
}

std::string checkSample(const Sample& s, const std::string& where) {
    if (s.volume > 64) return where + ": volume above 64";
    if (s.loop != Loop::None) {
        if (s.loopLength == 0) return where + ": empty loop";
        // Widened to 64 bits so that a huge start plus the length can't wrap round to a small
        // number and pass.
        if (uint64_t{s.loopStart} + s.loopLength > s.data.size()) return where + ": loop past end";
    }
    // Lengths are stored in bytes in 32 bits.
    if (s.data.size() > 0x7FFFFFFF / 2) return where + ": sample too long";
    return "";
}

std::string checkInstrument(const Instrument& ins, const std::string& where) {
    if (ins.samples.size() > MAX_SAMPLES) return where + ": too many samples";
    // With no samples, even the default map entry 0 is out of range, so an instrument needs at
    // least one sample to pass.
    for (uint8_t s : ins.sampleMap)
        if (s >= ins.samples.size()) return where + ": sample map names a missing sample";
    std::string error = checkEnvelope(ins.volumeEnvelope, where + " volume");
    if (error.empty()) error = checkEnvelope(ins.panningEnvelope, where + " panning");
    for (size_t i = 0; error.empty() && i < ins.samples.size(); ++i)
        error = checkSample(ins.samples[i], where + " sample " + std::to_string(i));
    return error;
}

std::string checkPattern(const Pattern& p, int channels, const std::string& where) {
    if (p.rows < 1 || p.rows > MAX_ROWS) return where + ": row count out of range";
    // Cells are addressed by position alone, so a missing or extra cell would shift all that
    // follow into the wrong channel.
    if (p.cells.size() != static_cast<size_t>(p.rows) * channels)
        return where + ": cell count is not rows x channels";
    for (const Cell& c : p.cells)
        if (c.note > NOTE_OFF) return where + ": note out of range";
    return "";
}

void writeModuleHeader(ByteSink& out, const Module& m) {
    // sizeof counts the closing zero of the literal, which the file doesn't store; 17 characters
    // are written.
    out.text(SIGNATURE, sizeof SIGNATURE - 1);
    out.text(m.name, NAME_BYTES);
    out.u8(0x1A);
    out.text("floop compose", TRACKER_NAME_BYTES);
    out.u16(FORMAT_VERSION);
    // The 60 bytes before this field are not counted in it: 60 + 276 gives the 336 bytes of the
    // whole header.
    out.u32(MODULE_HEADER_SIZE);
    out.u16(static_cast<uint16_t>(m.orders.size()));
    out.u16(m.restartPosition);
    out.u16(static_cast<uint16_t>(m.channels));
    out.u16(static_cast<uint16_t>(m.patterns.size()));
    out.u16(static_cast<uint16_t>(m.instruments.size()));
    out.u16(m.flags);
    out.u16(m.speed);
    out.u16(m.bpm);
    // The table takes 256 bytes however short the song is; the order count written above tells how
    // many entries are in use.
    for (int i = 0; i < MAX_ORDERS; ++i)
        out.u8(i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);
}

// A cell with every field present is stored plainly (five bytes); any other
// cell as a mask byte followed by the fields that are not zero.
void writeCell(ByteSink& out, const Cell& c) {
    // The array order sets the mask bits: note 1, instrument 2, volume 4, effect 8, parameter 16.
    // A cell with only note 49 and instrument 1 becomes 0x83, 49, 1, and an empty cell the single
    // byte 0x80.
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
    uint8_t mask = 0;
    for (int i = 0; i < 5; ++i)
        if (fields[i] != 0) mask |= 1 << i;
    if (mask != 0x1F) out.u8(PACKED_CELL | mask);
    for (int i = 0; i < 5; ++i)
        if (fields[i] != 0) out.u8(fields[i]);
}

// The packed size is known only once the cells are written, so a placeholder is filled in
// afterwards. A cell takes at most 5 bytes, so the largest pattern, 256 rows of 32 channels, needs
// 40960 and fits the 16-bit field.
void writePattern(ByteSink& out, const Pattern& p) {
    out.u32(PATTERN_HEADER_SIZE);
    out.u8(0);  // packing type
    out.u16(static_cast<uint16_t>(p.rows));
    const size_t sizeAt = out.size();
    out.u16(0);  // packed size, patched below
    // Taken after the placeholder, so the size covers the cells alone and not the header.
    const size_t start = out.size();
    for (const Cell& c : p.cells)
        writeCell(out, c);
    out.patchU16(sizeAt, static_cast<uint16_t>(out.size() - start));
}

// Combines 1 for on, 2 for sustain and 4 for loop. With fewer than two points it returns 0, even
// if a sustain point is set.
uint8_t envelopeType(const Envelope& e) {
    if (e.points.size() < 2) return 0;
    return 1 | (e.sustain >= 0 ? 2 : 0) | (e.loopStart >= 0 ? 4 : 0);
}

// Writes 12 pairs of tick and value, 48 bytes, whatever the point count; unused pairs are zero and
// the count is stored separately in the instrument header.
void writeEnvelopePoints(ByteSink& out, const Envelope& e) {
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        const bool used = i < static_cast<int>(e.points.size());
        out.u16(used ? e.points[i].tick : 0);
        out.u16(used ? e.points[i].value : 0);
    }
}

void writeSampleHeader(ByteSink& out, const Sample& s) {
    const bool looped = s.loop != Loop::None;
    // Lengths and loop points are held in samples but stored in bytes, so each is doubled. The
    // limit in checkSample keeps the doubled length within 32 bits: 1073741823 samples give
    // 2147483646 bytes.
    out.u32(static_cast<uint32_t>(s.data.size() * 2));
    out.u32(looped ? s.loopStart * 2 : 0);
    out.u32(looped ? s.loopLength * 2 : 0);
    out.u8(s.volume);
    out.u8(static_cast<uint8_t>(s.finetune));
    // The low bits hold the loop kind and 0x10 marks 16-bit data, so a forward loop is stored as
    // 0x11.
    out.u8(static_cast<uint8_t>(s.loop) | SAMPLE_TYPE_16BIT);
    out.u8(s.panning);
    // The cast keeps the two's complement bits: -12 is stored as 244.
    out.u8(static_cast<uint8_t>(s.relativeNote));
    out.u8(0);  // reserved
    out.text(s.name, SAMPLE_NAME_BYTES);
}

// Each value is stored as its difference from the previous one, in 16 bits.
void writeSampleData(ByteSink& out, const Sample& s) {
    // Starts from 0 for each sample, so the first value is stored as it is and no sample depends
    // on the one before.
    int16_t previous = 0;
    for (int16_t v : s.data) {
        // A difference may not fit 16 bits, but the cast wraps it and a reader's 16-bit addition
        // wraps it back: from 30000 to -30000 the difference -60000 is stored as 5536, and 30000 +
        // 5536 wraps to -30000.
        out.u16(static_cast<uint16_t>(v - previous));
        previous = v;
    }
}

void writeInstrument(ByteSink& out, const Instrument& ins) {
    // Remembered so that the padding further down can be worked out from what has really been
    // written.
    const size_t start = out.size();
    out.u32(INSTRUMENT_HEADER_SIZE);
    out.text(ins.name, INSTRUMENT_NAME_BYTES);
    out.u8(0);  // type
    out.u16(static_cast<uint16_t>(ins.samples.size()));
    out.u32(SAMPLE_HEADER_SIZE);
    for (uint8_t s : ins.sampleMap)
        out.u8(s);
    writeEnvelopePoints(out, ins.volumeEnvelope);
    writeEnvelopePoints(out, ins.panningEnvelope);
    const Envelope& v = ins.volumeEnvelope;
    const Envelope& p = ins.panningEnvelope;
    out.u8(static_cast<uint8_t>(v.points.size()));
    out.u8(static_cast<uint8_t>(p.points.size()));
    // Unset indices of -1 are written as 0, not 255; the type bytes below tell a reader whether to
    // use them.
    out.u8(static_cast<uint8_t>(std::max(v.sustain, 0)));
    out.u8(static_cast<uint8_t>(std::max(v.loopStart, 0)));
    out.u8(static_cast<uint8_t>(std::max(v.loopEnd, 0)));
    out.u8(static_cast<uint8_t>(std::max(p.sustain, 0)));
    out.u8(static_cast<uint8_t>(std::max(p.loopStart, 0)));
    out.u8(static_cast<uint8_t>(std::max(p.loopEnd, 0)));
    out.u8(envelopeType(v));
    out.u8(envelopeType(p));
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    // Fills the header up to its declared size. A field added above shrinks the padding by itself,
    // but fields totalling more than 263 bytes would make this unsigned subtraction wrap to a huge
    // count.
    out.zeros(start + INSTRUMENT_HEADER_SIZE - out.size());  // reserved
    // All sample headers come first and then all sample data, in the same order, since a reader
    // matches data to headers by position and length.
    for (const Sample& s : ins.samples)
        writeSampleHeader(out, s);
    for (const Sample& s : ins.samples)
        writeSampleData(out, s);
}

}  // namespace

// Checks counts before contents and returns the first problem found. The limits also make the
// writer's narrowing casts lossless, such as the row and order counts stored in 16 bits.
std::string validate(const Module& m) {
    if (m.channels < 1 || m.channels > MAX_CHANNELS) return "channel count out of range";
    if (m.orders.empty() || m.orders.size() > MAX_ORDERS) return "order count out of range";
    if (m.restartPosition >= m.orders.size()) return "restart position past the last order";
    if (m.patterns.empty() || m.patterns.size() > MAX_PATTERNS) return "pattern count out of range";
    if (m.instruments.size() > MAX_INSTRUMENTS) return "too many instruments";
    if (m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255)
        return "speed or tempo out of range";
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return "order names a missing pattern";
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const std::string e =
            checkPattern(m.patterns[i], m.channels, "pattern " + std::to_string(i));
        if (!e.empty()) return e;
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const std::string e =
            checkInstrument(m.instruments[i], "instrument " + std::to_string(i + 1));
        if (!e.empty()) return e;
    }
    for (const Pattern& p : m.patterns)
        for (const Cell& c : p.cells)
            if (c.instrument > m.instruments.size()) return "cell names a missing instrument";
    return "";
}

// Writes in file order: header, patterns, instruments. Nothing is checked here, so an invalid
// module would be written with cut-off or inconsistent fields.
std::vector<uint8_t> write(const Module& m) {
    std::vector<uint8_t> bytes;
    ByteSink out(bytes);
    writeModuleHeader(out, m);
    for (const Pattern& p : m.patterns)
        writePattern(out, p);
    for (const Instrument& ins : m.instruments)
        writeInstrument(out, ins);
    return bytes;
}

}  // namespace xm
