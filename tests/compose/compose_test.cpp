#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "compose/floop.h"
#include "compose/notation.h"
#include "compose/xm_writer.h"

namespace {

// ---- an independent reader of the bytes the writer produces ----------------

class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    void seek(size_t p) {
        ok_ = ok_ && p <= b_.size();
        pos_ = p;
    }
    uint8_t u8() {
        if (pos_ >= b_.size()) {
            ok_ = false;
            return 0;
        }
        return b_[pos_++];
    }
    uint16_t u16() {
        const uint16_t low = u8();
        return static_cast<uint16_t>(low | u8() << 8);
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }
    std::string text(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>(u8());
        return s;
    }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    bool ok_ = true;
};

struct ReadSample {
    uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
    uint8_t volume, type, panning;
    int8_t finetune, relativeNote;
    std::vector<int16_t> data;
};

struct ReadInstrument {
    uint8_t sampleMap[96];
    uint16_t volumePoints[24];
    uint8_t volumePointCount, volumeType, vibratoSweep, vibratoDepth, vibratoRate;
    uint16_t fadeout;
    std::vector<ReadSample> samples;
};

struct ReadModule {
    std::string signature;
    uint16_t songLength, restart, channels, patternCount, instrumentCount, flags, speed, bpm;
    uint8_t orders[256];
    std::vector<std::vector<XmCell>> patterns;
    std::vector<int> patternRows;
    std::vector<ReadInstrument> instruments;
    bool wellFormed = false;  // every count and size agreed and the file ended exactly
};

// Unpacks `channels x rows` cells and checks they use exactly `packedSize` bytes.
bool readCells(Bytes& in, int cellCount, uint16_t packedSize, std::vector<XmCell>& cells) {
    const size_t start = in.pos();
    for (int i = 0; i < cellCount; ++i) {
        XmCell c;
        const uint8_t first = in.u8();
        if (first & 0x80) {
            if (first & 1) c.note = in.u8();
            if (first & 2) c.instrument = in.u8();
            if (first & 4) c.volume = in.u8();
            if (first & 8) c.effect = in.u8();
            if (first & 16) c.parameter = in.u8();
        } else {
            c = {first, in.u8(), in.u8(), in.u8(), in.u8()};
        }
        cells.push_back(c);
    }
    return in.ok() && in.pos() - start == packedSize;
}

ReadSample readSampleHeader(Bytes& in) {
    ReadSample s{};
    s.lengthBytes = in.u32();
    s.loopStartBytes = in.u32();
    s.loopLengthBytes = in.u32();
    s.volume = in.u8();
    s.finetune = static_cast<int8_t>(in.u8());
    s.type = in.u8();
    s.panning = in.u8();
    s.relativeNote = static_cast<int8_t>(in.u8());
    in.seek(in.pos() + 23);
    return s;
}

void readSampleData(Bytes& in, ReadSample& s) {
    int16_t value = 0;
    for (uint32_t i = 0; i < s.lengthBytes / 2; ++i) {
        value = static_cast<int16_t>(value + in.u16());
        s.data.push_back(value);
    }
}

bool readInstrument(Bytes& in, ReadInstrument& ins) {
    const size_t start = in.pos();
    const uint32_t headerSize = in.u32();
    in.seek(start + 27);
    const uint16_t sampleCount = in.u16();
    in.u32();  // sample header size
    for (uint8_t& s : ins.sampleMap)
        s = in.u8();
    for (uint16_t& v : ins.volumePoints)
        v = in.u16();
    in.seek(in.pos() + 48);  // panning points
    ins.volumePointCount = in.u8();
    in.seek(in.pos() + 7);
    ins.volumeType = in.u8();
    in.u8();  // panning type
    in.u8();  // vibrato type
    ins.vibratoSweep = in.u8();
    ins.vibratoDepth = in.u8();
    ins.vibratoRate = in.u8();
    ins.fadeout = in.u16();
    in.seek(start + headerSize);
    for (int i = 0; i < sampleCount; ++i)
        ins.samples.push_back(readSampleHeader(in));
    for (ReadSample& s : ins.samples)
        readSampleData(in, s);
    return in.ok();
}

ReadModule readModule(const std::vector<uint8_t>& bytes) {
    ReadModule m{};
    Bytes in(bytes);
    m.signature = in.text(17);
    in.seek(60);
    const uint32_t headerSize = in.u32();
    m.songLength = in.u16();
    m.restart = in.u16();
    m.channels = in.u16();
    m.patternCount = in.u16();
    m.instrumentCount = in.u16();
    m.flags = in.u16();
    m.speed = in.u16();
    m.bpm = in.u16();
    for (uint8_t& o : m.orders)
        o = in.u8();
    in.seek(60 + headerSize);
    for (int p = 0; p < m.patternCount; ++p) {
        const uint32_t patternHeader = in.u32();
        in.u8();  // packing type
        const uint16_t rows = in.u16();
        const uint16_t packedSize = in.u16();
        if (patternHeader != 9) return m;
        m.patternRows.push_back(rows);
        m.patterns.emplace_back();
        if (!readCells(in, rows * m.channels, packedSize, m.patterns.back())) return m;
    }
    m.instruments.resize(m.instrumentCount);
    for (ReadInstrument& ins : m.instruments)
        if (!readInstrument(in, ins)) return m;
    m.wellFormed = in.ok() && in.pos() == bytes.size();
    return m;
}

bool sameCell(const XmCell& a, const XmCell& b) {
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.parameter == b.parameter;
}

// ---- the writer ------------------------------------------------------------

// Two channels, two patterns, one instrument with a looped and a plain sample.
XmModule smallModule() {
    XmModule m;
    m.name = "test";
    m.channelCount = 2;
    m.restartPosition = 1;
    m.defaultSpeed = 3;
    m.defaultBpm = 140;
    m.orders = {1, 0, 1};
    XmPattern a;
    a.rowCount = 2;
    a.cells = {{49, 1, 0x40, 0x0C, 0x20},  // every field: stored plainly
               {},                         // nothing: one byte
               {XM_NOTE_KEY_OFF},
               {0, 0, 0, 0x21, 0x12}};
    XmPattern b;
    b.rowCount = 1;
    b.cells = {{96, 1, 0, 0, 0}, {0, 0, 0x65, 0, 0}};
    m.patterns = {a, b};
    XmInstrument ins;
    ins.name = "i";
    XmSample looped;
    looped.values = {0, 32767, -32768, 32767, -1, 5};  // deltas wrap around
    looped.sixteenBit = true;
    looped.loop = XM_LOOP_FORWARD;
    looped.loopStart = 2;
    looped.loopLength = 3;
    looped.volume = 40;
    looped.finetune = -77;
    looped.panning = 10;
    looped.relativeNote = -12;
    XmSample plain;
    plain.values = {100, -100};
    plain.sixteenBit = true;
    ins.samples = {looped, plain};
    ins.sampleMap[95] = 1;
    ins.volumeEnvelope.points = {{0, 64}, {10, 32}, {20, 0}};
    ins.volumeEnvelope.sustain = 1;
    ins.volumeEnvelope.type = XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN;
    ins.vibratoSweep = 7;
    ins.vibratoDepth = 8;
    ins.vibratoRate = 9;
    ins.fadeout = 0x123;
    m.instruments = {ins};
    return m;
}

TEST(XmWriter, BytesReadBackToTheSameModule) {
    const XmModule original = smallModule();
    ASSERT_EQ(validateXm(original), "");
    const ReadModule read = readModule(writeXm(original));
    ASSERT_TRUE(read.wellFormed);
    EXPECT_EQ(read.signature, "Extended Module: ");
    EXPECT_EQ(read.songLength, 3);
    EXPECT_EQ(read.restart, 1);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.flags, XM_FLAG_LINEAR_FREQUENCIES);
    EXPECT_EQ(read.speed, 3);
    EXPECT_EQ(read.bpm, 140);
    EXPECT_EQ(read.orders[0], 1);
    EXPECT_EQ(read.orders[2], 1);
    EXPECT_EQ(read.orders[3], 0);
    ASSERT_EQ(read.patterns.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
        ASSERT_EQ(read.patterns[p].size(), original.patterns[p].cells.size());
        for (size_t c = 0; c < read.patterns[p].size(); ++c)
            EXPECT_TRUE(sameCell(read.patterns[p][c], original.patterns[p].cells[c]))
                << "pattern " << p << " cell " << c;
    }
    ASSERT_EQ(read.instruments.size(), 1u);
    const ReadInstrument& ins = read.instruments[0];
    EXPECT_EQ(ins.sampleMap[95], 1);
    EXPECT_EQ(ins.sampleMap[0], 0);
    EXPECT_EQ(ins.volumePointCount, 3);
    EXPECT_EQ(ins.volumeType, 1 | 2);
    EXPECT_EQ(ins.volumePoints[2], 10);
    EXPECT_EQ(ins.volumePoints[3], 32);
    EXPECT_EQ(ins.fadeout, 0x123);
    EXPECT_EQ(ins.vibratoSweep, 7);
    EXPECT_EQ(ins.vibratoRate, 9);
    ASSERT_EQ(ins.samples.size(), 2u);
    const ReadSample& s = ins.samples[0];
    EXPECT_EQ(s.lengthBytes, 12u);
    EXPECT_EQ(s.loopStartBytes, 4u);
    EXPECT_EQ(s.loopLengthBytes, 6u);
    EXPECT_EQ(s.type, 0x11);  // forward loop, 16-bit
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.finetune, -77);
    EXPECT_EQ(s.panning, 10);
    EXPECT_EQ(s.relativeNote, -12);
    EXPECT_EQ(s.data, original.instruments[0].samples[0].values);
    EXPECT_EQ(ins.samples[1].type, 0x10);
    EXPECT_EQ(ins.samples[1].loopLengthBytes, 0u);
    EXPECT_EQ(ins.samples[1].data, original.instruments[0].samples[1].values);
}

TEST(XmWriter, ValidateNamesWhatCannotBeWritten) {
    struct Case {
        const char* what;
        void (*breakIt)(XmModule&);
    };
    const Case cases[] = {
        {"33 channels", [](XmModule& m) { m.channelCount = 33; }},
        {"order of a missing pattern", [](XmModule& m) { m.orders.push_back(2); }},
        {"restart past the end", [](XmModule& m) { m.restartPosition = 3; }},
        {"cells not rows x channels", [](XmModule& m) { m.patterns[0].cells.pop_back(); }},
        {"257 rows", [](XmModule& m) { m.patterns[1].rowCount = 257; }},
        {"loop past the end", [](XmModule& m) { m.instruments[0].samples[0].loopLength = 5; }},
        {"13 envelope points",
         [](XmModule& m) {
             auto& e = m.instruments[0].volumeEnvelope.points;
             while (e.size() < 13)
                 e.push_back({static_cast<uint16_t>(e.back().first + 1), 0});
         }},
        {"falling envelope ticks",
         [](XmModule& m) { m.instruments[0].volumeEnvelope.points[2].first = 5; }},
        {"sustain past the last point",
         [](XmModule& m) { m.instruments[0].volumeEnvelope.sustain = 3; }},
        {"envelope loop past the last point",
         [](XmModule& m) {
             XmEnvelope& e = m.instruments[0].volumeEnvelope;
             e.type |= XM_ENVELOPE_LOOP;
             e.loopEnd = 3;
         }},
        {"8-bit sample with a 16-bit value",
         [](XmModule& m) { m.instruments[0].samples[0].sixteenBit = false; }},
        {"sample map names a missing sample",
         [](XmModule& m) { m.instruments[0].sampleMap[3] = 2; }},
        {"cell names a missing instrument",
         [](XmModule& m) { m.patterns[1].cells[0].instrument = 2; }},
    };
    for (const Case& c : cases) {
        XmModule m = smallModule();
        c.breakIt(m);
        EXPECT_NE(validateXm(m), "") << c.what;
    }
}

// ---- the notation ----------------------------------------------------------

TEST(Notation, NoteNames) {
    const std::pair<const char*, int> cases[] = {{"C-0", 0},  {"C-4", 48}, {"C#4", 49}, {"A-4", 57},
                                                 {"B-7", 95}, {"H-4", -1}, {"C4", -1},  {"C-8", -1},
                                                 {"Cb4", -1}, {"", -1}};
    for (const auto& [text, note] : cases)
        EXPECT_EQ(floop::parseNote(text), note) << text;
}

TEST(Notation, ChordsMoveToTheNearestVoicing) {
    const floop::Voicing aMinor = {57, 60, 64};  // A-4 C-5 E-5
    // F shares A and C with A minor: only E moves, up to F.
    EXPECT_EQ(floop::voiceChord(floop::parseChord("F"), aMinor, 50, 67),
              (floop::Voicing{57, 60, 65}));
    // G: G-4 B-4 D-5, each voice moving down one or two semitones.
    EXPECT_EQ(floop::voiceChord(floop::parseChord("G"), aMinor, 50, 67),
              (floop::Voicing{55, 59, 62}));
    // The range wins over staying put: with nothing above 62 allowed, A minor
    // itself moves down to E-4 A-4 C-5.
    EXPECT_EQ(floop::voiceChord(floop::parseChord("Am"), aMinor, 50, 62),
              (floop::Voicing{52, 57, 60}));
}

// ---- the song --------------------------------------------------------------

class Floop : public testing::Test {
protected:
    static void SetUpTestSuite() { module = new XmModule(floop::composeFloop()); }
    static void TearDownTestSuite() { delete module; }
    static XmModule* module;

    template <typename F>
    static void forEachCell(F f) {
        for (size_t p = 0; p < module->patterns.size(); ++p)
            for (size_t i = 0; i < module->patterns[p].cells.size(); ++i)
                f(static_cast<int>(p), static_cast<int>(i / module->channelCount),
                  module->patterns[p].cells[i]);
    }
};
XmModule* Floop::module = nullptr;

// What the player does with effects: 0-D, F, G, H, K, L, P, R, T and X1/X2 act;
// E and every other letter do nothing, so the song must not rely on them.
TEST_F(Floop, UsesOnlyEffectsThePlayerImplements) {
    const std::set<int> implemented = {0x0,  0x1,  0x2,  0x3,  0x4,  0x5,  0x6, 0x7,
                                       0x8,  0x9,  0xA,  0xB,  0xC,  0xD,  0xF, 0x10,
                                       0x11, 0x14, 0x15, 0x19, 0x1B, 0x1D, 0x21};
    forEachCell([&](int p, int row, const XmCell& c) {
        EXPECT_TRUE(implemented.count(c.effect))
            << "effect " << int(c.effect) << " in pattern " << p << " row " << row;
        if (c.effect == 0x21) {
            EXPECT_TRUE(c.parameter >> 4 == 1 || c.parameter >> 4 == 2);
        }
        // Volume column 0x51..0x5F does nothing: a sign of a volume above 64.
        EXPECT_FALSE(c.volume >= 0x51 && c.volume <= 0x5F) << "pattern " << p << " row " << row;
    });
}

// One pass lasts as long as the intro's timeline (100 units of 1.6667 s), and
// the song then starts over from its beginning, as the timeline does.
TEST_F(Floop, OnePassLastsOneTimelineAndLoopsToTheStart) {
    EXPECT_EQ(module->channelCount, floop::MODULE_CHANNELS);
    EXPECT_LE(module->channelCount, XM_MAX_CHANNELS);
    EXPECT_EQ(module->flags & XM_FLAG_LINEAR_FREQUENCIES, XM_FLAG_LINEAR_FREQUENCIES);
    EXPECT_EQ(module->restartPosition, 0);
    // Without speed changes, jumps or breaks the rows of the orders are the length.
    int rows = 0;
    for (uint8_t order : module->orders)
        rows += module->patterns[order].rowCount;
    forEachCell([](int, int, const XmCell& c) {
        EXPECT_TRUE(c.effect != 0xB && c.effect != 0xD && c.effect != 0xF);
    });
    const double secondsPerRow = module->defaultSpeed * 2.5 / module->defaultBpm;
    EXPECT_DOUBLE_EQ(secondsPerRow, 0.12);
    EXPECT_NEAR(rows * secondsPerRow, 100 / 0.6, secondsPerRow);
    // The phases change at 33.3 s and 133.3 s: the music's sections within a beat.
    EXPECT_NEAR(floop::INVITATION_ROW * secondsPerRow, 20 / 0.6, 4 * secondsPerRow);
    EXPECT_NEAR(floop::CLOSING_ROW * secondsPerRow, 80 / 0.6, 4 * secondsPerRow);
}

// The master level counts on every track sounding twice: a twin channel that
// differs in any cell would change the balance, not only the level.
TEST_F(Floop, EveryTrackHasATwinPlayingTheSameCells) {
    ASSERT_EQ(module->channelCount, 2 * floop::CHANNELS);
    int notes = 0;
    for (size_t p = 0; p < module->patterns.size(); ++p) {
        const std::vector<XmCell>& cells = module->patterns[p].cells;
        for (size_t row = 0; row * module->channelCount < cells.size(); ++row)
            for (int track = 0; track < floop::CHANNELS; ++track) {
                const XmCell& a = cells[row * module->channelCount + track];
                const XmCell& b = cells[row * module->channelCount + track + floop::CHANNELS];
                EXPECT_TRUE(a.note == b.note && a.instrument == b.instrument &&
                            a.volume == b.volume && a.effect == b.effect &&
                            a.parameter == b.parameter)
                    << "pattern " << p << " row " << row << " track " << track;
                notes += a.note != XM_NOTE_NONE;
            }
    }
    EXPECT_GT(notes, 1000);
}

// The tube scene pulses on rows 0, 16, 32 and 48 of a pattern: every pattern
// must start on a bar so that the kicks fall on the beats of its rows.
TEST_F(Floop, KicksFallOnTheBeatsOfEveryPattern) {
    int kicks = 0;
    forEachCell([&](int p, int row, const XmCell& c) {
        if (c.instrument != 1 || c.note == XM_NOTE_KEY_OFF) return;  // instrument 1: the kick
        ++kicks;
        EXPECT_EQ(row % floop::ROWS_PER_BEAT, 0) << "pattern " << p << " row " << row;
    });
    EXPECT_GT(kicks, 100);
}

// Every note reaches a sample with sound in it, at a step the mixer handles.
TEST_F(Floop, EveryNotePlaysARealSampleAtAPlayableRate) {
    forEachCell([](int p, int row, const XmCell& c) {
        if (c.note == XM_NOTE_NONE || c.note == XM_NOTE_KEY_OFF) return;
        ASSERT_GE(c.instrument, 1) << "pattern " << p << " row " << row;
        ASSERT_LE(static_cast<size_t>(c.instrument), module->instruments.size());
        const XmInstrument& ins = module->instruments[c.instrument - 1];
        const XmSample& s = ins.samples.at(ins.sampleMap[c.note - 1]);
        ASSERT_FALSE(s.values.empty());
        const int realNote = c.note - 1 + s.relativeNote;
        ASSERT_TRUE(realNote >= 0 && realNote < 120) << "pattern " << p << " row " << row;
        const double period = 7680 - 64.0 * realNote - s.finetune / 2;
        const double hz = 8363 * std::pow(2.0, (4608 - period) / 768);
        EXPECT_LT(hz / 44100, 16.0) << "pattern " << p << " row " << row;
    });
}

// Rounding and a wave's curvature between two neighbouring steps.
constexpr int SEAM_SLACK = 16;

// Loops must join without a jump and one-shots must end at silence: either
// would click every time the sample wraps or ends.
TEST_F(Floop, SamplesJoinAndEndWithoutClicks) {
    for (const XmInstrument& ins : module->instruments) {
        for (const XmSample& s : ins.samples) {
            if (s.loop == XM_LOOP_NONE) {
                EXPECT_LE(std::abs(s.values.back()), 64) << ins.name;
                continue;
            }
            // The step across the join must look like the steps beside it, as
            // if the wave simply went on.
            const uint32_t start = s.loopStart, end = s.loopStart + s.loopLength;
            const int seam = s.values[start] - s.values[end - 1];
            const int before = s.values[end - 1] - s.values[end - 2];
            const int after = s.values[start + 1] - s.values[start];
            const int expected = (before + after) / 2;
            EXPECT_LE(std::abs(seam - expected), std::abs(expected) / 2 + SEAM_SLACK) << ins.name;
        }
    }
}

TEST_F(Floop, FileIsValidWellFormedAndTheSameEveryTime) {
    EXPECT_EQ(validateXm(*module), "");
    const std::vector<uint8_t> bytes = floop::floopFile();
    EXPECT_EQ(floop::floopFile(), bytes);
    const ReadModule read = readModule(bytes);
    ASSERT_TRUE(read.wellFormed);
    ASSERT_EQ(read.patterns.size(), module->patterns.size());
    for (size_t p = 0; p < read.patterns.size(); ++p)
        for (size_t c = 0; c < read.patterns[p].size(); ++c)
            ASSERT_TRUE(sameCell(read.patterns[p][c], module->patterns[p].cells[c]));
}

}  // namespace
