/*
 * Tests the XM loader on module files built in memory, from plain good ones to files with values
 * out of range or with their end cut off. A test describes a module as an XmModule, writeXm turns
 * it into bytes, and the fixture's load registers those bytes with the memory file hooks and runs
 * loadSong on them. Where a value has to be wrong in the bytes themselves, a test patches or cuts
 * them at offsets that layoutOfXm gives. The checks then compare fields of the Song, the sound it
 * renders or the text of loadFailure. Hooks and voices are global state, so the fixture sets them
 * up and takes them down around each test.
 */
#include "music/xm_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compose/xm_writer.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_life.h"
#include "music/song_render.h"
#include "music/voice_update.h"
#include "support/module_state.h"

namespace {

// Lets a unique_ptr give a song back through freeSong, the counterpart of loadSong, instead of a
// plain delete.
struct SongDeleter {
    void operator()(Song* song) const { freeSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;

// The fixture's loads share this one name, and a test may load several times, so addMemoryFile has
// to accept a name it already holds.
constexpr const char* MODULE_NAME = "module.xm";

// Owns the file bytes and the global hooks for the length of one test. A test that swaps the hooks
// itself needs no clean-up of its own, because TearDown clears them.
class XmLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from a known state, so that a test does not depend on which one ran before it in
        // the same process.
        resetModuleState();
        installMemoryFileHooks();
    }
    void TearDown() override {
        clearVoices();  // no voice may keep a sample of a song that is gone
        clearMemoryFiles();
        // Five nulls leave no hooks installed, the state in which loadSong fails even for a
        // registered name.
        setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Loads the bytes through the memory hooks; the file is always closed again.
    SongPtr load(const std::vector<uint8_t>& bytes, SampleHook hook = nullptr) {
        // The copy lives in the fixture, so the pointer registered below stays valid after the
        // call even when the caller passed a temporary, as the XmModule overload does.
        bytes_ = bytes;
        EXPECT_TRUE(addMemoryFile(MODULE_NAME, bytes_.data(), bytes_.size()));
        SongPtr song(loadSong(MODULE_NAME, hook));
        // Checked before the return and whether or not a song came back, so a refusal that forgets
        // to close its file fails the test too.
        EXPECT_EQ(openMemoryFileCount(), 0) << "the load left its file open";
        return song;
    }
    // Writes the module to bytes first; a module with deliberately wrong counts or sizes therefore
    // reaches the loader as a wrong file.
    SongPtr load(const XmModule& module, SampleHook hook = nullptr) {
        return load(writeXm(module), hook);
    }

private:
    std::vector<uint8_t> bytes_;
};

// The values are in the sample's own width: an 8-bit 3 is loaded as 3 << 8 = 768, a 16-bit 3 stays
// 3.
XmSample sampleOf(std::vector<int16_t> values, bool sixteenBit = false) {
    XmSample sample;
    sample.values = std::move(values);
    sample.sixteenBit = sixteenBit;
    return sample;
}

// Builds the smallest module that carries samples: one pattern of one row, and one instrument that
// holds them. The instrument is always index 0.
XmModule moduleWithSamples(std::vector<XmSample> samples) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    XmInstrument instrument;
    instrument.samples = std::move(samples);
    module.instruments.push_back(instrument);
    return module;
}

// Takes the points as (x, y) pairs. Sustain and loop ends are point indices, not x positions, and
// nothing is checked here, so a test can pass indices that name no point.
XmEnvelope envelope(std::vector<std::pair<uint16_t, uint16_t>> points, uint8_t sustain,
                    uint8_t loopStart, uint8_t loopEnd, uint8_t type) {
    XmEnvelope result;
    result.points = std::move(points);
    result.sustain = sustain;
    result.loopStart = loopStart;
    result.loopEnd = loopEnd;
    result.type = type;
    return result;
}

// Gives 0, step, 2 * step and so on, kept within 16 bits by the remainder. The remainder keeps the
// sign in C++, so ramp(5, -7) is 0, -7, -14, -21, -28.
std::vector<int16_t> ramp(size_t count, int step) {
    std::vector<int16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = int16_t(int(i) * step % 32768);
    return values;
}

// What every loaded song guarantees whatever its file said; reading every value
// up to the end of each buffer lets the sanitizers check the sizes too.
void expectSongInvariants(const Song& song) {
    // An ASSERT in a helper leaves only the helper, not the test that called it. It is used here
    // where the checks after it would index or multiply with a bad value.
    ASSERT_GE(song.channelCount, 1);
    ASSERT_LE(song.channelCount, MAX_CHANNELS);
    EXPECT_LE(song.songLength, ORDER_TABLE_SIZE);
    EXPECT_LE(song.patternCount, MAX_PATTERNS);
    // Every pattern the order table can reach has to exist, so playback can index patterns by an
    // order without a check of its own.
    EXPECT_GE(song.patternCount, song.usedPatternCount);
    for (int i = 0; i < song.songLength; ++i)
        EXPECT_LT(song.orderTable[i], song.patternCount);
    // A tempo of 0 has no tick length, so it must not survive the load.
    EXPECT_GE(song.defaultBpm, 1);
    for (int p = 0; p < song.patternCount; ++p) {
        const Pattern& pattern = song.patterns[p];
        ASSERT_LE(pattern.rowCount, MAX_PATTERN_ROWS);
        // Null cells and zero rows go together, both ways: a pattern with rows always has cells to
        // read, and one without rows has none to free or visit.
        ASSERT_EQ(pattern.cells == nullptr, pattern.rowCount == 0);
        const int cells = pattern.rowCount * song.channelCount;
        // Byte 1 of a cell is its instrument number. Up to 128 is kept, and 0 stands for none.
        for (int c = 0; c < cells; ++c)
            EXPECT_LE(pattern.cells[c * CELL_BYTES + 1], 128);
    }
    ASSERT_LE(song.instrumentCount, MAX_INSTRUMENTS);
    for (int i = 0; i < song.instrumentCount; ++i) {
        const Instrument& instrument = song.instruments[i];
        ASSERT_LE(instrument.sampleCount, MAX_INSTRUMENT_SAMPLES);
        // Unused slots point at the shared emptySample instead of null, so looking up any of the
        // slots gives a sample that can be read.
        for (int s = instrument.sampleCount; s < MAX_INSTRUMENT_SAMPLES; ++s) {
            EXPECT_EQ(instrument.samples[s], &emptySample);
        }
        EXPECT_LE(instrument.volumePointCount, MAX_ENVELOPE_POINTS);
        EXPECT_LE(instrument.panningPointCount, MAX_ENVELOPE_POINTS);
        for (int s = 0; s < instrument.sampleCount; ++s) {
            const Sample& sample = *instrument.samples[s];
            EXPECT_EQ(sample.bits, 16);
            EXPECT_LE(sample.volume, MAX_VOLUME);
            // Widened to 64 bits because a 32-bit sum could wrap and pass: 0xFFFFFFF0 + 0x20 is
            // 0x10 in 32 bits.
            ASSERT_LE(uint64_t{sample.loopStart} + sample.loopLength, sample.length);
            // An empty sample owns no buffer, not even the guard values, so the reads below must
            // be skipped for it.
            if (sample.length == 0) {
                EXPECT_EQ(sample.data, nullptr);
                continue;
            }
            ASSERT_NE(sample.data, nullptr);
            // Holds for samples without a loop too, since the loader gives those a loop range that
            // spans the whole sample.
            EXPECT_GE(sample.loopLength, 1u);
            int64_t sum = 0;
            for (uint32_t k = 0; k < sample.length + SAMPLE_GUARD_VALUES; ++k)
                sum += sample.data[k];
            // Starts one past length, because data[length] may hold the loop's guard value: a
            // forward loop that ends at the last value stores a copy of its first value there.
            for (uint32_t k = sample.length + 1; k < sample.length + SAMPLE_GUARD_VALUES; ++k) {
                EXPECT_EQ(sample.data[k], 0);
            }
            (void)sum;
        }
    }
}

// Cells are stored row by row with the channels side by side: with 3 channels, row 3, channel 1 is
// cell 3 * 3 + 1 = 10, at byte 50. The indices are not checked, and the pattern must have rows,
// since cells is null otherwise.
const uint8_t* cellAt(const Song& song, int pattern, int row, int channel) {
    return song.patterns[pattern].cells + (row * song.channelCount + channel) * CELL_BYTES;
}

// The first frames of the song as playback renders them.
std::vector<int16_t> renderStart(Song* song, int32_t frames) {
    // The rate comes first, then the voices of an earlier render are dropped and the song is
    // rewound. Without this two songs rendered one after the other would not start alike, and
    // comparing their output would mean nothing.
    setOutputRate(44100);
    clearVoices();
    resetSongPlayback(song);
    // Two values a frame, for left and right; the float buffer is the mixer's working space and
    // the 16-bit one takes the result.
    std::vector<float> mix(2 * static_cast<size_t>(frames));
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    renderSongFrames(song, mix.data(), out.data(), frames, nullptr);
    return out;
}

// Comparisons of two renders ask this first, because two silent buffers are equal as well and
// would prove nothing.
bool anySound(const std::vector<int16_t>& out) {
    return std::any_of(out.begin(), out.end(), [](int16_t value) { return value != 0; });
}

// Sets header fields to chosen values and looks for each in the loaded song. The global volume is
// not set by the module and is expected to start at 64.
TEST_F(XmLoaderTest, ReadsTheHeaderFields) {
    XmModule module;
    module.channelCount = 6;
    module.orders = {0, 1, 0, 1};
    module.restartPosition = 2;
    module.flags = 0;
    module.defaultSpeed = 3;
    module.defaultBpm = 140;
    module.patterns = {XmPattern::filled(4, 6), XmPattern::filled(8, 6)};
    module.instruments.resize(3);
    const SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->songLength, 4);
    EXPECT_EQ(song->restartPosition, 2);
    EXPECT_EQ(song->channelCount, 6);
    EXPECT_EQ(song->instrumentCount, 3);
    EXPECT_EQ(song->flags, 0);
    EXPECT_EQ(song->defaultSpeed, 3);
    EXPECT_EQ(song->defaultBpm, 140);
    EXPECT_EQ(song->initialGlobalVolume, 64);
    EXPECT_EQ(song->orderTable[3], 1);
    EXPECT_EQ(song->patternCount, 2);
    EXPECT_EQ(song->patterns[1].rowCount, 8);
    // load passes a null hook by default, and the song keeps the hook it was loaded with.
    EXPECT_EQ(song->sampleHook, nullptr);
    expectSongInvariants(*song);
}

// The module loads once with its usual signature first, so the refusals that follow can only come
// from the changed text: a wrong first letter, a wrong last character and a text that ends early.
TEST_F(XmLoaderTest, RefusesAnythingButTheExactSignature) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    EXPECT_NE(load(module), nullptr);
    for (const char* signature : {"extended Module: ", "Extended Module:_", "Extended Module"}) {
        module.signature = signature;
        EXPECT_EQ(load(module), nullptr) << signature;
    }
    // A file of no bytes can still be registered and opened; it is the loader that has to turn it
    // down.
    EXPECT_EQ(load(std::vector<uint8_t>{}), nullptr);
}

// Each of the two failures is tested with the file registered, so the first can only be the
// unknown name and the second only the lack of hooks. The order matters, as the hooks are gone
// after the second step.
TEST_F(XmLoaderTest, FailsWithoutHooksOrFile) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    const std::vector<uint8_t> bytes = writeXm(module);
    ASSERT_TRUE(addMemoryFile(MODULE_NAME, bytes.data(), bytes.size()));
    EXPECT_EQ(loadSong("other.xm", nullptr), nullptr);
    setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(loadSong(MODULE_NAME, nullptr), nullptr);
}

TEST_F(XmLoaderTest, FreeSongOfNullIsFalse) {
    EXPECT_FALSE(freeSong(nullptr));
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    // release gives up ownership before freeSong runs; with get the SongPtr would free the same
    // song a second time.
    EXPECT_TRUE(freeSong(load(module).release()));
}

// The used count is the highest order plus one, and the total is the larger of that and the file's
// own count. Orders {0, 5, 1} use 6 patterns, so with 2 in the file another 4 are made; orders {0}
// use 1, but the 3 in the file stay.
TEST_F(XmLoaderTest, PatternCountCoversTheOrderTable) {
    struct Case {
        std::vector<uint8_t> orders;
        int filePatterns;
        int used, total;
    };
    const Case cases[] = {
        {{0, 5, 1}, 2, 6, 6},  // patterns 2..5 are made up
        {{0}, 3, 1, 3},        // extra patterns in the file are kept
        {{}, 2, 0, 2},         // no song, no used patterns
    };
    for (const Case& c : cases) {
        XmModule module;
        module.orders = c.orders;
        for (int p = 0; p < c.filePatterns; ++p) {
            // Gives the file's patterns 2, 3, 4 rows and so on, which keeps them apart from the
            // 64-row patterns the loader makes up.
            module.patterns.push_back(XmPattern::filled(uint16_t(2 + p), module.channelCount));
        }
        const SongPtr song = load(module);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->usedPatternCount, c.used);
        EXPECT_EQ(song->patternCount, c.total);
        for (int p = c.filePatterns; p < c.total; ++p) {
            EXPECT_EQ(song->patterns[p].rowCount, 64);
            // A made-up pattern must be cleared memory, not just allocated: 64 rows of cells with
            // every byte 0.
            const std::vector<uint8_t> zeros(64 * module.channelCount * CELL_BYTES, 0);
            EXPECT_EQ(std::memcmp(song->patterns[p].cells, zeros.data(), zeros.size()), 0);
        }
        expectSongInvariants(*song);
    }
}

// A first byte with its high bit set is a mask whose low five bits say which of note, instrument,
// volume, effect and parameter follow: 0x91 announces bits 0 and 4, so a note and a parameter. Any
// other first byte is itself the note, and the four remaining bytes follow whatever the note is.
TEST_F(XmLoaderTest, UnpacksBothCellEncodings) {
    XmModule module;
    module.channelCount = 2;
    XmPattern pattern;
    pattern.rowCount = 3;
    pattern.rawData = std::vector<uint8_t>{
        0x80,                         // row 0: empty
        0x91, 49,  0x0C,              // note and parameter only
        0x00, 1,   0x40, 0x0F, 0x06,  // row 1: unpacked, note 0 still takes four bytes
        97,   128, 0,    0,    0,     // unpacked key off, instrument 128 stays
        0x83, 97,  129,               // row 2: packed key off, instrument 129 is none
        0x9F, 96,  255,  0x10, 0x0A, 0xFF,
    };
    // The second pattern acts as a marker: a decoder that reads one byte too many or too few in
    // the first would find the wrong values in it.
    module.patterns = {pattern, XmPattern::filled(1, 2)};
    module.patterns[1].cell(0, 1) = {12, 3, 0, 0, 0};
    const SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    // Fields the mask leaves out are 0. The file's key off 97 is stored as 255, and the
    // instruments 129 and 255, which are past the limit of 128, become 0.
    const uint8_t expected[3][2][5] = {
        {{0, 0, 0, 0, 0}, {49, 0, 0, 0, 0x0C}},
        {{0, 1, 0x40, 0x0F, 0x06}, {255, 128, 0, 0, 0}},
        {{255, 0, 0, 0, 0}, {96, 0, 0x10, 0x0A, 0xFF}},
    };
    for (int row = 0; row < 3; ++row) {
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(std::memcmp(cellAt(*song, 0, row, channel), expected[row][channel], 5), 0)
                << "row " << row << " channel " << channel;
        }
    }
    // The next pattern starts right after the last cell.
    EXPECT_EQ(cellAt(*song, 1, 0, 1)[0], 12);
    EXPECT_EQ(cellAt(*song, 1, 0, 1)[1], 3);
}

// Writes the same cells in the three ways the writer knows and expects the same result, with key
// off translated in each.
TEST_F(XmLoaderTest, EveryPackingGivesTheSameCells) {
    XmModule module;
    module.channelCount = 3;
    XmPattern pattern = XmPattern::filled(4, 3);
    pattern.cell(0, 0) = {49, 1, 0x30, 0x0F, 0x06};
    pattern.cell(1, 2) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};
    pattern.cell(3, 1) = {0, 0, 0, 0x0E, 0x61};
    for (XmPacking packing : {XmPacking::Compressed, XmPacking::Flagged, XmPacking::Unpacked}) {
        pattern.packing = packing;
        // The pattern is stored twice, so a wrong end of the first copy shows up as wrong cells in
        // the second.
        module.patterns = {pattern, pattern};
        const SongPtr song = load(module);
        ASSERT_NE(song, nullptr);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(cellAt(*song, p, 0, 0)[4], 0x06);
            EXPECT_EQ(cellAt(*song, p, 1, 2)[0], NOTE_KEY_OFF);
            EXPECT_EQ(cellAt(*song, p, 3, 1)[3], 0x0E);
            EXPECT_EQ(cellAt(*song, p, 3, 1)[4], 0x61);
        }
    }
}

TEST_F(XmLoaderTest, PackedSizeZeroMeansEmptyAndOtherSizesAreNoBound) {
    XmModule module;
    module.channelCount = 1;
    XmPattern empty;
    empty.rowCount = 32;  // no data: 32 empty rows, no cell bytes consumed
    XmPattern understated = XmPattern::filled(2, 1);
    understated.cell(0, 0) = {1, 2, 3, 4, 5};
    understated.cell(1, 0) = {6, 7, 8, 9, 10};
    understated.packedSize = 1;  // the cells are read whatever this says
    module.patterns = {empty, understated, XmPattern::filled(1, 1)};
    module.patterns[2].cell(0, 0).note = 60;
    // Pattern 2 is the check on the position: had the loader moved on by the stated size of 1, its
    // note 60 would not be where it is looked for.
    const SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].rowCount, 32);
    EXPECT_EQ(cellAt(*song, 1, 1, 0)[4], 10);
    EXPECT_EQ(cellAt(*song, 2, 0, 0)[0], 60);
    expectSongInvariants(*song);
}

// Gives fields values of their own, then looks at the slots after the two samples. The envelope
// indices here all name existing points, so the loader has no reason to change the types.
TEST_F(XmLoaderTest, ReadsInstrumentFieldsAndFillsEmptySlots) {
    XmModule module = moduleWithSamples({sampleOf({1, 2}), sampleOf({3})});
    XmInstrument& instrument = module.instruments[0];
    instrument.sampleMap[10] = 1;
    // An index past the two samples, and past the 16 slots as well; the loader is expected to keep
    // it as stored, so code that uses the map cannot take its entries as valid slots.
    instrument.sampleMap[95] = 20;
    instrument.volumeEnvelope = envelope({{0, 64}, {10, 32}, {20, 0}}, 1, 0, 1, 7);
    instrument.panningEnvelope = envelope({{0, 32}, {5, 0}}, 0, 0, 1, 5);
    instrument.vibratoType = 2;
    instrument.vibratoSweep = 3;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 5;
    instrument.samples[1].volume = 40;
    instrument.samples[1].finetune = -16;
    instrument.samples[1].panning = 200;
    instrument.samples[1].relativeNote = -12;
    const SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    const Instrument& loaded = song->instruments[0];
    EXPECT_EQ(loaded.sampleCount, 2);
    // Checks the first unused slot and the last one.
    EXPECT_EQ(loaded.samples[2], &emptySample);
    EXPECT_EQ(loaded.samples[15], &emptySample);
    EXPECT_EQ(loaded.sampleMap[10], 1);
    EXPECT_EQ(loaded.sampleMap[95], 20);
    EXPECT_EQ(loaded.volumePointCount, 3);
    EXPECT_EQ(loaded.volumeEnvelope[1].x, 10);
    EXPECT_EQ(loaded.volumeEnvelope[1].y, 32);
    EXPECT_EQ(loaded.volumeSustain, 1);
    EXPECT_EQ(loaded.volumeLoopEnd, 1);
    EXPECT_EQ(loaded.volumeType, 7);
    EXPECT_EQ(loaded.panningPointCount, 2);
    EXPECT_EQ(loaded.panningEnvelope[1].x, 5);
    EXPECT_EQ(loaded.panningType, 5);
    EXPECT_EQ(loaded.vibratoType, 2);
    EXPECT_EQ(loaded.vibratoSweep, 3);
    EXPECT_EQ(loaded.vibratoDepth, 4);
    EXPECT_EQ(loaded.vibratoRate, 5);
    const Sample& second = *loaded.samples[1];
    EXPECT_EQ(second.volume, 40);
    EXPECT_EQ(second.finetune, -16);
    EXPECT_EQ(second.panning, 200);
    EXPECT_EQ(second.relativeNote, -12);
    EXPECT_EQ(second.data[0], 3 << 8);
    expectSongInvariants(*song);
}

// The loader doubles the value and keeps 16 bits: 0x0800 becomes 0x1000, while 0x9000 * 2 =
// 0x12000 loses its top bit and becomes 0x2000. 0x7FFF is the largest value that doubles without
// loss.
TEST_F(XmLoaderTest, FadeoutIsDoubledWithin16Bits) {
    for (auto [file, expected] : {std::pair{0x0800, 0x1000}, {0x9000, 0x2000}, {0x7FFF, 0xFFFE}}) {
        XmModule module = moduleWithSamples({sampleOf({0})});
        module.instruments[0].fadeout = uint16_t(file);
        const SongPtr song = load(module);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->instruments[0].fadeout, expected) << std::hex << file;
    }
}

// Tries 0, 1 and 2 points with the envelope switched on in the file. A single point has no segment
// to follow, so the type must come back as 0; with two it stays on.
TEST_F(XmLoaderTest, EnvelopeWithFewerThanTwoPointsIsOff) {
    for (int points = 0; points <= 2; ++points) {
        XmModule module = moduleWithSamples({sampleOf({0})});
        for (int i = 0; i < points; ++i) {
            module.instruments[0].volumeEnvelope.points.push_back({uint16_t(i * 10), 64});
            module.instruments[0].panningEnvelope.points.push_back({uint16_t(i * 10), 32});
        }
        module.instruments[0].volumeEnvelope.type = ENVELOPE_ON;
        module.instruments[0].panningEnvelope.type = ENVELOPE_ON;
        const SongPtr song = load(module);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->instruments[0].volumeType, points < 2 ? 0 : ENVELOPE_ON);
        EXPECT_EQ(song->instruments[0].panningType, points < 2 ? 0 : ENVELOPE_ON);
    }
}

// An instrument without samples has only its short first part; whatever lies between that and its
// stated size must be stepped over, not read as fields.
TEST_F(XmLoaderTest, InstrumentWithoutSamplesReadsOnly29BytesThenSkipsToItsSize) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    XmInstrument empty;
    empty.headerSize = XM_INSTRUMENT_HEADER_BYTES;  // padded; the padding must not be read
    XmInstrument next;
    next.samples = {sampleOf({5, 6})};
    module.instruments = {empty, next};
    std::vector<uint8_t> bytes = writeXm(module);
    // Plant a sample-header-size field and envelope data in the padding.
    const size_t start = layoutOfXm(module).instrumentStarts[0];
    // Just after the 29 bytes, where an instrument with samples keeps its sample header size. A
    // loader that read on would take this huge number as a size.
    putLe32(bytes, start + 29, 0xFFFFFFFF);
    // In a full XM instrument header this byte is the number of volume points, so reading it would
    // give 9 instead of the 0 expected below.
    bytes[start + 225] = 9;
    const SongPtr song = load(bytes);
    ASSERT_NE(song, nullptr);
    const Instrument& loaded = song->instruments[0];
    EXPECT_EQ(loaded.sampleCount, 0);
    EXPECT_EQ(loaded.volumePointCount, 0);
    for (Sample* slot : loaded.samples)
        EXPECT_EQ(slot, &emptySample);
    // The second instrument is found only if the first was skipped by its stated size, padding
    // included.
    EXPECT_EQ(song->instruments[1].samples[0]->data[1], 6 << 8);
}

TEST_F(XmLoaderTest, MoreThanSixteenSamplesIsRefused) {
    XmModule module = moduleWithSamples({sampleOf({1})});
    // Puts a good copy in front, so the bad count is met when one instrument with its sample is
    // already loaded and has to be given up along with the rest.
    module.instruments.insert(module.instruments.begin(), module.instruments[0]);
    module.instruments[1].sampleCount = 17;
    EXPECT_EQ(load(module), nullptr);
    module.instruments[1].sampleCount = 16;
    // The limit itself loads: 16 samples fill every slot. The count and the list are set together,
    // since sampleCount states the number apart from the list.
    module.instruments[1].samples.assign(16, sampleOf({2}));
    EXPECT_NE(load(module), nullptr);
}

// Only the low two bits of the type choose the loop. Where there is none, the start and length in
// the file are dropped and replaced by 0 and the sample's length.
TEST_F(XmLoaderTest, LoopTypeAndLengthRules) {
    struct Case {
        uint8_t typeBits;
        uint32_t loopStart, loopLength;  // in values
        uint8_t loopType;
        uint32_t expectedStart, expectedLength;
    };
    const Case cases[] = {
        {0, 3, 4, LOOP_NONE, 0, 10},  // no loop: the whole sample
        {1, 3, 4, LOOP_FORWARD, 3, 4},  {2, 3, 4, LOOP_PINGPONG, 3, 4},
        {3, 3, 4, LOOP_PINGPONG, 3, 4},  // both bits: ping-pong
        {1, 3, 0, LOOP_NONE, 0, 10},     // loop of length 0: no loop
        {2, 6, 0, LOOP_NONE, 0, 10},
    };
    // Both widths must give the same numbers, since the loaded fields count values whatever the
    // file's unit was.
    for (bool sixteenBit : {false, true}) {
        for (const Case& c : cases) {
            XmSample sample = sampleOf(ramp(10, 3), sixteenBit);
            sample.loop = c.typeBits;
            sample.loopStart = c.loopStart;
            sample.loopLength = c.loopLength;
            const SongPtr song = load(moduleWithSamples({sample}));
            ASSERT_NE(song, nullptr);
            const Sample& loaded = *song->instruments[0].samples[0];
            SCOPED_TRACE(testing::Message()
                         << "type " << int(c.typeBits) << " 16-bit " << sixteenBit);
            EXPECT_EQ(loaded.length, 10u);
            EXPECT_EQ(loaded.loopType, c.loopType);
            EXPECT_EQ(loaded.loopStart, c.expectedStart);
            EXPECT_EQ(loaded.loopLength, c.expectedLength);
            EXPECT_EQ(loaded.bits, 16);
        }
    }
}

// XM stores the length and loop fields in bytes, so 500 values of 16 bits are written as 1000 and
// have to be halved when loaded.
TEST_F(XmLoaderTest, SixteenBitSampleFieldsAreHalved) {
    XmSample sample = sampleOf(ramp(500, 7), true);
    sample.loop = 1;
    sample.loopStart = 100;
    sample.loopLength = 250;
    const XmModule module = moduleWithSamples({sample});
    const std::vector<uint8_t> bytes = writeXm(module);
    const size_t header = layoutOfXm(module).sampleHeaderStarts[0][0];
    ASSERT_EQ(bytes[header] | bytes[header + 1] << 8, 1000);  // the file counts bytes
    const SongPtr song = load(bytes);
    ASSERT_NE(song, nullptr);
    const Sample& loaded = *song->instruments[0].samples[0];
    EXPECT_EQ(loaded.length, 500u);
    EXPECT_EQ(loaded.loopStart, 100u);
    EXPECT_EQ(loaded.loopLength, 250u);
    // Stops at the loop's end, 100 + 250 = 350: data[350] no longer holds its own value 2450 but
    // the guard value copied from data[100].
    for (uint32_t k = 0; k < 350; ++k)
        ASSERT_EQ(loaded.data[k], int16_t(k * 7)) << k;
}

// Each stored number is the difference from the value before it, and the sum wraps in the sample's
// own width. In 8 bits 0x10, 0x10, 0xF0 gives 16, 32, 16, which is widened by 256 to 4096, 8192,
// 4096.
TEST_F(XmLoaderTest, DecodesDeltas) {
    XmSample eightBit;
    eightBit.rawData = std::vector<uint8_t>{0x10, 0x10, 0xF0};
    eightBit.lengthBytes = 3;
    XmSample sixteenBit;
    sixteenBit.sixteenBit = true;
    // 0x7FFF then +2 wraps to -0x7FFF, then -1.
    sixteenBit.rawData = std::vector<uint8_t>{0xFF, 0x7F, 0x02, 0x00, 0xFF, 0xFF};
    sixteenBit.lengthBytes = 6;
    const SongPtr song = load(moduleWithSamples({eightBit, sixteenBit}));
    ASSERT_NE(song, nullptr);
    const int16_t* eight = song->instruments[0].samples[0]->data;
    EXPECT_EQ(eight[0], 4096);
    EXPECT_EQ(eight[1], 8192);
    EXPECT_EQ(eight[2], 4096);
    const int16_t* sixteen = song->instruments[0].samples[1]->data;
    EXPECT_EQ(sixteen[0], 0x7FFF);
    EXPECT_EQ(sixteen[1], -0x7FFF);
    EXPECT_EQ(sixteen[2], -0x8000);
    // Round trip of a full 8-bit range through the writer's encoding.
    std::vector<int16_t> values;
    // Runs through all 256 values, so the first difference is -128 and the others 1; the lowest
    // value, widened, is -32768 and still fits 16 bits.
    for (int v = -128; v < 128; ++v)
        values.push_back(int16_t(v));
    const SongPtr full = load(moduleWithSamples({sampleOf(values)}));
    ASSERT_NE(full, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(full->instruments[0].samples[0]->data[i], values[i] * 256);
}

// One value is stored at the loop's end, so that code reading a value ahead there meets what the
// loop plays next. A loop of 10 + 50 writes to data[60], which then holds 10 instead of 60.
TEST_F(XmLoaderTest, GuardValueAtTheLoopEnd) {
    struct Case {
        uint8_t loop;
        uint32_t loopStart, loopLength, length;
        int16_t expected;  // data[loopStart + loopLength]
    };
    // data[k] = k for k < length.
    const Case cases[] = {
        {1, 100, 100, 200, 100},  // forward: the loop start's value
        {2, 100, 100, 200, 199},  // ping-pong: the value before the end
        {1, 10, 50, 200, 10},     // loop end inside the sample overwrites it
        {0, 0, 0, 200, 0},        // no loop: the zero of the room
    };
    for (const Case& c : cases) {
        XmSample sample = sampleOf(ramp(c.length, 1), true);
        sample.loop = c.loop;
        sample.loopStart = c.loopStart;
        sample.loopLength = c.loopLength;
        const SongPtr song = load(moduleWithSamples({sample}));
        ASSERT_NE(song, nullptr);
        const Sample& loaded = *song->instruments[0].samples[0];
        // Taken from the loaded sample, not from the case, because a sample without a loop has its
        // range set to 0 and 200 and is checked at data[200].
        const uint32_t end = loaded.loopStart + loaded.loopLength;
        EXPECT_EQ(loaded.data[end], c.expected) << "loop type " << int(c.loop);
        for (uint32_t k = c.length + 1; k < c.length + SAMPLE_GUARD_VALUES; ++k) {
            EXPECT_EQ(loaded.data[k], 0);
        }
    }
}

// One call of the sample hook as the loader made it; the buffer is kept only to compare its
// address.
struct HookCall {
    void* buffer;
    int32_t byteCount, bits, instrumentIndex, sampleIndex;
};
// Global because the hook is a plain function with no context argument. A test must clear it
// before it loads, or it would count the calls of an earlier one.
std::vector<HookCall> hookCalls;

// Stands in for a sample source that has undelta'd data ready. It fills exactly byteCount bytes,
// in the width the loader names, which lets a test tell the hook's values from the file's.
void recordingHook(void* buffer, int32_t byteCount, int32_t bits, int32_t instrumentIndex,
                   int32_t sampleIndex) {
    hookCalls.push_back({buffer, byteCount, bits, instrumentIndex, sampleIndex});
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Plain values 1, 2, 3, ... with no delta encoding.
    if (bits == 8) {
        for (int32_t i = 0; i < byteCount; ++i)
            bytes[i] = uint8_t(i + 1);
    } else {
        for (int32_t i = 0; i < byteCount / 2; ++i) {
            // Low byte first, the order XM files use; value 300 is written as 0x2C, 0x01.
            bytes[2 * i] = uint8_t(i + 1);
            bytes[2 * i + 1] = uint8_t((i + 1) >> 8);
        }
    }
}

// With a hook, the sample data in the file must be stepped over by exactly its size, as the
// instruments after it are read from the same position on.
TEST_F(XmLoaderTest, SampleHookSuppliesPlainDataAndTheFileIsSkipped) {
    XmModule module = moduleWithSamples({sampleOf(ramp(500, 9), true), sampleOf({7, 7, 7})});
    XmInstrument second;
    second.samples = {sampleOf({}), sampleOf({1, 1, 1, 1})};
    module.instruments.push_back(second);
    module.instruments.push_back(XmInstrument{});  // must be found right after the skipped data
    module.instruments.push_back(XmInstrument{});
    module.instruments[3].samples = {sampleOf({-3})};
    hookCalls.clear();
    const SongPtr song = load(module, recordingHook);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->sampleHook, recordingHook);
    // The calls belong to samples 0 and 1 of instrument 0, sample 1 of instrument 1 and sample 0
    // of instrument 3; the empty sample still counts, so its neighbour keeps index 1.
    ASSERT_EQ(hookCalls.size(), 4u);  // the empty sample is not asked for
    // The hook writes straight into the buffer the sample keeps, so there is no copy that could go
    // astray afterwards.
    EXPECT_EQ(hookCalls[0].buffer, song->instruments[0].samples[0]->data);
    EXPECT_EQ(hookCalls[0].byteCount, 1000);
    EXPECT_EQ(hookCalls[0].bits, 16);
    EXPECT_EQ(hookCalls[0].instrumentIndex, 0);
    EXPECT_EQ(hookCalls[0].sampleIndex, 0);
    EXPECT_EQ(hookCalls[1].byteCount, 3);
    EXPECT_EQ(hookCalls[1].bits, 8);
    EXPECT_EQ(hookCalls[2].instrumentIndex, 1);
    EXPECT_EQ(hookCalls[2].sampleIndex, 1);
    EXPECT_EQ(hookCalls[3].instrumentIndex, 3);
    // No delta decoding after the hook.
    EXPECT_EQ(song->instruments[0].samples[0]->data[1], 2);
    // Summing the hook's 1, 2, 3 as differences would have made the second value 3; here value k
    // is still k + 1.
    EXPECT_EQ(song->instruments[0].samples[0]->data[499], 500);
    // Data of 8 bits from the hook is still widened: the third byte, 3, ends up as 768.
    EXPECT_EQ(song->instruments[0].samples[1]->data[2], 3 << 8);
    EXPECT_EQ(song->instruments[3].sampleCount, 1);
    expectSongInvariants(*song);
}

// --- files beyond the limits -------------------------------------------------

TEST_F(XmLoaderTest, ChannelCountMustBeOneTo32) {
    // Tests the last good and the first bad value on each side of the range.
    for (auto [channels, loads] : {std::pair{0, false}, {1, true}, {32, true}, {33, false}}) {
        XmModule module;
        module.channelCount = uint16_t(channels);
        module.patterns.push_back(XmPattern::filled(2, channels));
        EXPECT_EQ(load(module) != nullptr, loads) << channels << " channels";
    }
}

// Values out of range that playback can do without are replaced here, not refused: length 300 is
// cut to the 256 entries of the table, restart 256 becomes 0 and tempo 0 becomes 125.
TEST_F(XmLoaderTest, HeaderValuesAreClampedIntoRange) {
    XmModule module;
    module.orders.assign(256, 1);
    module.songLength = 300;
    module.restartPosition = 256;
    module.defaultBpm = 0;
    module.patterns = {XmPattern::filled(1, 4), XmPattern::filled(1, 4)};
    SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->songLength, 256);
    EXPECT_EQ(song->restartPosition, 0);
    EXPECT_EQ(song->defaultBpm, 125);
    EXPECT_EQ(song->usedPatternCount, 2);
    // Read as a signed number this would be -1 and slip under an upper limit; it has to be cut to
    // 256 like any large length. Restart 255 is the last entry of the table, and a tempo of 1000
    // is kept.
    module.songLength = 0xFFFF;  // negative as a 16-bit signed value
    module.restartPosition = 255;
    module.defaultBpm = 1000;
    song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->songLength, 256);
    EXPECT_EQ(song->restartPosition, 255);
    EXPECT_EQ(song->defaultBpm, 1000);
}

// The limits for rows and for patterns are both 256, and one more refuses the file. A pattern of 0
// rows is allowed and has null cells.
TEST_F(XmLoaderTest, PatternLimits) {
    XmModule module;
    module.channelCount = 1;
    module.patterns = {XmPattern::filled(256, 1), XmPattern::filled(0, 1)};
    module.patterns[1].packedSize = 5;  // rows 0: no cells whatever the size says
    SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].rowCount, 256);
    EXPECT_EQ(song->patterns[1].rowCount, 0);
    EXPECT_EQ(song->patterns[1].cells, nullptr);

    module.patterns = {XmPattern::filled(257, 1)};
    EXPECT_EQ(load(module), nullptr);
    module.patterns = {};
    module.patternCount = 257;  // 257 empty 9-byte headers would fit, but cannot be played
    std::vector<uint8_t> bytes = writeXm(module);
    for (int p = 0; p < 257; ++p) {
        // A complete pattern header: length 9 in four bytes, packing 0, one row, and a packed size
        // of 0, so no cells follow. As all 257 are present, only their number can be the cause of
        // the refusal.
        const uint8_t header[9] = {9, 0, 0, 0, 0, 1, 0, 0, 0};
        bytes.insert(bytes.end(), header, header + 9);
    }
    EXPECT_EQ(load(bytes), nullptr);
}

TEST_F(XmLoaderTest, InstrumentsBeyond128AreIgnored) {
    XmModule module;
    module.patterns.push_back(XmPattern::filled(1, module.channelCount));
    module.instruments.resize(128);
    // A sample in the last instrument shows that the loader reads up to index 127 and does not
    // stop just before it.
    module.instruments[127].samples = {sampleOf({1, 2, 3})};
    module.instrumentCount = 0xFFFF;  // the file holds only 128
    const SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instrumentCount, 128);
    EXPECT_EQ(song->instruments[127].samples[0]->length, 3u);
}

// Volume tests the upper end of what is allowed, panning what lies beyond it. An index that names
// no point takes away only the flag that needs it, never the whole envelope.
TEST_F(XmLoaderTest, EnvelopeCountsIndicesAndValuesAreKeptInRange) {
    XmModule module = moduleWithSamples({sampleOf({0})});
    XmEnvelope& volume = module.instruments[0].volumeEnvelope;
    for (int i = 0; i < 12; ++i)
        volume.points.push_back({uint16_t(i * 4), uint16_t(i == 3 ? 300 : 64)});
    // States more points than an envelope can have, which must be cut to 12. The y value 300 of
    // point 3 is cut to 64 in the same way.
    volume.pointCount = 200;
    volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    // Index 11 is the last of the 12 points, so sustain and loop are both valid and the type must
    // come back unchanged.
    volume.sustain = 11;
    volume.loopStart = 2;
    volume.loopEnd = 11;
    XmEnvelope& panning = module.instruments[0].panningEnvelope;
    panning.points = {{0, 0}, {4, 64}, {8, 32}};
    panning.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    panning.sustain = 3;  // names no point
    panning.loopStart = 200;
    panning.loopEnd = 1;
    SongPtr song = load(module);
    ASSERT_NE(song, nullptr);
    const Instrument& instrument = song->instruments[0];
    EXPECT_EQ(instrument.volumePointCount, 12);
    EXPECT_EQ(instrument.volumeType, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
    EXPECT_EQ(instrument.volumeEnvelope[3].y, 64);
    // Sustain 3 is one past the last of three points and the loop starts at 200, so both flags go
    // and only the envelope itself stays on.
    EXPECT_EQ(instrument.panningType, ENVELOPE_ON);

    // Now sustain names the last point and must survive, while the loop end does not, which shows
    // that the two flags are judged apart.
    panning.sustain = 2;
    panning.loopStart = 0;
    panning.loopEnd = 3;  // loop end beyond the points: the loop could never close
    song = load(module);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->instruments[0].panningType, ENVELOPE_ON | ENVELOPE_SUSTAIN);
}

// The sample has 20 values of 8 bits, so bytes and values count alike. A loop that starts inside
// is cut to what is left, 20 - 8 = 12; one that starts at or past the end is dropped.
TEST_F(XmLoaderTest, LoopsAreKeptInsideTheSample) {
    struct Case {
        uint8_t loop;
        uint32_t loopStartBytes, loopLengthBytes;
        uint8_t loopType;
        uint32_t loopStart, loopLength;
    };
    const Case cases[] = {
        {1, 8, 100, LOOP_FORWARD, 8, 12},  // cut at the end
        {2, 19, 5, LOOP_PINGPONG, 19, 1},
        {1, 20, 4, LOOP_NONE, 0, 20},             // starts at the end: no loop
        {2, 0xFFFFFFF0, 0x20, LOOP_NONE, 0, 20},  // the sum wraps in 32 bits
        {1, 4, 0xFFFFFFFF, LOOP_FORWARD, 4, 16},
    };
    for (const Case& c : cases) {
        XmSample sample = sampleOf(ramp(20, 100));
        sample.loop = c.loop;
        // These fields set the file's numbers directly, past what the writer would work out from
        // the list of values.
        sample.loopStartBytes = c.loopStartBytes;
        sample.loopLengthBytes = c.loopLengthBytes;
        const SongPtr song = load(moduleWithSamples({sample}));
        ASSERT_NE(song, nullptr);
        const Sample& loaded = *song->instruments[0].samples[0];
        SCOPED_TRACE(testing::Message()
                     << "loop " << c.loopStartBytes << " + " << c.loopLengthBytes);
        EXPECT_EQ(loaded.loopType, c.loopType);
        EXPECT_EQ(loaded.loopStart, c.loopStart);
        EXPECT_EQ(loaded.loopLength, c.loopLength);
        expectSongInvariants(*song);
    }
}

// The length is cut to what the file really has, 40 bytes, which makes 40 values in 8 bits and 20
// in 16 bits. This has to happen before the buffer is allocated, or the stated length would decide
// its size.
TEST_F(XmLoaderTest, SampleDataTheFileLacksShortensTheSample) {
    struct Case {
        bool sixteenBit;
        uint32_t lengthBytes;  // header; the file holds 40 bytes of data
        uint32_t length;
    };
    const Case cases[] = {
        {false, 100, 40},
        {true, 100, 20},
        {true, 0x7FFFFFFF, 20},  // would be a 4 GB buffer
        {false, 0xFFFFFFFF, 40},
    };
    for (const Case& c : cases) {
        XmSample sample = sampleOf(ramp(c.sixteenBit ? 20 : 40, 3), c.sixteenBit);
        sample.lengthBytes = c.lengthBytes;
        sample.loop = 1;
        sample.loopStart = 10;
        sample.loopLength = 50;
        const SongPtr song = load(moduleWithSamples({sample}));
        ASSERT_NE(song, nullptr) << c.lengthBytes;
        const Sample& loaded = *song->instruments[0].samples[0];
        EXPECT_EQ(loaded.length, c.length);
        // The loop of 10 + 50 is cut along with the sample: its length becomes 30 for 40 values
        // and 10 for 20.
        EXPECT_EQ(loaded.loopStart + loaded.loopLength, c.length);
        EXPECT_EQ(loaded.data[c.length - 1],
                  int16_t((c.length - 1) * 3 * (c.sixteenBit ? 1 : 256)));
        expectSongInvariants(*song);
    }
}

// The hook must be told the shortened size of 20 bytes: the buffer is made for that size, and a
// hook that trusted the stated one would write far past its end.
TEST_F(XmLoaderTest, SampleHookGetsOnlyWhatTheFileHolds) {
    XmSample sample = sampleOf(ramp(10, 1), true);
    sample.lengthBytes = 0x40000000;
    hookCalls.clear();
    const SongPtr song = load(moduleWithSamples({sample}), recordingHook);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].byteCount, 20);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 10u);
}

TEST_F(XmLoaderTest, HeaderAndInstrumentSizesBeyondTheFile) {
    // The header size field counts from its own position, so the patterns start at 60 plus its
    // value.
    constexpr size_t HEADER_SIZE_OFFSET = 60;
    XmModule module = moduleWithSamples({sampleOf({1})});
    std::vector<uint8_t> bytes = writeXm(module);
    putLe32(bytes, HEADER_SIZE_OFFSET, 0x7FFFFFFF);  // the patterns would start past the end
    EXPECT_EQ(load(bytes), nullptr);
    // 20 bytes of fixed fields and one entry of the order table: a header need not carry the table
    // in full.
    module.headerSize = 20 + 1;  // a table cut to the one order in use
    EXPECT_NE(load(module), nullptr);

    // An instrument header said to reach past the end is one the file cuts
    // short: the instrument has no samples, whatever it said.
    for (const bool withSamples : {true, false}) {
        module = moduleWithSamples({sampleOf({1})});
        if (!withSamples) module.instruments[0] = XmInstrument{};
        bytes = writeXm(module);
        // The first four bytes of an instrument are its size. Both kinds are tried, since one with
        // samples has more to read before the size is used than one without.
        putLe32(bytes, layoutOfXm(module).instrumentStarts[0], 0xFFFFFFF0);
        const SongPtr song = load(bytes);
        ASSERT_NE(song, nullptr) << "with samples " << withSamples;
        EXPECT_EQ(song->instruments[0].sampleCount, 0);
        expectSongInvariants(*song);
    }
}

// A small module that still reaches many paths of the loader: two pattern packings, both sample
// widths, a forward and a ping-pong loop, an envelope and an empty instrument between two full
// ones. Tests copy it and spoil one thing.
XmModule smallCompleteModule() {
    XmModule module;
    module.channelCount = 2;
    module.orders = {0, 1, 0};
    XmPattern first = XmPattern::filled(4, 2);
    first.cell(0, 0) = {49, 1, 0x40, 0, 0};
    first.cell(2, 1) = {61, 2, 0, 0x0C, 0x20};
    first.cell(3, 0) = {XM_NOTE_KEY_OFF, 0, 0, 0, 0};
    XmPattern second = XmPattern::filled(2, 2);
    second.packing = XmPacking::Unpacked;
    second.cell(1, 1) = {50, 1, 0x10, 0x0A, 0x0F};
    module.patterns = {first, second};
    XmInstrument lead;
    lead.volumeEnvelope = envelope({{0, 64}, {8, 20}, {16, 0}}, 1, 0, 1, 7);
    lead.fadeout = 0x200;
    XmSample looped = sampleOf(ramp(12, 10));
    looped.loop = 1;
    looped.loopStart = 4;
    // The loop ends at 10, before the 12 values do, so the guard value falls on a value of the
    // sample; the ping-pong loop below ends at 5 of 6 for the same effect.
    looped.loopLength = 6;
    XmSample bounced = sampleOf(ramp(6, 3000), true);
    bounced.loop = 2;
    bounced.loopStart = 1;
    bounced.loopLength = 4;
    lead.samples = {looped, bounced};
    lead.sampleMap[40] = 1;
    XmInstrument bass;
    bass.samples = {sampleOf(ramp(5, -7))};
    module.instruments = {lead, XmInstrument{}, bass};
    return module;
}

// --- files that are merely short -----------------------------------------------

// 31 instruments, each with a looped sample of its own, and a pattern that
// plays all of them in turn on four channels.
XmModule thirtyOneInstrumentModule() {
    // Lengths, slopes, widths and fadeouts change from one instrument to the next, so a mix-up
    // between neighbours shows in the fields or in the sound.
    XmModule module;
    module.defaultSpeed = 3;
    XmPattern pattern = XmPattern::filled(32, module.channelCount);
    // Row r plays instrument r + 1 on channel r % 4, so the pattern needs at least four channels.
    // The last of the 32 rows is left empty.
    for (int row = 0; row < 31; ++row)
        pattern.cell(row, row % 4) = {uint8_t(37 + row % 24), uint8_t(row + 1), 0, 0, 0};
    module.patterns.push_back(pattern);
    for (int i = 0; i < 31; ++i) {
        XmSample sample = sampleOf(ramp(64 + 8 * i, 500 + 37 * i), i % 2 == 0);
        sample.loop = 1;
        sample.loopLength = uint32_t(sample.values.size());
        XmInstrument instrument;
        instrument.samples = {sample};
        instrument.sampleMap.fill(0);
        instrument.fadeout = uint16_t(0x100 + i);
        module.instruments.push_back(instrument);
    }
    return module;
}

// A tracker that leaves out the trailing empty instruments (here, cut 24 bytes
// into the 11th of 31): the ten before the cut load whole, the rest as if
// written without samples, and the song sounds the same as that module.
TEST_F(XmLoaderTest, FileEndingInTheInstrumentListLoadsTheRestEmpty) {
    const XmModule module = thirtyOneInstrumentModule();
    std::vector<uint8_t> bytes = writeXm(module);
    // 24 bytes is inside the 29 that even an instrument without samples has, so the eleventh
    // cannot be read as a complete one.
    bytes.resize(layoutOfXm(module).instrumentStarts[10] + 24);
    XmModule withoutSamples = module;
    for (int i = 10; i < 31; ++i)
        withoutSamples.instruments[i] = XmInstrument{};

    const SongPtr cut = load(bytes);
    ASSERT_NE(cut, nullptr) << loadFailure();
    const SongPtr reference = load(withoutSamples);
    ASSERT_NE(reference, nullptr);
    expectSongInvariants(*cut);
    ASSERT_EQ(cut->instrumentCount, 31);
    for (int i = 0; i < 31; ++i) {
        const Instrument& instrument = cut->instruments[i];
        SCOPED_TRACE(testing::Message() << "instrument " << i + 1);
        ASSERT_EQ(instrument.sampleCount, i < 10 ? 1 : 0);
        // The fadeout is doubled on loading, so the first instrument has 2 * 0x100 = 512; the
        // instruments after the cut have 0.
        EXPECT_EQ(instrument.fadeout, i < 10 ? 2 * (0x100 + i) : 0);
        if (i >= 10) continue;
        const Sample& sample = *instrument.samples[0];
        ASSERT_EQ(sample.length, 64u + 8 * i);
        EXPECT_EQ(sample.data[sample.length - 1],
                  reference->instruments[i].samples[0]->data[sample.length - 1]);
    }
    // 32 rows of 3 ticks of 882 frames, the length of the pattern. 882 is 44100 * 2.5 / 125, the
    // length of a tick at tempo 125.
    const int32_t frames = 32 * 3 * 882;
    const std::vector<int16_t> sound = renderStart(cut.get(), frames);
    EXPECT_TRUE(anySound(sound));
    EXPECT_TRUE(sound == renderStart(reference.get(), frames));
}

// A file that ends inside a pattern's cells keeps the cells it holds; the
// rest of that pattern and the patterns after it are empty rows, and the
// instruments have no samples.
TEST_F(XmLoaderTest, FileEndingInAPatternLoadsTheRestEmpty) {
    XmModule module = smallCompleteModule();
    XmPattern cutPattern = XmPattern::filled(8, 2);
    cutPattern.packing = XmPacking::Unpacked;  // 5 bytes a cell: the cut is easy to place
    for (int row = 0; row < 8; ++row)
        cutPattern.cell(row, 0) = {uint8_t(30 + row), 1, 0x30, 0x0C, uint8_t(row)};
    // Pattern 0 is copied into the new list before the old one is replaced, so it is still valid
    // here.
    module.patterns = {module.patterns[0], cutPattern, XmPattern::filled(4, 2)};
    module.orders = {0, 1, 2};
    // 6 whole cells (rows 0 to 2), then the note and instrument of row 3.
    const size_t cutAt = layoutOfXm(module).patternStarts[1] + 9 + 6 * 5 + 2;
    std::vector<uint8_t> bytes = writeXm(module);
    bytes.resize(cutAt);
    const SongPtr song = load(bytes);
    ASSERT_NE(song, nullptr) << loadFailure();
    expectSongInvariants(*song);
    EXPECT_EQ(cellAt(*song, 0, 2, 1)[1], 2);  // the first pattern is whole
    ASSERT_EQ(song->patterns[1].rowCount, 8);
    for (int row = 0; row < 8; ++row) {
        const uint8_t* cell = cellAt(*song, 1, row, 0);
        std::vector<uint8_t> expected = {uint8_t(30 + row), 1, 0x30, 0x0C, uint8_t(row)};
        // The note 30 + 3 = 33 and the instrument were still in the file; the three bytes after
        // the cut read as 0.
        if (row == 3) expected = {33, 1, 0, 0, 0};
        if (row > 3) expected.assign(CELL_BYTES, 0);
        EXPECT_EQ(std::vector<uint8_t>(cell, cell + CELL_BYTES), expected) << "row " << row;
    }
    // The header of this pattern is past the cut as well, so its 4 rows are unknown and it gets
    // the default number.
    EXPECT_EQ(song->patterns[2].rowCount, EMPTY_PATTERN_ROWS);
    for (int i = 0; i < song->instrumentCount; ++i)
        EXPECT_EQ(song->instruments[i].sampleCount, 0);
}

// The header starts with its own length: a longer one is skipped over, and
// the pattern plays as the 9-byte one does.
TEST_F(XmLoaderTest, PatternHeaderLengthIsHonoured) {
    const XmModule plain = smallCompleteModule();
    XmModule padded = plain;
    for (XmPattern& pattern : padded.patterns)
        pattern.headerExtra = {0xAA, 0xBB, 0xCC};
    // Makes sure the writer really put out the 3 extra bytes for both patterns; without them the
    // comparison would be between two equal files.
    ASSERT_EQ(writeXm(padded).size(), writeXm(plain).size() + 2 * 3);
    const SongPtr reference = load(plain);
    const SongPtr song = load(padded);
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(song, nullptr) << loadFailure();
    for (int p = 0; p < 2; ++p) {
        const size_t bytes = size_t(song->patterns[p].rowCount) * song->channelCount * CELL_BYTES;
        ASSERT_EQ(song->patterns[p].rowCount, reference->patterns[p].rowCount);
        EXPECT_EQ(std::memcmp(song->patterns[p].cells, reference->patterns[p].cells, bytes), 0);
    }
    // The last sample comes after both patterns, so it is right only if the extra bytes were
    // skipped exactly.
    EXPECT_EQ(song->instruments[2].samples[0]->data[4],
              reference->instruments[2].samples[0]->data[4]);
    // The orders 0, 1, 0 play 4 + 2 + 4 = 10 rows, here taken as 6 ticks of 882 frames each, 52920
    // frames in all.
    const int32_t frames = 10 * 6 * 882;
    const std::vector<int16_t> sound = renderStart(song.get(), frames);
    EXPECT_TRUE(anySound(sound));
    EXPECT_TRUE(sound == renderStart(reference.get(), frames));
}

// The header's tempo plays as stored: the first row lasts speed x the tick
// length setTempo gives for it. Only 0, which has no tick length, is replaced.
TEST_F(XmLoaderTest, HeaderTempoPlaysAsStored) {
    struct Case {
        uint16_t fileBpm;
        int16_t bpm;
    };
    for (const Case c : {Case{20, 20}, Case{300, 300}, Case{125, 125}, Case{0, 125}}) {
        XmModule module;
        module.channelCount = 1;
        module.defaultSpeed = 6;
        module.defaultBpm = c.fileBpm;
        module.patterns = {XmPattern::filled(2, 1)};
        const SongPtr song = load(module);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->defaultBpm, c.bpm);
        setOutputRate(44100);
        // A song of its own, used only to ask setTempo for the tick length, so the expected time
        // does not come from the song under test. The output rate has to be set before this.
        Song tempo{};
        setTempo(&tempo, c.bpm);
        // Row 1 starts with the tick after the first row's six.
        std::vector<int32_t> rowStarts;
        // The lambda captures nothing, so it can serve as a plain function pointer; the vector
        // reaches it through the context. Tick 0 of a row is where the row starts.
        const TickObserver observer{
            [](void* context, int32_t frame, int32_t tickInRow, const Song*) {
                if (tickInRow == 0) static_cast<std::vector<int32_t>*>(context)->push_back(frame);
            },
            &rowStarts};
        clearVoices();
        resetSongPlayback(song.get());
        // Room for seven ticks of two values a frame: six for the first row and one for the start
        // of the second.
        std::vector<float> mix(2 * 7 * static_cast<size_t>(tempo.samplesPerTick));
        mixSongFrames(song.get(), mix.data(), 7 * tempo.samplesPerTick, &observer);
        // Just two starts, at frame 0 and after six ticks; at tempo 125 that is 6 * 882 = 5292.
        ASSERT_EQ(rowStarts.size(), 2u) << c.fileBpm;
        EXPECT_EQ(rowStarts[1], 6 * tempo.samplesPerTick) << c.fileBpm;
    }
}

// Every prefix that reaches into the patterns loads: each instrument either
// as a whole (its sample data perhaps shortened) or without samples. Shorter
// ones are refused, saying where the file ends.
TEST_F(XmLoaderTest, EveryPrefixOfAModuleLoadsOrIsRefused) {
    // Cuts the file after every possible number of bytes, so each field gets its turn at being the
    // one that is cut.
    const std::vector<uint8_t> bytes = writeXm(smallCompleteModule());
    const SongPtr whole = load(bytes);
    ASSERT_NE(whole, nullptr);
    expectSongInvariants(*whole);
    const size_t patternsStart = layoutOfXm(smallCompleteModule()).patternsStart;
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "first " << size << " bytes");
        const SongPtr song = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
        // A file that ends exactly where the patterns start is still refused; one byte more is
        // enough for it to load.
        ASSERT_EQ(song != nullptr, size > patternsStart) << loadFailure();
        if (!song) {
            // The signature is 17 bytes long, and the header's fixed fields run up to byte 80.
            // Anything longer that is still refused ends within the order table or right after it.
            const char* reason = size < 17   ? "not an XM module"
                                 : size < 80 ? "the file is cut short in its header"
                                             : "the file is cut short before the pattern data";
            EXPECT_STREQ(loadFailure(), reason);
            continue;
        }
        expectSongInvariants(*song);
        ASSERT_EQ(song->instrumentCount, whole->instrumentCount);
        for (int i = 0; i < song->instrumentCount; ++i) {
            const Instrument& cut = song->instruments[i];
            const Instrument& full = whole->instruments[i];
            // An instrument cut inside its header comes back without samples; one that has any
            // must have them all, with its other fields right.
            if (cut.sampleCount == 0) continue;
            EXPECT_EQ(cut.sampleCount, full.sampleCount) << "instrument " << i;
            EXPECT_EQ(cut.fadeout, full.fadeout) << "instrument " << i;
            for (int s = 0; s < cut.sampleCount; ++s) {
                const Sample& sample = *cut.samples[s];
                ASSERT_LE(sample.length, full.samples[s]->length);
                // The guard value does not disturb this comparison: a cut sample's loop ends at
                // the same place as the whole one's or at its own end, which the loop over k does
                // not reach.
                for (uint32_t k = 0; k < sample.length; ++k)
                    ASSERT_EQ(sample.data[k], full.samples[s]->data[k]) << "value " << k;
            }
        }
    }
}

TEST_F(XmLoaderTest, FailingSeeksRefuseTheFile) {
    const std::vector<uint8_t> bytes = writeXm(smallCompleteModule());
    ASSERT_TRUE(addMemoryFile(MODULE_NAME, bytes.data(), bytes.size()));
    // The file opens and reads as usual and only seeking fails, so the refusal comes with the file
    // already open, and the count below shows that it was closed again.
    setFileHooks(
        openMemoryFile, closeMemoryFile, readMemoryFile,
        [](void*, int32_t, int32_t) -> int32_t { return -1; }, tellMemoryFile);
    EXPECT_EQ(loadSong(MODULE_NAME, nullptr), nullptr);
    EXPECT_STREQ(loadFailure(), "the file cannot be read");
    EXPECT_EQ(openMemoryFileCount(), 0);
}

// --- refusals say why ----------------------------------------------------------

TEST_F(XmLoaderTest, EachRefusalNamesItsReason) {
    const XmModule good = smallCompleteModule();
    const XmLayout layout = layoutOfXm(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // For faults the writer can put into a file: changes a copy of the good module and writes it,
    // so sizes that depend on the change are worked out again.
    auto modified = [&](auto change) {
        XmModule module = good;
        change(module);
        return writeXm(module);
    };
    // For faults in single bytes: overwrites them in the written file without moving anything. The
    // offset plus the values must lie within the file.
    auto patched = [&](size_t offset, std::vector<uint8_t> values) {
        std::vector<uint8_t> bytes = writeXm(good);
        std::copy(values.begin(), values.end(), bytes.begin() + std::ptrdiff_t(offset));
        return bytes;
    };
    std::vector<uint8_t> headerOnly = writeXm(good);
    // Longer than the signature but shorter than the 80 bytes of fixed fields, so the reason must
    // be the header and not the signature.
    headerOnly.resize(70);
    XmModule manySamples = good;
    // Index 2 is reported as instrument 3, as instruments are counted from 1 in the messages;
    // patterns are counted from 0.
    manySamples.instruments[2].sampleCount = 23;
    const Case cases[] = {
        {"empty file", {}, "not an XM module"},
        {"other signature", modified([](XmModule& m) { m.signature = "Extended module: "; }),
         "not an XM module"},
        {"version 1.02", modified([](XmModule& m) { m.version = 0x0102; }),
         "XM version 1.02 files are not supported"},
        {"version 1.03", modified([](XmModule& m) { m.version = 0x0103; }),
         "XM version 1.03 files are not supported"},
        {"cut in the header", headerOnly, "the file is cut short in its header"},
        {"no channels", patched(68, {0, 0}), "the module has no channels"},
        {"33 channels", patched(68, {33, 0}),
         "the module has 33 channels; at most 32 are supported"},
        {"257 patterns", modified([](XmModule& m) { m.patternCount = 257; }),
         "the module has 257 patterns; at most 256 are supported"},
        {"patterns past the end", patched(60, {0xFF, 0xFF, 0xFF, 0x7F}),
         "the file is cut short before the pattern data"},
        {"257 rows", modified([](XmModule& m) { m.patterns[1] = XmPattern::filled(257, 2); }),
         "pattern 1 has 257 rows; at most 256 are supported"},
        {"8-byte pattern header", modified([](XmModule& m) { m.patterns[0].headerLength = 8; }),
         "pattern 0 has a header of 8 bytes; it needs 9"},
        {"23 samples", writeXm(manySamples),
         "instrument 3 has 23 samples; at most 16 are supported"},
        // The reserved byte of the first sample header: 4-bit packed data.
        {"compressed sample", patched(layout.sampleHeaderStarts[0][0] + 17, {0xAD}),
         "compressed samples are not supported"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes), nullptr) << c.what;
        // The reason has to be the one for this file, not one left behind by the case before it.
        EXPECT_STREQ(loadFailure(), c.reason) << c.what;
    }
    // Calls loadSong directly because load would register the file first, and here the name must
    // be unknown.
    EXPECT_EQ(loadSong("missing.xm", nullptr), nullptr);
    EXPECT_STREQ(loadFailure(), "the file cannot be opened");
    // A load that succeeds leaves no reason behind.
    EXPECT_NE(load(good), nullptr);
    EXPECT_STREQ(loadFailure(), "");
}

}  // namespace
