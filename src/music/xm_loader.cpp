// The XM reader. It alone knows the file layout: header, packed patterns,
// instrument and sample headers, delta-encoded sample data. Every read goes
// through a Reader that knows how many bytes the file holds, so counts and
// offsets from the file are checked against that before anything is allocated
// or read. It also keeps the reason for the last refusal.
#include "music/xm_loader.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char SIGNATURE[] = "Extended Module: ";
constexpr int SIGNATURE_BYTES = sizeof SIGNATURE - 1;
constexpr int32_t VERSION_OFFSET = 58;
constexpr int32_t HEADER_SIZE_OFFSET = 60;
// Versions 1.02 and 1.03 lay the file out otherwise (the instruments before the
// patterns, a one-byte row count); this reader knows only the later layout.
constexpr uint16_t FIRST_OLD_VERSION = 0x0102;
constexpr uint16_t LAST_OLD_VERSION = 0x0103;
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
// The fields up to the relative note, and the reserved byte after it.
constexpr int SAMPLE_HEADER_READ_BYTES = 18;
constexpr int SAMPLE_HEADER_SKIPPED_BYTES = 22;
constexpr int SAMPLE_HEADER_BYTES = SAMPLE_HEADER_READ_BYTES + SAMPLE_HEADER_SKIPPED_BYTES;
// A reserved byte of 0xAD marks 8-bit data packed as 4-bit ADPCM by one
// tracker, which this reader cannot decode.
constexpr uint8_t SAMPLE_RESERVED_ADPCM = 0xAD;
constexpr uint8_t SAMPLE_TYPE_FORWARD = 0x01;
constexpr uint8_t SAMPLE_TYPE_PINGPONG = 0x02;
constexpr uint8_t SAMPLE_TYPE_16_BIT = 0x10;
// The size probe starts here and doubles; hook positions are 32-bit.
constexpr int64_t FIRST_SIZE_PROBE = 4096;
constexpr int64_t MAX_FILE_BYTES = INT32_MAX;
// The tracker's tempo for a new song, used for a header BPM of 0.
constexpr uint16_t USUAL_BPM = 125;
// The longest reason: "instrument 128 has 65535 samples; at most 16 are supported".
constexpr int LOAD_FAILURE_BYTES = 96;

// Why the last load was refused; empty after one that succeeded. Plain text
// for the tools and the program to print after their own "cannot load NAME: ".
struct LoadFailure {
    char reason[LOAD_FAILURE_BYTES];
};
LoadFailure lastFailure;

void keepReason(const char* format, va_list arguments) {
    std::vsnprintf(lastFailure.reason, sizeof lastFailure.reason, format, arguments);
}

// Keep the reason and give false (or a refused pattern or instrument), so that each refusal
// is one statement.
__attribute__((format(printf, 1, 2))) bool refuse(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepReason(format, arguments);
    va_end(arguments);
    return false;
}

constexpr char NO_MEMORY[] = "not enough memory to hold it";
constexpr char UNREADABLE[] = "the file cannot be read";

bool refuseForMemory() {
    return refuse("%s", NO_MEMORY);
}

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
// every later read is short.
struct Reader {
    ModuleFile* file;
    int64_t size;
    int64_t position;
    // Set once the file has ended inside the pattern or instrument list: what
    // it lacks from there on reads as nothing, so the rest loads empty.
    bool ended;
};

// How far one pattern or instrument got: whole, cut by the end of the file
// (it and everything after it load empty), or refused (the reason is kept).
enum class PartRead { Whole, Cut, Refused };

__attribute__((format(printf, 1, 2))) PartRead refusePart(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepReason(format, arguments);
    va_end(arguments);
    return PartRead::Refused;
}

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
    if (!seekTo(reader, 0)) return refuse("%s", UNREADABLE);
    if (!readBytes(reader, signature, SIGNATURE_BYTES) ||
        std::memcmp(signature, SIGNATURE, SIGNATURE_BYTES) != 0) {
        return refuse("not an XM module");
    }
    return true;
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
    // The tempo plays as stored. A tick lasts 2.5 s / BPM, so 0 would give no
    // tick length: it plays at the format's usual tempo instead. Values past
    // the 16-bit signed field are held at its top, where a tick is already
    // only 3 frames long.
    song->defaultBpm = static_cast<int16_t>(bpm == 0 ? USUAL_BPM : atMost<int>(bpm, INT16_MAX));
    song->initialGlobalVolume = MAX_VOLUME;
}

// Reads the module header into the song; gives the file's pattern count.
bool readModuleHeader(Song* song, Reader& reader, int32_t* filePatternCount) {
    uint8_t version[2], header[MODULE_HEADER_BYTES];
    if (!seekTo(reader, VERSION_OFFSET)) return refuse("%s", UNREADABLE);
    if (!readBytes(reader, version, sizeof version) || !readBytes(reader, header, sizeof header)) {
        return refuse("the file is cut short in its header");
    }
    const uint16_t fileVersion = readLe16(version);
    if (fileVersion >= FIRST_OLD_VERSION && fileVersion <= LAST_OLD_VERSION) {
        return refuse("XM version %d.%02x files are not supported", fileVersion >> 8,
                      fileVersion & 0xFF);
    }
    const uint16_t channelCount = readLe16(header + 8);
    const uint16_t patternCount = readLe16(header + 10);
    // The channel and voice tables hold 32 tracks; a song without tracks has no cells.
    if (channelCount == 0) return refuse("the module has no channels");
    if (channelCount > MAX_CHANNELS) {
        return refuse("the module has %u channels; at most %d are supported", channelCount,
                      MAX_CHANNELS);
    }
    // Order entries are bytes, so patterns past 256 could never play.
    if (patternCount > MAX_PATTERNS) {
        return refuse("the module has %u patterns; at most %d are supported", patternCount,
                      MAX_PATTERNS);
    }
    storeHeaderValues(song, header);
    // Some trackers shorten the header to the orders in use, so a small module
    // may end inside the table; what it lacks stays 0.
    if (!readBytes(reader, song->orderTable,
                   atMost<int64_t>(ORDER_TABLE_SIZE, remainingBytes(reader)))) {
        return refuse("%s", UNREADABLE);
    }
    *filePatternCount = patternCount;
    // A file that ends where its patterns (or, without patterns, its
    // instruments) should start holds nothing of the song.
    const int64_t patternsStart = int64_t{HEADER_SIZE_OFFSET} + readLe32(header);
    const bool songFollows = patternCount > 0 || song->instrumentCount > 0;
    if (patternsStart > reader.size || (patternsStart == reader.size && songFollows)) {
        return refuse("the file is cut short before the pattern data");
    }
    return seekTo(reader, patternsStart) || refuse("%s", UNREADABLE);
}

// Packed bytes read ahead, and how far the cells have used them.
struct PackedBytes {
    const uint8_t* bytes;
    int64_t available;
    int64_t used;
    bool ranOut;  // a cell wanted a byte past the available ones
};

// The next packed byte; past the available ones, 0 (a field the file lacks).
uint8_t nextPackedByte(PackedBytes& packed) {
    if (packed.used < packed.available) return packed.bytes[packed.used++];
    packed.ranOut = true;
    return 0;
}

// Unpacks count zeroed cells. Where the bytes run out, the cell being read
// keeps the fields it got and the cells after it stay empty; false then.
bool unpackCells(PackedBytes& packed, uint8_t* cells, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if (packed.used == packed.available) return false;
        uint8_t* cell = cells + i * CELL_BYTES;
        const uint8_t first = nextPackedByte(packed);
        if (first & PACKED_CELL_FLAG) {
            for (int field = 0; field < CELL_BYTES; ++field) {
                if (first & (1 << field)) cell[field] = nextPackedByte(packed);
            }
        } else {
            cell[0] = first;
            for (int field = 1; field < CELL_BYTES; ++field)
                cell[field] = nextPackedByte(packed);
        }
        if (cell[0] == FILE_NOTE_KEY_OFF) cell[0] = NOTE_KEY_OFF;
        if (cell[1] > MAX_INSTRUMENTS) cell[1] = 0;
    }
    return !packed.ranOut;
}

bool allocateCells(Pattern& pattern, int32_t rowCount, int32_t channelCount) {
    pattern.rowCount = rowCount;
    if (rowCount == 0) return true;  // no cells; the replay never reads a row of it
    pattern.cells = static_cast<uint8_t*>(
        std::calloc(static_cast<size_t>(rowCount) * channelCount, CELL_BYTES));
    return pattern.cells != nullptr;
}

// The header's own length says where the cells start: longer headers are
// skipped over, shorter ones cannot hold the fields. The packed bytes are read
// ahead into scratch (room for the longest packing of a full pattern) and the
// position is then set just past the cells used: the cell count alone decides
// where the pattern ends. A file that ends in the pattern leaves the rest of it
// empty; one that ends in its header leaves it as a pattern the file lacks.
PartRead readPattern(Pattern& pattern, int32_t index, int32_t channelCount, Reader& reader,
                     uint8_t* scratch) {
    uint8_t header[PATTERN_HEADER_BYTES];
    if (!readBytes(reader, header, sizeof header)) {
        if (!allocateCells(pattern, EMPTY_PATTERN_ROWS, channelCount)) {
            return refusePart("%s", NO_MEMORY);
        }
        return PartRead::Cut;
    }
    const uint32_t headerLength = readLe32(header);
    const uint16_t rowCount = readLe16(header + 5);
    const uint16_t packedSize = readLe16(header + 7);
    if (headerLength < PATTERN_HEADER_BYTES) {
        return refusePart("pattern %d has a header of %u bytes; it needs %d", index, headerLength,
                          PATTERN_HEADER_BYTES);
    }
    if (rowCount > MAX_PATTERN_ROWS) {
        return refusePart("pattern %d has %u rows; at most %d are supported", index, rowCount,
                          MAX_PATTERN_ROWS);
    }
    if (!allocateCells(pattern, rowCount, channelCount)) return refusePart("%s", NO_MEMORY);
    if (!skipBytes(reader, headerLength - int64_t{PATTERN_HEADER_BYTES})) return PartRead::Cut;
    if (packedSize == 0) return PartRead::Whole;

    const int64_t cellsStart = reader.position;
    const int64_t cellCount = int64_t{rowCount} * channelCount;
    PackedBytes packed{scratch, atMost(remainingBytes(reader), cellCount * MAX_PACKED_CELL_BYTES),
                       0, false};
    if (!readBytes(reader, scratch, packed.available)) return refusePart("%s", UNREADABLE);
    const bool whole = unpackCells(packed, pattern.cells, cellCount);
    if (!seekTo(reader, cellsStart + packed.used)) return refusePart("%s", UNREADABLE);
    return whole ? PartRead::Whole : PartRead::Cut;
}

bool readPatterns(Song* song, Reader& reader, int32_t filePatternCount) {
    song->usedPatternCount = countUsedPatterns(*song);
    song->patternCount =
        filePatternCount > song->usedPatternCount ? filePatternCount : song->usedPatternCount;
    if (song->patternCount == 0) return true;
    song->patterns = static_cast<Pattern*>(std::calloc(song->patternCount, sizeof(Pattern)));
    if (!song->patterns) return refuseForMemory();

    const int32_t channelCount = song->channelCount;
    int32_t p = 0;
    if (filePatternCount > 0) {
        auto* scratch = static_cast<uint8_t*>(
            std::malloc(size_t{MAX_PATTERN_ROWS} * channelCount * MAX_PACKED_CELL_BYTES));
        if (!scratch) return refuseForMemory();
        PartRead result = PartRead::Whole;
        for (; result == PartRead::Whole && p < filePatternCount; ++p) {
            result = readPattern(song->patterns[p], p, channelCount, reader, scratch);
        }
        std::free(scratch);
        if (result == PartRead::Refused) return false;
        reader.ended = result == PartRead::Cut;
    }
    // Patterns the file lacks, because it ended early or because the order
    // table names more than it holds, play as empty rows.
    for (; p < song->patternCount; ++p) {
        if (!allocateCells(song->patterns[p], EMPTY_PATTERN_ROWS, channelCount)) {
            return refuseForMemory();
        }
    }
    return true;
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

// The caller has made sure that the whole header is in the file.
bool readSampleHeader(Reader& reader, Sample& sample) {
    uint8_t header[SAMPLE_HEADER_READ_BYTES];
    if (!readBytes(reader, header, sizeof header)) return refuse("%s", UNREADABLE);
    sample.length = readLe32(header);
    sample.loopStart = readLe32(header + 4);
    sample.loopLength = readLe32(header + 8);
    sample.volume = atMost<uint8_t>(header[12], MAX_VOLUME);
    sample.finetune = static_cast<int8_t>(header[13]);
    const uint8_t type = header[14];
    sample.panning = header[15];
    sample.relativeNote = static_cast<int8_t>(header[16]);
    // Its data is shorter than the header says, so nothing after it would be
    // found where the header puts it.
    if (header[17] == SAMPLE_RESERVED_ADPCM && !(type & SAMPLE_TYPE_16_BIT)) {
        return refuse("compressed samples are not supported");
    }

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
    return skipBytes(reader, SAMPLE_HEADER_SKIPPED_BYTES) || refuse("%s", UNREADABLE);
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
    if (!sample.data) return refuseForMemory();
    if (song->sampleHook) {
        song->sampleHook(sample.data, static_cast<int32_t>(byteCount), sample.bits, instrumentIndex,
                         sampleIndex);
        if (!skipBytes(reader, byteCount)) return refuse("%s", UNREADABLE);
    } else if (!readBytes(reader, sample.data, byteCount)) {
        return refuse("%s", UNREADABLE);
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
        if (!instrument.samples[s]) return refuseForMemory();
        if (!readSampleHeader(reader, *instrument.samples[s])) return false;
    }
    for (int s = 0; s < instrument.sampleCount; ++s) {
        if (!readSampleData(song, reader, instrumentIndex, s, *instrument.samples[s])) {
            return false;
        }
    }
    return true;
}

// An instrument whose headers (its own and its samples') the file cuts short
// is left to the caller to empty: its samples would have no data anyway.
PartRead readInstrument(const Song* song, Reader& reader, int32_t index) {
    Instrument& instrument = song->instruments[index];
    // The size checks rely on the loader's own count of the position; hooks
    // that report another one cannot be trusted with them.
    const int64_t start = reader.position;
    if (tellModuleFile(reader.file) != start) return refusePart("%s", UNREADABLE);
    uint8_t headerSize[4], sampleCount[2];
    if (!readBytes(reader, headerSize, sizeof headerSize) ||
        !skipBytes(reader, INSTRUMENT_NAME_AND_TYPE_BYTES) ||
        !readBytes(reader, sampleCount, sizeof sampleCount)) {
        return PartRead::Cut;
    }
    const uint16_t count = readLe16(sampleCount);
    if (count > MAX_INSTRUMENT_SAMPLES) {
        return refusePart("instrument %d has %u samples; at most %d are supported", index + 1,
                          count, MAX_INSTRUMENT_SAMPLES);
    }
    instrument.sampleCount = count;
    for (int s = count; s < MAX_INSTRUMENT_SAMPLES; ++s)
        instrument.samples[s] = &emptySample;
    const int64_t sampleHeadersStart = start + readLe32(headerSize);
    if (count == 0) {
        return seekTo(reader, sampleHeadersStart) ? PartRead::Whole : refusePart("%s", UNREADABLE);
    }

    uint8_t details[INSTRUMENT_DETAIL_BYTES];
    if (!readBytes(reader, details, sizeof details)) return PartRead::Cut;
    parseInstrumentDetails(details, instrument);
    if (sampleHeadersStart + int64_t{count} * SAMPLE_HEADER_BYTES > reader.size) {
        return PartRead::Cut;
    }
    if (!seekTo(reader, sampleHeadersStart)) return refusePart("%s", UNREADABLE);
    return readSamples(song, reader, index, instrument) ? PartRead::Whole : PartRead::Refused;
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

// As if the file had given the instrument no samples.
void makeInstrumentEmpty(Instrument& instrument) {
    releaseInstrument(instrument);
    instrument = Instrument{};
    for (Sample*& slot : instrument.samples)
        slot = &emptySample;
}

bool readInstruments(Song* song, Reader& reader) {
    if (song->instrumentCount == 0) return true;
    song->instruments =
        static_cast<Instrument*>(std::calloc(song->instrumentCount, sizeof(Instrument)));
    if (!song->instruments) return refuseForMemory();
    for (int32_t i = 0; i < song->instrumentCount; ++i) {
        const PartRead result = reader.ended ? PartRead::Cut : readInstrument(song, reader, i);
        if (result == PartRead::Refused) return false;
        if (result == PartRead::Cut) {
            makeInstrumentEmpty(song->instruments[i]);
            reader.ended = true;
        }
    }
    return true;
}

}  // namespace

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

bool readModule(Song* song, ModuleFile* file) {
    lastFailure.reason[0] = '\0';
    if (!song || !file) return refuse("%s", UNREADABLE);
    Reader reader{file, measureFileSize(file), 0, false};
    int32_t filePatternCount = 0;
    if (!readSignature(reader)) return false;
    return readModuleHeader(song, reader, &filePatternCount) &&
           readPatterns(song, reader, filePatternCount) && readInstruments(song, reader);
}

Song* readSongFile(const char* fileName, SampleHook sampleHook) {
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) {
        refuseForMemory();
        return nullptr;
    }
    ModuleFile* file = openModuleFile(fileName);
    if (!file) {
        refuse("the file cannot be opened");
        std::free(song);
        return nullptr;
    }
    song->sampleHook = sampleHook;
    const bool loaded = readModule(song, file);
    closeModuleFile(file);
    if (!loaded) {
        releaseSong(song);
        return nullptr;
    }
    return song;
}

const char* loadFailure() {
    return lastFailure.reason;
}
