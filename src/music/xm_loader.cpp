// The XM reader. It alone knows the file layout: header, packed patterns,
// instrument and sample headers, delta-encoded sample data. Every read goes
// through a Reader that knows how many bytes the file holds, so counts and
// offsets from the file are checked against that before anything is allocated
// or read.
#include "music/xm_loader.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "music/audio_output.h"
#include "music/replay.h"

namespace {

constexpr char SIGNATURE[] = "Extended Module: ";
constexpr int SIGNATURE_BYTES = sizeof SIGNATURE - 1;
constexpr int32_t HEADER_SIZE_OFFSET = 60;
// Header size and eight 16-bit fields; the order table follows.
constexpr int MODULE_HEADER_BYTES = 4 + 8 * 2;
constexpr int PATTERN_HEADER_BYTES = 9;
// A packed cell at its longest: the flag byte and all five fields.
constexpr int MAX_PACKED_CELL_BYTES = 1 + CELL_BYTES;
constexpr uint8_t PACKED_CELL_FLAG = 0x80;
constexpr uint8_t FILE_NOTE_KEY_OFF = 97;
constexpr int INSTRUMENT_NAME_AND_TYPE_BYTES = 23;
// From the sample header size to the fadeout: 4 + 96 + 2 x 48 + 14 + 2.
constexpr int INSTRUMENT_DETAIL_BYTES = 212;
constexpr int SAMPLE_HEADER_READ_BYTES = 17;
constexpr int SAMPLE_HEADER_SKIPPED_BYTES = 23;
constexpr uint8_t SAMPLE_TYPE_FORWARD = 0x01;
constexpr uint8_t SAMPLE_TYPE_PINGPONG = 0x02;
constexpr uint8_t SAMPLE_TYPE_16_BIT = 0x10;
// The size probe starts here and doubles; hook positions are 32-bit.
constexpr int64_t FIRST_SIZE_PROBE = 4096;
constexpr int64_t MAX_FILE_BYTES = INT32_MAX;

uint16_t readLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t readLe32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

template <typename T>
T atMost(T value, T limit) {
    return value < limit ? value : limit;
}

// The open file with its measured size and the loader's position in it. The
// position never passes the size: seeks beyond the end stop at the end, where
// every later read is short and refuses the file.
struct Reader {
    ModuleFile* file;
    int64_t size;
    int64_t position;
};

int64_t remainingBytes(const Reader& reader) {
    return reader.size - reader.position;
}

bool fileHoldsBytes(ModuleFile* file, int64_t count) {
    if (count == 0) return true;
    uint8_t byte;
    return seekModuleFile(file, static_cast<int32_t>(count - 1), SEEK_FROM_START) &&
           readModuleFile(file, &byte, 1) == 1;
}

// The hooks have no size query and only seek from the start or the current
// position, so the size is found by probing for the last byte: doubling, then
// halving the gap. About fifty probes for any file.
int64_t measureFileSize(ModuleFile* file) {
    int64_t held = 0;
    int64_t missing = FIRST_SIZE_PROBE;
    while (fileHoldsBytes(file, missing)) {
        if (missing == MAX_FILE_BYTES) return MAX_FILE_BYTES;
        held = missing;
        missing = atMost(missing * 2, MAX_FILE_BYTES);
    }
    while (missing - held > 1) {
        const int64_t middle = held + (missing - held) / 2;
        if (fileHoldsBytes(file, middle)) {
            held = middle;
        } else {
            missing = middle;
        }
    }
    return held;
}

bool seekTo(Reader& reader, int64_t target) {
    target = atMost(target, reader.size);
    if (!seekModuleFile(reader.file, static_cast<int32_t>(target), SEEK_FROM_START)) return false;
    reader.position = target;
    return true;
}

// Skips part of a header: the bytes must be there, as for a read.
bool skipBytes(Reader& reader, int64_t count) {
    return count <= remainingBytes(reader) && seekTo(reader, reader.position + count);
}

// All count bytes or false: a short read means the file is cut here.
bool readBytes(Reader& reader, void* destination, int64_t count) {
    if (count > remainingBytes(reader)) return false;
    const int32_t wanted = static_cast<int32_t>(count);
    if (readModuleFile(reader.file, destination, wanted) != wanted) return false;
    reader.position += count;
    return true;
}

bool readSignature(Reader& reader) {
    char signature[SIGNATURE_BYTES];
    return seekTo(reader, 0) && readBytes(reader, signature, SIGNATURE_BYTES) &&
           std::memcmp(signature, SIGNATURE, SIGNATURE_BYTES) == 0;
}

int32_t countUsedPatterns(const Song& song) {
    int32_t used = 0;
    for (int i = 0; i < song.songLength; ++i) {
        used = used > song.orderTable[i] + 1 ? used : song.orderTable[i] + 1;
    }
    return used;
}

// The header values the song keeps, clamped into the Song's limits.
void storeHeaderValues(Song* song, const uint8_t* header) {
    const uint16_t songLength = readLe16(header + 4);
    const uint16_t restartPosition = readLe16(header + 6);
    const uint16_t instrumentCount = readLe16(header + 12);
    const uint16_t bpm = readLe16(header + 18);
    song->songLength = static_cast<int16_t>(atMost<uint16_t>(songLength, ORDER_TABLE_SIZE));
    song->restartPosition =
        static_cast<int16_t>(restartPosition < song->songLength ? restartPosition : 0);
    song->channelCount = static_cast<int16_t>(readLe16(header + 8));
    // Cells name instruments 1..128 only; later ones could never play.
    song->instrumentCount =
        static_cast<int16_t>(atMost<uint16_t>(instrumentCount, MAX_INSTRUMENTS));
    song->flags = readLe16(header + 14);
    song->defaultSpeed = static_cast<int16_t>(readLe16(header + 16));
    // A tick lasts 2.5 s / BPM: 0 would give no tick length, so the value is held
    // to the range the tempo effect can set.
    song->defaultBpm = static_cast<int16_t>(bpm < MIN_BPM ? MIN_BPM : atMost<int>(bpm, MAX_BPM));
    song->initialGlobalVolume = MAX_VOLUME;
}

// Reads the module header into the song; gives the file's pattern count.
bool readModuleHeader(Song* song, Reader& reader, int32_t* filePatternCount) {
    uint8_t header[MODULE_HEADER_BYTES];
    if (!seekTo(reader, HEADER_SIZE_OFFSET) || !readBytes(reader, header, sizeof header)) {
        return false;
    }
    const uint16_t channelCount = readLe16(header + 8);
    const uint16_t patternCount = readLe16(header + 10);
    // The channel and voice tables hold 32 tracks; a song without tracks has no cells.
    if (channelCount == 0 || channelCount > MAX_CHANNELS) return false;
    // Order entries are bytes, so patterns past 256 could never play.
    if (patternCount > MAX_PATTERNS) return false;
    storeHeaderValues(song, header);
    // Some trackers shorten the header to the orders in use, so a small module
    // may end inside the table; what it lacks stays 0.
    if (!readBytes(reader, song->orderTable,
                   atMost<int64_t>(ORDER_TABLE_SIZE, remainingBytes(reader)))) {
        return false;
    }
    *filePatternCount = patternCount;
    return seekTo(reader, int64_t{HEADER_SIZE_OFFSET} + readLe32(header));
}

// Unpacks count cells from packed bytes; gives the bytes used, or -1 when the
// bytes run out first.
int64_t unpackCells(const uint8_t* packed, int64_t available, uint8_t* cells, int64_t count) {
    int64_t used = 0;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* cell = cells + i * CELL_BYTES;
        if (used == available) return -1;
        const uint8_t first = packed[used++];
        if (first & PACKED_CELL_FLAG) {
            for (int field = 0; field < CELL_BYTES; ++field) {
                if (!(first & (1 << field))) continue;
                if (used == available) return -1;
                cell[field] = packed[used++];
            }
        } else {
            if (available - used < CELL_BYTES - 1) return -1;
            cell[0] = first;
            std::memcpy(cell + 1, packed + used, CELL_BYTES - 1);
            used += CELL_BYTES - 1;
        }
        if (cell[0] == FILE_NOTE_KEY_OFF) cell[0] = NOTE_KEY_OFF;
        if (cell[1] > MAX_INSTRUMENTS) cell[1] = 0;
    }
    return used;
}

bool allocateCells(Pattern& pattern, int32_t rowCount, int32_t channelCount) {
    pattern.rowCount = rowCount;
    if (rowCount == 0) return true;  // no cells; the replay never reads a row of it
    pattern.cells = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(rowCount) * channelCount, CELL_BYTES));
    return pattern.cells != nullptr;
}

// The packed bytes are read ahead into scratch (room for the longest packing of
// a full pattern) and the position is then set just past the cells used: the
// cell count alone decides where the pattern ends.
bool readPattern(Pattern& pattern, int32_t channelCount, Reader& reader, uint8_t* scratch) {
    uint8_t header[PATTERN_HEADER_BYTES];
    if (!readBytes(reader, header, sizeof header)) return false;
    const uint16_t rowCount = readLe16(header + 5);
    const uint16_t packedSize = readLe16(header + 7);
    if (rowCount > MAX_PATTERN_ROWS) return false;
    const int64_t cellCount = int64_t{rowCount} * channelCount;
    // Every cell takes at least one byte, so a shorter rest is a cut file.
    if (packedSize != 0 && remainingBytes(reader) < cellCount) return false;
    if (!allocateCells(pattern, rowCount, channelCount)) return false;
    if (packedSize == 0) return true;

    const int64_t start = reader.position;
    const int64_t available = atMost(remainingBytes(reader), cellCount * MAX_PACKED_CELL_BYTES);
    if (!readBytes(reader, scratch, available)) return false;
    const int64_t used = unpackCells(scratch, available, pattern.cells, cellCount);
    return used >= 0 && seekTo(reader, start + used);
}

bool readPatterns(Song* song, Reader& reader, int32_t filePatternCount) {
    song->usedPatternCount = countUsedPatterns(*song);
    song->patternCount =
        filePatternCount > song->usedPatternCount ? filePatternCount : song->usedPatternCount;
    if (song->patternCount == 0) return true;
    song->patterns = static_cast<Pattern*>(std::calloc(song->patternCount, sizeof(Pattern)));
    if (!song->patterns) return false;

    const int32_t channelCount = song->channelCount;
    bool ok = true;
    if (filePatternCount > 0) {
        auto* scratch = static_cast<uint8_t*>(
            std::malloc(size_t{MAX_PATTERN_ROWS} * channelCount * MAX_PACKED_CELL_BYTES));
        ok = scratch != nullptr;
        for (int32_t p = 0; ok && p < filePatternCount; ++p) {
            ok = readPattern(song->patterns[p], channelCount, reader, scratch);
        }
        std::free(scratch);
    }
    // Patterns the order table names but the file lacks play as empty rows.
    for (int32_t p = filePatternCount; ok && p < song->usedPatternCount; ++p) {
        ok = allocateCells(song->patterns[p], EMPTY_PATTERN_ROWS, channelCount);
    }
    return ok;
}

// Point counts past the 12 stored points are cut. A sustain or loop end that
// names no point is never reached, but a loop start beyond the points would send
// the replay's jump back past them: such flags are cleared, which changes nothing
// audible. Values past 64 would overflow the replay's 16.16 envelope steps.
void sanitizeEnvelope(EnvelopePoint* points, uint8_t& pointCount, uint8_t sustain,
                      uint8_t loopStart, uint8_t loopEnd, uint8_t& type) {
    pointCount = atMost<uint8_t>(pointCount, MAX_ENVELOPE_POINTS);
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        points[i].y = atMost<uint16_t>(points[i].y, MAX_VOLUME);
    }
    if (pointCount < 2) type = 0;
    if (sustain >= pointCount) type &= ~ENVELOPE_SUSTAIN;
    if (loopStart >= pointCount || loopEnd >= pointCount) type &= ~ENVELOPE_LOOP;
}

void readEnvelopePoints(const uint8_t* bytes, EnvelopePoint* points) {
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        points[i].x = readLe16(bytes + 4 * i);
        points[i].y = readLe16(bytes + 4 * i + 2);
    }
}

// Sample map, envelopes, envelope and vibrato parameters, fadeout.
void parseInstrumentDetails(const uint8_t* details, Instrument& instrument) {
    std::memcpy(instrument.sampleMap, details + 4, NOTE_COUNT);
    readEnvelopePoints(details + 100, instrument.volumeEnvelope);
    readEnvelopePoints(details + 148, instrument.panningEnvelope);
    const uint8_t* parameters = details + 196;
    instrument.volumePointCount = parameters[0];
    instrument.panningPointCount = parameters[1];
    instrument.volumeSustain = parameters[2];
    instrument.volumeLoopStart = parameters[3];
    instrument.volumeLoopEnd = parameters[4];
    instrument.panningSustain = parameters[5];
    instrument.panningLoopStart = parameters[6];
    instrument.panningLoopEnd = parameters[7];
    instrument.volumeType = parameters[8];
    instrument.panningType = parameters[9];
    instrument.vibratoType = parameters[10];
    instrument.vibratoSweep = parameters[11];
    instrument.vibratoDepth = parameters[12];
    instrument.vibratoRate = parameters[13];
    // Doubled within 16 bits: the top bit of the file value is lost.
    instrument.fadeout = static_cast<uint16_t>(readLe16(details + 210) * 2);
    sanitizeEnvelope(instrument.volumeEnvelope, instrument.volumePointCount,
                     instrument.volumeSustain, instrument.volumeLoopStart, instrument.volumeLoopEnd,
                     instrument.volumeType);
    sanitizeEnvelope(instrument.panningEnvelope, instrument.panningPointCount,
                     instrument.panningSustain, instrument.panningLoopStart,
                     instrument.panningLoopEnd, instrument.panningType);
}

bool readSampleHeader(Reader& reader, Sample& sample) {
    uint8_t header[SAMPLE_HEADER_READ_BYTES];
    if (!readBytes(reader, header, sizeof header)) return false;
    sample.length = readLe32(header);
    sample.loopStart = readLe32(header + 4);
    sample.loopLength = readLe32(header + 8);
    sample.volume = atMost<uint8_t>(header[12], MAX_VOLUME);
    sample.finetune = static_cast<int8_t>(header[13]);
    const uint8_t type = header[14];
    sample.panning = header[15];
    sample.relativeNote = static_cast<int8_t>(header[16]);

    sample.loopType = LOOP_NONE;
    if (type & SAMPLE_TYPE_FORWARD) sample.loopType = LOOP_FORWARD;
    if (type & SAMPLE_TYPE_PINGPONG) sample.loopType = LOOP_PINGPONG;
    sample.bits = (type & SAMPLE_TYPE_16_BIT) ? 16 : 8;
    if (sample.loopType == LOOP_NONE) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bits == 16) {
        sample.length >>= 1;
        sample.loopStart >>= 1;
        sample.loopLength >>= 1;
    }
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopType = LOOP_NONE;
    }
    return skipBytes(reader, SAMPLE_HEADER_SKIPPED_BYTES);
}

// The guard value sits at the loop end, so the loop must lie inside the sample:
// a loop starting past the end is dropped, one reaching past it is cut there.
void keepLoopInsideSample(Sample& sample) {
    if (sample.loopStart >= sample.length) {
        sample.loopType = LOOP_NONE;
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    } else if (uint64_t{sample.loopStart} + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
}

// 8-bit values read to the front of the buffer become the high bytes of 16-bit
// values in place: walking down from the end, value k (bytes 2k and 2k + 1)
// never overwrites a byte below k that is still to be read.
void widenEightBitValues(int16_t* data, uint32_t length) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    for (uint32_t k = length; k-- > 0;) {
        data[k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[k] << 8));
    }
}

void fromLittleEndian(int16_t* data, uint32_t length) {
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t k = 0; k < length; ++k) {
            const auto value = static_cast<uint16_t>(data[k]);
            data[k] = static_cast<int16_t>(static_cast<uint16_t>(value << 8 | value >> 8));
        }
    }
}

// A running 16-bit sum that wraps; for 8-bit data already in the high byte this
// equals decoding the bytes first and shifting after.
void deltaDecode(int16_t* data, uint32_t length) {
    uint16_t sum = 0;
    for (uint32_t k = 0; k < length; ++k) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(data[k]));
        data[k] = static_cast<int16_t>(sum);
    }
}

// The mixer interpolates towards the value after its position; at the loop end
// that is where the loop continues.
void writeLoopGuard(Sample& sample) {
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    if (sample.loopType == LOOP_FORWARD) sample.data[loopEnd] = sample.data[sample.loopStart];
    if (sample.loopType == LOOP_PINGPONG) sample.data[loopEnd] = sample.data[loopEnd - 1];
}

// Data beyond the end of the file shortens the sample to the values that are
// there, so the memory spent never exceeds what the file can fill.
bool readSampleData(const Song* song, Reader& reader, int32_t instrumentIndex, int32_t sampleIndex,
                    Sample& sample) {
    const uint32_t bytesPerValue = sample.bits / 8;
    const int64_t heldValues = remainingBytes(reader) / bytesPerValue;
    sample.length = static_cast<uint32_t>(atMost<int64_t>(sample.length, heldValues));
    keepLoopInsideSample(sample);
    if (sample.length == 0) {
        sample.bits = 16;
        return true;
    }
    const int64_t byteCount = int64_t{sample.length} * bytesPerValue;
    sample.data = static_cast<int16_t*>(
        std::calloc(size_t{sample.length} + SAMPLE_GUARD_VALUES, sizeof(int16_t)));
    if (!sample.data) return false;
    if (song->sampleHook) {
        song->sampleHook(sample.data, static_cast<int32_t>(byteCount), sample.bits, instrumentIndex,
                         sampleIndex);
        if (!skipBytes(reader, byteCount)) return false;
    } else if (!readBytes(reader, sample.data, byteCount)) {
        return false;
    }
    if (sample.bits == 8) {
        widenEightBitValues(sample.data, sample.length);
    } else {
        fromLittleEndian(sample.data, sample.length);
    }
    // The hook gives plain values; the file gives differences.
    if (!song->sampleHook) deltaDecode(sample.data, sample.length);
    sample.bits = 16;
    writeLoopGuard(sample);
    return true;
}

bool readSamples(const Song* song, Reader& reader, int32_t instrumentIndex,
                 Instrument& instrument) {
    for (int s = 0; s < instrument.sampleCount; ++s) {
        instrument.samples[s] = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
        if (!instrument.samples[s] || !readSampleHeader(reader, *instrument.samples[s])) {
            return false;
        }
    }
    for (int s = 0; s < instrument.sampleCount; ++s) {
        if (!readSampleData(song, reader, instrumentIndex, s, *instrument.samples[s])) {
            return false;
        }
    }
    return true;
}

bool readInstrument(const Song* song, Reader& reader, int32_t index) {
    Instrument& instrument = song->instruments[index];
    // The size checks rely on the loader's own count of the position; hooks
    // that report another one cannot be trusted with them.
    const int64_t start = reader.position;
    if (tellModuleFile(reader.file) != start) return false;
    uint8_t headerSize[4], sampleCount[2];
    if (!readBytes(reader, headerSize, sizeof headerSize) ||
        !skipBytes(reader, INSTRUMENT_NAME_AND_TYPE_BYTES) ||
        !readBytes(reader, sampleCount, sizeof sampleCount)) {
        return false;
    }
    const uint16_t count = readLe16(sampleCount);
    if (count > MAX_INSTRUMENT_SAMPLES) return false;
    instrument.sampleCount = count;
    for (int s = count; s < MAX_INSTRUMENT_SAMPLES; ++s)
        instrument.samples[s] = &emptySample;
    const int64_t sampleHeadersStart = start + readLe32(headerSize);
    if (count == 0) return seekTo(reader, sampleHeadersStart);

    uint8_t details[INSTRUMENT_DETAIL_BYTES];
    if (!readBytes(reader, details, sizeof details)) return false;
    parseInstrumentDetails(details, instrument);
    return seekTo(reader, sampleHeadersStart) && readSamples(song, reader, index, instrument);
}

bool readInstruments(Song* song, Reader& reader) {
    if (song->instrumentCount == 0) return true;
    song->instruments =
        static_cast<Instrument*>(std::calloc(song->instrumentCount, sizeof(Instrument)));
    if (!song->instruments) return false;
    for (int32_t i = 0; i < song->instrumentCount; ++i) {
        if (!readInstrument(song, reader, i)) return false;
    }
    return true;
}

void releaseInstrument(Instrument& instrument) {
    for (int s = 0; s < instrument.sampleCount; ++s) {
        Sample* sample = instrument.samples[s];
        // A refused load may stop before every slot holds its sample.
        if (!sample || sample == &emptySample) continue;
        std::free(sample->data);
        std::free(sample);
    }
}

void releaseSong(Song* song) {
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrumentCount; ++i)
            releaseInstrument(song->instruments[i]);
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (int32_t p = 0; p < song->patternCount; ++p)
            std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    std::free(song);
}

}  // namespace

bool readModule(Song* song, ModuleFile* file) {
    if (!song || !file) return false;
    Reader reader{file, measureFileSize(file), 0};
    int32_t filePatternCount = 0;
    if (!readSignature(reader)) return false;
    song->tickHandler = tickSong;
    return readModuleHeader(song, reader, &filePatternCount) &&
           readPatterns(song, reader, filePatternCount) && readInstruments(song, reader);
}

Song* loadSong(const char* fileName, SampleHook sampleHook) {
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) return nullptr;
    ModuleFile* file = openModuleFile(fileName);
    if (!file) {
        std::free(song);
        return nullptr;
    }
    song->sampleHook = sampleHook;
    const bool loaded = readModule(song, file);
    closeModuleFile(file);
    // A refused song never played, so it is released without stopping playback
    // (freeSong would also stop whatever song is playing).
    if (!loaded) {
        releaseSong(song);
        return nullptr;
    }
    return song;
}

bool freeSong(Song* song) {
    if (!song) return false;
    // Whatever song is playing stops, so no block is being rendered from
    // this one when it goes.
    waitForRefill();
    stopSong(song);
    releaseSong(song);
    return true;
}
