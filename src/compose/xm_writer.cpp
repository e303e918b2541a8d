// The XM writer: lays a module out exactly as the format's tracker saves it
// (little-endian fields, 9-byte pattern headers, 263-byte instrument headers,
// 40-byte sample headers, delta-encoded sample data), with overrides for every
// count and size so broken files are as easy to describe as good ones.
#include "compose/xm_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// buildXm appends the module header, the patterns and the instruments to one growing byte vector,
// so the vector's size at any moment is the file offset of what comes next. writeXm returns those
// bytes, while layoutOfXm runs the same build and keeps the recorded offsets. An override for a
// count or size changes the number written and, except for header sizes and an instrument's sample
// count, leaves the data around it alone. putLe16 and putLe32 change bytes in a finished file.
constexpr char XM_SIGNATURE[] = "Extended Module: ";
constexpr size_t MODULE_NAME_BYTES = 20;
constexpr size_t TRACKER_NAME_BYTES = 20;
constexpr size_t ORDER_TABLE_BYTES = 256;
constexpr size_t PATTERN_HEADER_BYTES = 9;
constexpr size_t INSTRUMENT_NAME_BYTES = 22;
constexpr size_t SAMPLE_NAME_BYTES = 22;
constexpr uint8_t CELL_FLAG = 0x80;

void append8(std::vector<uint8_t>& out, uint8_t value) {
    out.push_back(value);
}

void append16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void append32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// A text field of fixed width, cut or padded with zeros.
void appendText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void padTo(std::vector<uint8_t>& out, size_t size) {
    if (out.size() < size) out.resize(size, 0);
}

void appendModuleHeader(std::vector<uint8_t>& out, const XmModule& module) {
    // The signature is written at its own length, without padding, so an override of another
    // length moves everything behind it.
    const std::string signature = module.signature.value_or(XM_SIGNATURE);
    out.insert(out.end(), signature.begin(), signature.end());
    appendText(out, module.name, MODULE_NAME_BYTES);
    append8(out, 0x1A);
    appendText(out, module.trackerName, TRACKER_NAME_BYTES);
    append16(out, module.version);
    // The header size counts from its own field, so the start is noted before that field is
    // written. The fields take 20 bytes and the order table 256, which makes 276 for a full
    // header.
    const size_t headerStart = out.size();
    append32(out, module.headerSize);
    append16(out, module.songLength.value_or(uint16_t(module.orders.size())));
    append16(out, module.restartPosition);
    append16(out, module.channelCount);
    append16(out, module.patternCount.value_or(uint16_t(module.patterns.size())));
    append16(out, module.instrumentCount.value_or(uint16_t(module.instruments.size())));
    append16(out, module.flags);
    append16(out, module.defaultSpeed);
    append16(out, module.defaultBpm);
    // Works on a copy so the module stays unchanged. Orders beyond 256 are cut from the table,
    // while the song length still gives their full number.
    std::vector<uint8_t> orders = module.orders;
    orders.resize(ORDER_TABLE_BYTES, 0);
    out.insert(out.end(), orders.begin(), orders.end());
    // The header size says where the patterns start; a smaller one cuts the table.
    out.resize(headerStart + module.headerSize, 0);
}

void appendPattern(std::vector<uint8_t>& out, const XmPattern& pattern, int channelCount) {
    // A pattern without cells is allowed whatever its row count; unless overridden, it is written
    // with a packed size of 0 and no data. Otherwise the cells must match even when rawData takes
    // their place.
    if (!pattern.cells.empty() && pattern.cells.size() != size_t(pattern.rowCount) * channelCount) {
        throw std::invalid_argument("xm writer: pattern cells do not match rows x channels");
    }
    const std::vector<uint8_t> data =
        pattern.rawData ? *pattern.rawData : packCells(pattern.cells, pattern.packing);
    // By default the length covers the nine fixed bytes and any extra header bytes, so a reader
    // that skips by it lands on the cell data.
    append32(out, pattern.headerLength.value_or(
                      uint32_t(PATTERN_HEADER_BYTES + pattern.headerExtra.size())));
    append8(out, 0);  // packing type
    append16(out, pattern.rowCount);
    append16(out, pattern.packedSize.value_or(uint16_t(data.size())));
    out.insert(out.end(), pattern.headerExtra.begin(), pattern.headerExtra.end());
    out.insert(out.end(), data.begin(), data.end());
}

void appendEnvelopePoints(std::vector<uint8_t>& out, const XmEnvelope& envelope) {
    // The full number of points is written, with zeros for unused ones, so the fields behind them
    // keep their fixed offsets.
    for (size_t i = 0; i < XM_MAX_ENVELOPE_POINTS; ++i) {
        const auto point =
            i < envelope.points.size() ? envelope.points[i] : std::pair<uint16_t, uint16_t>{0, 0};
        append16(out, point.first);
        append16(out, point.second);
    }
}

uint8_t pointCount(const XmEnvelope& envelope) {
    // Without an override the count is capped at the number of points the table holds, since
    // appendEnvelopePoints writes no more than that.
    return envelope.pointCount.value_or(
        uint8_t(std::min(envelope.points.size(), XM_MAX_ENVELOPE_POINTS)));
}

uint32_t bytesPerValue(const XmSample& sample) {
    return sample.sixteenBit ? 2 : 1;
}

std::vector<uint8_t> sampleData(const XmSample& sample) {
    // Raw data replaces the encoded values but does not alter the length in the header, which
    // comes from values or lengthBytes.
    if (sample.rawData) return *sample.rawData;
    return sample.sixteenBit ? deltaEncode16(sample.values) : deltaEncode8(sample.values);
}

void appendSampleHeader(std::vector<uint8_t>& out, const XmSample& sample) {
    const uint32_t unit = bytesPerValue(sample);
    // Lengths and loop points are held in values and stored in bytes. A 16-bit loop starting at
    // value 11264 is written as 22528.
    append32(out, sample.lengthBytes.value_or(uint32_t(sample.values.size()) * unit));
    append32(out, sample.loopStartBytes.value_or(sample.loopStart * unit));
    append32(out, sample.loopLengthBytes.value_or(sample.loopLength * unit));
    append8(out, sample.volume);
    append8(out, uint8_t(sample.finetune));
    // The low two bits carry the loop type and bit 4 marks 16-bit data.
    append8(out,
            sample.typeByte.value_or(uint8_t((sample.loop & 3) | (sample.sixteenBit ? 0x10 : 0))));
    append8(out, sample.panning);
    append8(out, uint8_t(sample.relativeNote));
    append8(out, 0);  // reserved
    appendText(out, sample.name, SAMPLE_NAME_BYTES);
}

void appendInstrumentDetails(std::vector<uint8_t>& out, const XmInstrument& instrument) {
    append32(out, XM_SAMPLE_HEADER_BYTES);
    // The order of these appends is the file layout: both point tables come first, then the counts
    // and indices of the volume and panning envelopes in turn. Moving a line shifts every field
    // after it.
    out.insert(out.end(), instrument.sampleMap.begin(), instrument.sampleMap.end());
    appendEnvelopePoints(out, instrument.volumeEnvelope);
    appendEnvelopePoints(out, instrument.panningEnvelope);
    append8(out, pointCount(instrument.volumeEnvelope));
    append8(out, pointCount(instrument.panningEnvelope));
    append8(out, instrument.volumeEnvelope.sustain);
    append8(out, instrument.volumeEnvelope.loopStart);
    append8(out, instrument.volumeEnvelope.loopEnd);
    append8(out, instrument.panningEnvelope.sustain);
    append8(out, instrument.panningEnvelope.loopStart);
    append8(out, instrument.panningEnvelope.loopEnd);
    append8(out, instrument.volumeEnvelope.type);
    append8(out, instrument.panningEnvelope.type);
    append8(out, instrument.vibratoType);
    append8(out, instrument.vibratoSweep);
    append8(out, instrument.vibratoDepth);
    append8(out, instrument.vibratoRate);
    append16(out, instrument.fadeout);
}

void appendInstrument(std::vector<uint8_t>& out, const XmInstrument& instrument, XmLayout* layout) {
    const size_t start = out.size();
    // The count written, not the list, decides between the long and the short header. An override
    // of 0 therefore leaves out the details, while any samples in the list are still written
    // below.
    const uint16_t sampleCount =
        instrument.sampleCount.value_or(uint16_t(instrument.samples.size()));
    const bool hasSamples = sampleCount != 0;
    const uint32_t headerSize = instrument.headerSize.value_or(
        hasSamples ? XM_INSTRUMENT_HEADER_BYTES : XM_EMPTY_INSTRUMENT_HEADER_BYTES);
    append32(out, headerSize);
    appendText(out, instrument.name, INSTRUMENT_NAME_BYTES);
    append8(out, 0);  // type
    append16(out, sampleCount);
    if (hasSamples) appendInstrumentDetails(out, instrument);
    // This pads but never cuts: a header size smaller than the bytes already written leaves them
    // in place, unlike in the module header.
    padTo(out, start + headerSize);

    // The format wants all sample headers together before any data, hence two passes. Two samples
    // come out as header, header, data, data.
    std::vector<size_t> headerStarts, dataStarts;
    for (const XmSample& sample : instrument.samples) {
        headerStarts.push_back(out.size());
        appendSampleHeader(out, sample);
    }
    for (const XmSample& sample : instrument.samples) {
        dataStarts.push_back(out.size());
        const std::vector<uint8_t> data = sampleData(sample);
        out.insert(out.end(), data.begin(), data.end());
    }
    // An entry is added even for an instrument without samples, so index i in each of these lists
    // belongs to instrument i.
    if (layout) {
        layout->instrumentStarts.push_back(start);
        layout->sampleHeaderStarts.push_back(headerStarts);
        layout->sampleDataStarts.push_back(dataStarts);
    }
}

std::vector<uint8_t> buildXm(const XmModule& module, XmLayout* layout) {
    std::vector<uint8_t> out;
    appendModuleHeader(out, module);
    if (layout) layout->patternsStart = out.size();
    for (const XmPattern& pattern : module.patterns) {
        // The offset must be taken before the pattern is appended, so that it points at the
        // pattern's header.
        if (layout) layout->patternStarts.push_back(out.size());
        appendPattern(out, pattern, module.channelCount);
    }
    for (const XmInstrument& instrument : module.instruments) {
        appendInstrument(out, instrument, layout);
    }
    if (layout) layout->end = out.size();
    return out;
}

void packCell(std::vector<uint8_t>& out, const XmCell& cell, XmPacking packing) {
    const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                               cell.parameter};
    // A compressed cell with all five fields set takes 5 plain bytes instead of 6 with a flag.
    // That works while the note is below 0x80, because a reader takes a first byte with the high
    // bit set for a flag.
    const bool allPresent = std::all_of(fields, fields + 5, [](uint8_t f) { return f != 0; });
    const bool unpacked = packing == XmPacking::Unpacked ||
                          (packing == XmPacking::Compressed && allPresent && cell.note < CELL_FLAG);
    if (unpacked) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    // Bit i says that field i follows. Note 49 with instrument 1 and nothing else becomes 0x83,
    // 0x31, 0x01, and an empty cell becomes the single byte 0x80.
    uint8_t flag = CELL_FLAG;
    for (int i = 0; i < 5; ++i) {
        if (fields[i] != 0) flag |= uint8_t(1 << i);
    }
    out.push_back(flag);
    for (int i = 0; i < 5; ++i) {
        if (fields[i] != 0) out.push_back(fields[i]);
    }
}

}  // namespace

XmPattern XmPattern::filled(uint16_t rowCount, int channelCount) {
    XmPattern pattern;
    pattern.rowCount = rowCount;
    pattern.channelCount = channelCount;
    // The size matches what appendPattern demands, so the pattern can be written at once or filled
    // in cell by cell.
    pattern.cells.resize(size_t(rowCount) * channelCount);
    return pattern;
}

std::vector<uint8_t> packCells(const std::vector<XmCell>& cells, XmPacking packing) {
    std::vector<uint8_t> out;
    // Cells follow one another without row marks; a reader finds the rows by counting channels.
    for (const XmCell& cell : cells)
        packCell(out, cell, packing);
    return out;
}

std::vector<uint8_t> deltaEncode8(const std::vector<int16_t>& values) {
    std::vector<uint8_t> out;
    uint8_t previous = 0;
    for (int16_t value : values) {
        // Each byte is the difference from the previous value, starting from 0, and wraps modulo
        // 256: 10, 12, 5 becomes 10, 2, 249. A decoder's running sum wraps the same way, so large
        // jumps survive. Just the low byte of a value is used, so values must fit 8 bits.
        out.push_back(uint8_t(uint8_t(value) - previous));
        previous = uint8_t(value);
    }
    return out;
}

std::vector<uint8_t> deltaEncode16(const std::vector<int16_t>& values) {
    std::vector<uint8_t> out;
    uint16_t previous = 0;
    for (int16_t value : values) {
        // The difference wraps modulo 65536 and is stored low byte first: 1000 then 900 gives E8
        // 03, then 9C FF.
        const uint16_t delta = uint16_t(uint16_t(value) - previous);
        out.push_back(uint8_t(delta));
        out.push_back(uint8_t(delta >> 8));
        previous = uint16_t(value);
    }
    return out;
}

std::vector<uint8_t> writeXm(const XmModule& module) {
    return buildXm(module, nullptr);
}

XmLayout layoutOfXm(const XmModule& module) {
    XmLayout layout{};
    // Runs the complete build and drops the bytes, so the offsets match what writeXm produces for
    // the same module.
    buildXm(module, &layout);
    return layout;
}

void putLe16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    // Overwrites bytes in place and never grows the vector; at() throws std::out_of_range for an
    // offset past the end.
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

void putLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = uint8_t(value >> (8 * i));
}
