/*
 * Checks text drawing pixel by pixel against a second picture that simple code in the fixture
 * builds. The functions under test write into frame, expectGlyph blends the same glyphs into
 * expected, and expectFrameAsExpected compares the two and then the guard zones. Both pictures
 * start black and keep what was drawn, so a test with several visible cases clears both before
 * each one. The lookup from byte to glyph is tested separately, over all byte values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "effects2d/text.h"
#include "shared/framebuffer.h"

namespace {

TEST(GlyphIndex, AlphabetPositionsAndBlankForEverythingElse) {
    const struct {
        uint8_t c;
        int32_t glyph;
    } named[] = {{'a', 0},  {'z', 25}, {'`', 26}, {'^', 27}, {'1', 28}, {'9', 36}, {'0', 37},
                 {'.', 38}, {',', 39}, {'/', 40}, {'!', 41}, {'?', 42}, {'-', 43}, {'+', 44},
                 {'*', 45}, {'=', 46}, {'(', 47}, {')', 48}, {':', 49}, {';', 50}, {'\'', 51}};
    for (const auto& n : named)
        EXPECT_EQ(glyphIndex(n.c), n.glyph) << n.c;

    const std::string alphabet = FONT_ALPHABET;
    // The table above pins fixed numbers; this loop takes the alphabet string itself as the
    // reference, so a character's index must equal its position in it.
    for (int byte = 0; byte < 256; ++byte) {
        const size_t position =
            byte == 0 ? std::string::npos : alphabet.find(static_cast<char>(byte));
        const int32_t expected =
            position == std::string::npos ? 52 : static_cast<int32_t>(position);
        EXPECT_EQ(glyphIndex(static_cast<uint8_t>(byte)), expected) << "byte " << byte;
        // Asserted apart from the alphabet, so adding capitals, a space or high bytes to the
        // string would still fail here.
        if (byte >= 128 || (byte >= 'A' && byte <= 'Z') || byte == ' ') {
            EXPECT_EQ(glyphIndex(static_cast<uint8_t>(byte)), 52) << "byte " << byte;
        }
    }
}

// A frame with untouchable guard zones on both sides, so writes past the
// screen show up.
class TextFrame : public testing::Test {
protected:
    static constexpr int GUARD = 4096;
    static constexpr uint32_t GUARD_VALUE = 0x5A5A5A5A;
    std::vector<uint32_t> memory = std::vector<uint32_t>(PIXEL_COUNT + 2 * GUARD, GUARD_VALUE);
    // Points into memory, so memory must be declared first and must not be resized afterwards.
    uint32_t* frame = memory.data() + GUARD;
    std::vector<uint32_t> expected = std::vector<uint32_t>(PIXEL_COUNT, 0);

    void SetUp() override {
        prepareFont();
        std::fill(frame, frame + PIXEL_COUNT, 0u);
    }

    // The blend towards white, channel by channel.
    static uint32_t brightened(uint32_t pixel, int32_t level) {
        // The top byte is dropped. Level 255 gives pure white, but level 0 is not neutral: 255 *
        // 255 >> 8 is 254, so each non-zero channel loses one.
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const uint32_t c = (pixel >> shift) & 0xFF;
            out |= (((c * (255 - level)) >> 8) + level) << shift;
        }
        return out;
    }

    // Expected pixels of one glyph whose row j moves by shifts[j], clipped.
    void expectGlyph(char c, int x, int y, const int (&shifts)[5], int32_t level) {
        // A failed find returns npos, which becomes -1 here.
        const int glyph = static_cast<int>(std::string(FONT_ALPHABET).find(c));
        if (glyph < 0) return;  // outside the alphabet: a gap
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                // Glyphs lie side by side in the font, one every 6 columns with 5 of them read; a
                // zero entry is background and leaves the pixel alone.
                if (FONT_RAW[j * FONT_COLUMNS + glyph * 6 + i] == 0) continue;
                // Each font row covers two screen rows, so a glyph is 5 wide and 10 high, with
                // both halves shifted alike.
                for (int row : {y + 2 * j, y + 2 * j + 1}) {
                    const int column = x + i + shifts[j];
                    if (column < 0 || column >= SCREEN_WIDTH || row < 0 || row >= SCREEN_HEIGHT)
                        continue;
                    uint32_t& p = expected[row * SCREEN_WIDTH + column];
                    p = brightened(p, level);
                }
            }
        }
    }

    void expectFrameAsExpected(const std::string& what) {
        int mismatches = 0;
        // Stops after ten differences, so that a wholly wrong frame does not flood the log.
        for (int i = 0; i < PIXEL_COUNT && mismatches < 10; ++i) {
            if (frame[i] != expected[i]) {
                ADD_FAILURE() << what << ": pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH
                              << ") is " << std::hex << frame[i] << ", expected " << expected[i];
                ++mismatches;
            }
        }
        for (int i = 0; i < GUARD; ++i) {
            // ASSERT leaves only this helper; the calling test goes on.
            ASSERT_EQ(memory[i], GUARD_VALUE) << what << ": written before the frame";
            ASSERT_EQ(memory[GUARD + PIXEL_COUNT + i], GUARD_VALUE) << what << ": written after it";
        }
    }
};

constexpr int NO_SHEAR[5] = {0, 0, 0, 0, 0};
constexpr int SHEAR_MINUS_ONE[5] = {0, -1, -2, -3, -4};

TEST_F(TextFrame, BrightenBlendsTowardsWhiteAndClips) {
    const uint32_t starts[] = {0x000000, 0xFFFFFF, 0x80FF01};
    for (int32_t level : {0, 1, 128, 254, 255}) {
        for (uint32_t start : starts) {
            frame[100] = start;
            brightenPixel(frame, 100, 0, level);
            EXPECT_EQ(frame[100], brightened(start, level)) << std::hex << start << " " << level;
        }
    }
    // Literal results, so that a mistake in brightened itself cannot hide: for white, 255 * 127 >>
    // 8 is 126, plus 128 is 254, or 0xFE.
    frame[0] = 0;
    brightenPixel(frame, 0, 0, 128);
    EXPECT_EQ(frame[0], 0x808080u);
    frame[0] = 0xFFFFFF;
    brightenPixel(frame, 0, 0, 128);
    EXPECT_EQ(frame[0], 0xFEFEFEu);

    std::fill(frame, frame + PIXEL_COUNT, 0u);
    // A bad x need not reach a guard zone: on a 512-wide frame an unchecked (512, 0) would land on
    // the first pixel of the next row, which the frame comparison catches.
    for (const auto& [x, y] : {std::pair{-1, 0}, {512, 0}, {0, -1}, {0, 384}, {-100000, 5}}) {
        brightenPixel(frame, x, y, 255);
    }
    std::fill(expected.begin(), expected.end(), 0u);
    expectFrameAsExpected("off-screen brightening");
}

TEST_F(TextFrame, LoadingLineIsWhiteUnshearedFromColumn230) {
    drawTextLine(frame, "loading.", 256, 187, 6.0f);
    const std::string text = "loading.";
    for (size_t k = 0; k < text.size(); ++k)
        expectGlyph(text[k], 230 + 6 * int(k), 187, NO_SHEAR, 255);
    expectFrameAsExpected("loading.");
}

TEST_F(TextFrame, NothingAtTimeZeroOrFromSixteenOn) {
    // The frame is not cleared between times, since each call must leave it black. NaN is included
    // because every ordered comparison with it is false, so it can slip through a range check.
    for (float t : {0.0f, 16.0f, 16.5f, 1.0e9f, std::nanf(""), -0.5f}) {
        drawTextLine(frame, "visible?", 256, 100, t);
        expectFrameAsExpected("t = " + std::to_string(t));
    }
    drawTextLine(frame, "", 256, 100, 6.0f);
    drawTextLine(frame, nullptr, 256, 100, 6.0f);
    expectFrameAsExpected("empty and null text");
}

// One case per stage of a line's life: which characters are drawn, at what
// level, with which row shifts. The 16-character line sits at (256, 100).
struct LineStage {
    float t;
    int shown;  // characters shown (the rest of the line is not drawn)
    // A pointer to the whole array keeps its length, which expectGlyph's reference parameter
    // requires.
    const int (*shifts)[5];
    int32_t levels[16];  // 0: the character is skipped
};

TEST_F(TextFrame, LineAppearsFromTheCentreHoldsAndFadesFromTheLeft) {
    const std::string text = "abcdefghijklmnop";
    const LineStage stages[] = {
        // Appearing: half the characters, centred about column 253, the
        // first ones brightest, every row leaning left by j.
        {0.5f, 8, &SHEAR_MINUS_ONE, {127, 95, 63, 31}},
        // Settling: all of it unsheared, the last characters still brightening.
        {1.5f,
         16,
         &NO_SHEAR,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 239, 223, 207, 191, 175, 159, 143}},
        {8.0f,
         16,
         &NO_SHEAR,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        // Fading out: the first character has gone, the rest dim towards the left.
        {15.0f,
         16,
         &NO_SHEAR,
         {0, 15, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239}},
        {15.5f, 16, &SHEAR_MINUS_ONE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 31, 47, 63, 79, 95, 111}},
    };
    for (const LineStage& stage : stages) {
        std::fill(frame, frame + PIXEL_COUNT, 0u);
        std::fill(expected.begin(), expected.end(), 0u);
        drawTextLine(frame, text.c_str(), 256, 100, stage.t);
        // Half of the 6-column pitch per character shown, plus 2. With 8 shown the line starts at
        // 256 - 26 = 230, with 16 at 256 - 50 = 206; both are centred on column 253.
        const int xOffset = 2 + 3 * stage.shown;
        for (int i = 0; i < stage.shown; ++i) {
            // Skipped characters still count in shown, so they keep their place and the others do
            // not move.
            if (stage.levels[i] > 0) {
                expectGlyph(text[i], 256 + 6 * i - xOffset, 100, *stage.shifts, stage.levels[i]);
            }
        }
        expectFrameAsExpected("t = " + std::to_string(stage.t));
    }
}

TEST_F(TextFrame, CharactersOutsideTheAlphabetLeaveGaps) {
    // The two gaps count towards the length: the offset is 2 + 3 * 4, not 2 + 3 * 2.
    drawTextLine(frame, "a Bc", 100, 50, 6.0f);
    // Four characters: xoff = 14; 'a' at 86, nothing at 92 and 98, 'c' at 104.
    expectGlyph('a', 86, 50, NO_SHEAR, 255);
    expectGlyph('c', 104, 50, NO_SHEAR, 255);
    expectFrameAsExpected("a Bc");
}

TEST_F(TextFrame, LinesAtTheScreenEdgesAreClipped) {
    const std::string text = "edges!edges!edge";
    const struct {
        int x, y;
        float t;
    } places[] = {
        {0, 378, 6.0f}, {505, -4, 6.0f}, {10, 190, 0.5f}, {-200, 0, 15.9f}, {700, 383, 6.0f}};
    for (const auto& place : places) {
        std::fill(frame, frame + PIXEL_COUNT, 0u);
        std::fill(expected.begin(), expected.end(), 0u);
        drawTextLine(frame, text.c_str(), place.x, place.y, place.t);
        // The line at x = -200 matches neither branch: its 16 characters would span columns -250
        // to -156, so the expected frame stays black.
        if (place.t == 6.0f) {
            for (int i = 0; i < 16; ++i)
                expectGlyph(text[i], place.x + 6 * i - 50, place.y, NO_SHEAR, 255);
        }
        if (place.t == 0.5f) {
            // Eight characters shown, the first four lit, rows leaning left.
            const int32_t levels[] = {127, 95, 63, 31};
            // The line starts at 10 - 26 = -16, so the fourth glyph begins at column 2 and its
            // lowest row, shifted by -4, is cut at the left edge.
            for (int i = 0; i < 4; ++i)
                expectGlyph(text[i], place.x + 6 * i - 26, place.y, SHEAR_MINUS_ONE, levels[i]);
        }
        expectFrameAsExpected("at (" + std::to_string(place.x) + ", " + std::to_string(place.y) +
                              ")");
    }
}

TEST_F(TextFrame, GlyphsOutsideTheFontDrawNothing) {
    // Nothing is added to expected, so a single lit pixel fails the test.
    for (int glyph : {-1, 58, 1000})
        drawGlyph(frame, 100, 100, glyph, 0.0f, 255);
    expectFrameAsExpected("no such glyph");
}

}  // namespace
