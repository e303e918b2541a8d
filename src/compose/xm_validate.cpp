// The check that a module's records describe a file the format and common
// players accept: counts within the limits, values within their ranges, and
// every order, sample map entry and cell naming something that exists. The
// composer runs it before it writes the intro's music.
#include <string>

#include "compose/xm_writer.h"

namespace {

// The helpers return the first broken rule as text that begins with the place it was found, or an
// empty string when the record passes. validateXm tests the module's own counts first, then the
// orders, patterns and instruments, and last the instrument number in each cell. It stops at the
// first message and changes nothing in the module.
std::string checkEnvelope(const XmEnvelope& e, const std::string& where) {
    const size_t n = e.points.size();
    if (n > XM_MAX_ENVELOPE_POINTS) return where + ": too many envelope points";
    for (size_t i = 1; i < n; ++i)
        if (e.points[i].first <= e.points[i - 1].first) return where + ": envelope ticks must rise";
    for (const auto& [tick, value] : e.points)
        if (value > XM_MAX_VOLUME) return where + ": envelope value above 64";
    // Sustain and loop points are checked when their flag is set, so unused values may be
    // anything. An envelope without points fails with either flag, since no index is below zero.
    if ((e.type & XM_ENVELOPE_SUSTAIN) && e.sustain >= n)
        return where + ": sustain point out of range";
    if ((e.type & XM_ENVELOPE_LOOP) && (e.loopEnd >= n || e.loopStart > e.loopEnd))
        return where + ": loop points out of range";
    return "";
}

std::string checkSample(const XmSample& s, const std::string& where) {
    if (s.volume > XM_MAX_VOLUME) return where + ": volume above 64";
    if (s.loop > XM_LOOP_PING_PONG) return where + ": unknown loop type";
    if (s.loop != XM_LOOP_NONE) {
        if (s.loopLength == 0) return where + ": empty loop";
        // The sum is taken in 64 bits because two 32-bit values could wrap around to a small
        // number and pass. Both are counted in values here, not bytes.
        if (uint64_t{s.loopStart} + s.loopLength > s.values.size())
            return where + ": loop past end";
    }
    if (!s.sixteenBit)
        for (int16_t v : s.values)
            if (v < -128 || v > 127) return where + ": value does not fit 8 bits";
    // Lengths are stored in bytes in 32 bits.
    if (s.values.size() > 0x7FFFFFFF / 2) return where + ": sample too long";
    return "";
}

std::string checkInstrument(const XmInstrument& ins, const std::string& where) {
    if (ins.samples.size() > XM_MAX_SAMPLES) return where + ": too many samples";
    // An instrument without samples may carry any map, as there is nothing for it to name.
    for (uint8_t s : ins.sampleMap)
        if (s >= ins.samples.size() && !ins.samples.empty())
            return where + ": sample map names a missing sample";
    std::string error = checkEnvelope(ins.volumeEnvelope, where + " volume");
    if (error.empty()) error = checkEnvelope(ins.panningEnvelope, where + " panning");
    for (size_t i = 0; error.empty() && i < ins.samples.size(); ++i)
        error = checkSample(ins.samples[i], where + " sample " + std::to_string(i));
    return error;
}

std::string checkPattern(const XmPattern& p, int channels, const std::string& where) {
    if (p.rowCount < 1 || p.rowCount > XM_MAX_ROWS) return where + ": row count out of range";
    // An empty cell list fails here, although the writer accepts one.
    if (p.cells.size() != size_t{p.rowCount} * channels)
        return where + ": cell count is not rows x channels";
    for (const XmCell& c : p.cells)
        if (c.note > XM_NOTE_KEY_OFF) return where + ": note out of range";
    return "";
}

}  // namespace

std::string validateXm(const XmModule& m) {
    // Lists that must not be empty are tested before anything is compared with their size.
    if (m.channelCount < 1 || m.channelCount > XM_MAX_CHANNELS) return "channel count out of range";
    if (m.orders.empty() || m.orders.size() > XM_MAX_ORDERS) return "order count out of range";
    if (m.restartPosition >= m.orders.size()) return "restart position past the last order";
    if (m.patterns.empty() || m.patterns.size() > XM_MAX_PATTERNS)
        return "pattern count out of range";
    if (m.instruments.size() > XM_MAX_INSTRUMENTS) return "too many instruments";
    if (m.defaultSpeed < 1 || m.defaultSpeed > 31 || m.defaultBpm < 32 || m.defaultBpm > 255)
        return "speed or tempo out of range";
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return "order names a missing pattern";
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const std::string e =
            checkPattern(m.patterns[i], m.channelCount, "pattern " + std::to_string(i));
        if (!e.empty()) return e;
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        // Instruments are named from 1, the way cells refer to them, while patterns and samples
        // are named from 0.
        const std::string e =
            checkInstrument(m.instruments[i], "instrument " + std::to_string(i + 1));
        if (!e.empty()) return e;
    }
    // Numbers start at 1, so one equal to the instrument count is still valid, and 0 passes as
    // well.
    for (const XmPattern& p : m.patterns)
        for (const XmCell& c : p.cells)
            if (c.instrument > m.instruments.size()) return "cell names a missing instrument";
    return "";
}
