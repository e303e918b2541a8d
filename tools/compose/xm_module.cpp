// The composer's module records: their checks, and their translation into
// the shared XM writer's records, which lay out the file.
#include "xm_module.h"

#include <algorithm>

#include "xm_writer.h"

namespace xm {
namespace {

// Returns the first broken rule as text prefixed with where, or an empty string. Negative sustain
// and loop indices mean unset and pass, but an index of 0 on an envelope with no points fails,
// because 0 is not below n.
std::string checkEnvelope(const Envelope& e, const std::string& where) {
    const int n = static_cast<int>(e.points.size());
    if (n > MAX_ENVELOPE_POINTS) return where + ": too many envelope points";
    // Starts at 1 so that each tick has a predecessor; equal ticks fail as well as falling ones.
    for (int i = 1; i < n; ++i)
        if (e.points[i].tick <= e.points[i - 1].tick) return where + ": envelope ticks must rise";
    for (const EnvelopePoint& p : e.points)
        if (p.value > 64) return where + ": envelope value above 64";
    if (e.sustain >= n) return where + ": sustain point out of range";
    // One end set without the other fails here, so the range test below sees either two unset
    // indices or two real ones. A loop whose start and end are the same point passes.
    if ((e.loopStart < 0) != (e.loopEnd < 0)) return where + ": loop needs start and end";
    if (e.loopEnd >= n || e.loopStart > e.loopEnd) return where + ": loop points out of range";
    return "";
}

std::string checkSample(const Sample& s, const std::string& where) {
    if (s.volume > 64) return where + ": volume above 64";
    if (s.loop != Loop::None) {
        if (s.loopLength == 0) return where + ": empty loop";
        // The sum is taken in 64 bits because two 32-bit values could wrap: 0xFFFFFFFF + 2 would
        // come out as 1 and pass. A loop that ends exactly at the last sample is allowed.
        if (uint64_t{s.loopStart} + s.loopLength > s.data.size()) return where + ": loop past end";
    }
    // Lengths are stored in bytes in 32 bits.
    if (s.data.size() > 0x7FFFFFFF / 2) return where + ": sample too long";
    return "";
}

std::string checkInstrument(const Instrument& ins, const std::string& where) {
    if (ins.samples.size() > MAX_SAMPLES) return where + ": too many samples";
    // Every one of the 96 map entries must name a sample, even for notes the song doesn't play. An
    // instrument with no samples therefore fails here, since entry 0 is already out of range.
    for (uint8_t s : ins.sampleMap)
        if (s >= ins.samples.size()) return where + ": sample map names a missing sample";
    std::string error = checkEnvelope(ins.volumeEnvelope, where + " volume");
    if (error.empty()) error = checkEnvelope(ins.panningEnvelope, where + " panning");
    // The loop condition stops at the first error, so a later sample can't overwrite the message.
    for (size_t i = 0; error.empty() && i < ins.samples.size(); ++i)
        error = checkSample(ins.samples[i], where + " sample " + std::to_string(i));
    return error;
}

std::string checkPattern(const Pattern& p, int channels, const std::string& where) {
    if (p.rows < 1 || p.rows > MAX_ROWS) return where + ": row count out of range";
    // The row check above has already ruled out negative counts, so the cast keeps its value; 64
    // rows of 8 channels need exactly 512 cells.
    if (p.cells.size() != static_cast<size_t>(p.rows) * channels)
        return where + ": cell count is not rows x channels";
    for (const Cell& c : p.cells)
        if (c.note > NOTE_OFF) return where + ": note out of range";
    return "";
}

constexpr char TRACKER_NAME[] = "floop compose";

XmEnvelope toXm(const Envelope& e) {
    XmEnvelope out;
    for (const EnvelopePoint& p : e.points)
        out.points.emplace_back(p.tick, p.value);
    // An unset index is -1, which the cast alone would turn into 255; it is stored as 0, and the
    // type bits tell whether it counts.
    out.sustain = static_cast<uint8_t>(std::max(e.sustain, 0));
    out.loopStart = static_cast<uint8_t>(std::max(e.loopStart, 0));
    out.loopEnd = static_cast<uint8_t>(std::max(e.loopEnd, 0));
    // Fewer than two points is no envelope.
    if (e.points.size() >= 2) {
        // Bit 1 switches the envelope on, 2 adds the sustain point and 4 the loop: a sustain
        // without a loop gives 3, both give 7.
        out.type = 1 | (e.sustain >= 0 ? 2 : 0) | (e.loopStart >= 0 ? 4 : 0);
    }
    return out;
}

// Always 16-bit; an unlooped sample stores no loop.
XmSample toXm(const Sample& s) {
    XmSample out;
    out.name = s.name;
    out.values = s.data;
    out.sixteenBit = true;
    // The enum's values 0, 1 and 2 are passed on as numbers, so renumbering Loop would change the
    // file.
    out.loop = static_cast<uint8_t>(s.loop);
    if (s.loop != Loop::None) {
        out.loopStart = s.loopStart;
        out.loopLength = s.loopLength;
    }
    out.volume = s.volume;
    out.finetune = s.finetune;
    out.panning = s.panning;
    out.relativeNote = s.relativeNote;
    return out;
}

XmInstrument toXm(const Instrument& ins) {
    XmInstrument out;
    out.name = ins.name;
    for (const Sample& s : ins.samples)
        out.samples.push_back(toXm(s));
    // Copies all NOTE_COUNT entries, so the destination must hold at least 96.
    std::copy(std::begin(ins.sampleMap), std::end(ins.sampleMap), out.sampleMap.begin());
    out.volumeEnvelope = toXm(ins.volumeEnvelope);
    out.panningEnvelope = toXm(ins.panningEnvelope);
    out.vibratoType = ins.vibratoType;
    out.vibratoSweep = ins.vibratoSweep;
    out.vibratoDepth = ins.vibratoDepth;
    out.vibratoRate = ins.vibratoRate;
    out.fadeout = ins.fadeout;
    return out;
}

XmPattern toXm(const Pattern& p) {
    XmPattern out;
    // 256 rows are allowed, one more than 8 bits could hold.
    out.rowCount = static_cast<uint16_t>(p.rows);
    for (const Cell& c : p.cells)
        out.cells.push_back({c.note, c.instrument, c.volume, c.effect, c.parameter});
    return out;
}

// Patterns and instruments keep their order, because orders refer to patterns by position from 0
// and cells refer to instruments by position from 1.
XmModule toXm(const Module& m) {
    XmModule out;
    out.name = m.name;
    out.trackerName = TRACKER_NAME;
    out.restartPosition = m.restartPosition;
    out.channelCount = static_cast<uint16_t>(m.channels);
    out.flags = m.flags;
    out.defaultSpeed = m.speed;
    out.defaultBpm = m.bpm;
    out.orders = m.orders;
    for (const Pattern& p : m.patterns)
        out.patterns.push_back(toXm(p));
    for (const Instrument& ins : m.instruments)
        out.instruments.push_back(toXm(ins));
    return out;
}

}  // namespace

// Stops at the first problem. The counts are checked before the contents, so the channel count is
// known to be in range when checkPattern multiplies by it.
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
        // Instruments are numbered from 1 in messages, as cells name them; patterns are numbered
        // from 0, as the order list names them.
        const std::string e =
            checkInstrument(m.instruments[i], "instrument " + std::to_string(i + 1));
        if (!e.empty()) return e;
    }
    for (const Pattern& p : m.patterns)
        for (const Cell& c : p.cells)
            if (c.instrument > m.instruments.size()) return "cell names a missing instrument";
    return "";
}

// Doesn't call validate() itself; the narrowing casts in toXm rely on the caller having done so.
std::vector<uint8_t> write(const Module& m) {
    return writeXm(toXm(m));
}

}  // namespace xm
