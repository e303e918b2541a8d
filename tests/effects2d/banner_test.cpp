/*
 * Checks a board of BANNER_COLUMNS by BANNER_ROWS cells at two levels: the brightness bytes in
 * bannerGrid, and the 5 x 5 pixel sprites that show them. Grid cases set bannerPhase and
 * bannerLineIndex, call updateBanner, and compare bannerGrid with a board that stampedBoard
 * rebuilds from the font table. Pixel cases draw into a local frame and compare it with colours
 * taken from the two sprites or blended from them. The board, phase and line index are globals, so
 * a loop over independent stages has to call SetUp again for each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "assets/text_tables.h"
#include "effects2d/banner.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/text.h"
#include "shared/framebuffer.h"
#include "support/module_state.h"

namespace {

// The grid is stored column by column, so a step of one column is BANNER_ROWS bytes. The result is
// a reference because cases write cells as well as read them.
uint8_t& cell(int column, int row) {
    return bannerGrid[BANNER_ROWS * column + row];
}

// The font is stored row by row, FONT_COLUMNS to a row, with glyphs 6 columns apart. Callers pass
// columns 0 to 4 and glyphs below 52; nothing here checks the range.
bool fontInk(int glyph, int column, int row) {
    return FONT_RAW[row * FONT_COLUMNS + 6 * glyph + column] != 0;
}

// Banner state is global; every case starts from a dark board at line 0 with
// sprites whose channels differ everywhere, so a mixed-up channel shows.
class Banner : public testing::Test {
protected:
    void SetUp() override {
        resetModuleState();
        prepareFont();
        for (int i = 0; i < 25; ++i) {
            litCellSprite[i] = 0x00FF0000u | uint32_t(0x10 + 9 * i) << 8 | uint32_t(250 - i);
            unlitCellSprite[i] = uint32_t(0x40 + i) << 16 | uint32_t(3 * i) << 8 | 0x01u;
        }
    }

    // The board as line `line` stamps it at this slide and brightness, from
    // the font alone, over a board that was otherwise `rest`.
    static std::vector<uint8_t> stampedBoard(int line, int slide, uint8_t brightness,
                                             uint8_t rest) {
        std::vector<uint8_t> board(BANNER_COLUMNS * BANNER_ROWS, rest);
        for (int c = 0; c < BANNER_COLUMNS; ++c) {
            const int along = c + slide;  // column within the 102-column line
            // A slide of -42 puts the line's first column at board column 42, and a slide of 42
            // starts the board at line column 42. The last of each 6 columns is the gap between
            // characters and keeps `rest`.
            if (along < 0 || along >= 6 * BANNER_LINE_LENGTH || along % 6 == 5) continue;
            const int glyph = glyphIndex(uint8_t(bannerLines[line][along / 6]));
            for (int j = 0; j < BANNER_ROWS; ++j) {
                if (glyph < 52 && fontInk(glyph, along % 6, j))
                    board[BANNER_ROWS * c + j] = brightness;
            }
        }
        return board;
    }

    static void expectBoard(const std::vector<uint8_t>& board, const std::string& what) {
        int mismatches = 0;
        for (int c = 0; c < BANNER_COLUMNS && mismatches < 10; ++c) {
            for (int j = 0; j < BANNER_ROWS; ++j) {
                if (cell(c, j) != board[BANNER_ROWS * c + j]) {
                    ADD_FAILURE() << what << ": cell (" << c << ", " << j << ") is "
                                  << int{cell(c, j)} << ", expected "
                                  << int{board[BANNER_ROWS * c + j]};
                    ++mismatches;
                }
            }
        }
    }

    // Mixes sprite pixel `index` for a cell value strictly between 0 and 255. Each product is
    // shifted before the sum: pixel 0's red at 128 is 31 + 127 = 158, where shifting the whole sum
    // once would give 159.
    static uint32_t mixed(int index, int value) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0}) {
            const uint32_t lit = litCellSprite[index] >> shift & 0xFF;
            const uint32_t unlit = unlitCellSprite[index] >> shift & 0xFF;
            out |= (((unlit * (255 - value)) >> 8) + ((lit * value) >> 8)) << shift;
        }
        return out;
    }
};

TEST_F(Banner, DecayHalvesEveryCellEachCall) {
    cell(0, 0) = 254;
    cell(101, 4) = 255;
    const int expected[] = {127, 63, 31, 15, 7, 3, 1, 0, 0};
    for (int step : expected) {
        decayBanner();
        EXPECT_EQ(cell(0, 0), step);
    }
    EXPECT_EQ(cell(101, 4), 0);
}

TEST_F(Banner, BrightnessAndSlideFollowThePhase) {
    // The slides fit (phase - 0.5) x 170 cut toward zero, so 0.25 gives -42.5 and then -42. At
    // phase 0 the brightness is 0 and the expected board is dark.
    const struct {
        float phase;
        int slide;
        uint8_t brightness;
    } stages[] = {{0.25f, -42, 127}, {0.5f, 0, 254}, {0.75f, 42, 126}, {0.0f, -85, 0}};
    for (const auto& s : stages) {
        SetUp();
        bannerPhase = s.phase;
        updateBanner(framebuffer, 0.0f);
        expectBoard(stampedBoard(0, s.slide, s.brightness, 0), "phase " + std::to_string(s.phase));
    }
}

TEST_F(Banner, StandingStillStillDecaysAndRestamps) {
    bannerPhase = 0.5f;
    bannerLineIndex = 3;
    std::fill(std::begin(bannerGrid), std::end(bannerGrid), uint8_t{200});
    updateBanner(framebuffer, 0.0f);
    // The board halves before the line is stamped: bare cells go from 200 to 100, while ink stands
    // at the full 254. In the opposite order ink would read 127.
    expectBoard(stampedBoard(3, 0, 254, 100), "first frame");
    updateBanner(framebuffer, 0.0f);
    expectBoard(stampedBoard(3, 0, 254, 50), "second frame");
    EXPECT_EQ(bannerPhase, 0.5f);
    EXPECT_EQ(bannerLineIndex, 3);
}

TEST_F(Banner, PassingTheEndOfARunStartsTheNextLineAtTheRight) {
    bannerPhase = 0.5f;
    bannerLineIndex = 6;
    updateBanner(framebuffer, 400.0f);  // phase 0.9: line 6 dimming at the left
    EXPECT_EQ(bannerLineIndex, 6);
    expectBoard(stampedBoard(6, 68, 23, 0), "phase 0.9");
    std::vector<uint8_t> trail(bannerGrid, bannerGrid + BANNER_COLUMNS * BANNER_ROWS);

    updateBanner(framebuffer, 101.0f);  // phase 1.001 wraps to 0.001
    EXPECT_EQ(bannerLineIndex, 0);
    EXPECT_NEAR(bannerPhase, 0.001f, 1e-6);
    // Line 0 enters at column 84, still dark, while the trail halves.
    for (uint8_t& v : trail)
        v >>= 1;
    expectBoard(trail, "after the wrap");
    EXPECT_EQ(*std::max_element(trail.begin(), trail.end()), 11);

    // One line per run of 1000, round the cycle twice.
    for (int run = 1; run <= 14; ++run) {
        updateBanner(framebuffer, 1000.0f);
        EXPECT_EQ(bannerLineIndex, run % 7);
    }
}

TEST_F(Banner, StampingSetsInkCellsOnTheGridOnly) {
    const int glyphA = glyphIndex('a'), glyphM = glyphIndex('m');
    std::fill(std::begin(bannerGrid), std::end(bannerGrid), uint8_t{9});
    std::vector<uint8_t> board(bannerGrid, bannerGrid + BANNER_COLUMNS * BANNER_ROWS);
    // Column -3 leaves glyph columns 3 and 4 on board columns 0 and 1, and column 99 leaves glyph
    // columns 0 to 2. Columns -5 and 102 are the nearest that miss the board altogether.
    const struct {
        int column, glyph;
    } stamps[] = {
        {-3, glyphA},          {99, glyphM},         {50, glyphA}, {102, glyphM}, {-5, glyphM},
        {-2147483647, glyphA}, {2147483647, glyphM}, {40, 52},     {60, 58},      {70, -1}};
    for (const auto& s : stamps) {
        stampGlyph(s.column, s.glyph, 77);
        for (int i = 0; i < 5; ++i) {
            // Summed in 64 bits, since 2147483647 + i overflows an int.
            const long long c = 0LL + s.column + i;
            if (c < 0 || c >= BANNER_COLUMNS || s.glyph < 0 || s.glyph >= 52) continue;
            for (int j = 0; j < 5; ++j) {
                if (fontInk(s.glyph, i, j)) board[BANNER_ROWS * c + j] = 77;
            }
        }
    }
    expectBoard(board, "stamps at the edges");
}

TEST_F(Banner, CellsShowTheSpritesAndMixThemBetween) {
    std::vector<uint32_t> frame(PIXEL_COUNT, 0x123456);
    for (int value : {0, 1, 128, 200, 254, 255}) {
        drawBannerCell(frame.data(), 100, 200, uint8_t(value));
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                // The two end values must give the sprite pixel itself: the mixing formula at 255
                // would turn a channel of 255 into 254.
                const uint32_t want = value == 0     ? unlitCellSprite[5 * j + i]
                                      : value == 255 ? litCellSprite[5 * j + i]
                                                     : mixed(5 * j + i, value);
                ASSERT_EQ(frame[(200 + j) * SCREEN_WIDTH + 100 + i], want)
                    << "value " << value << " pixel " << i << ", " << j;
            }
        }
    }
    // Value 128: (unlit x 127) >> 8 + (lit x 128) >> 8, worked by hand for pixel 0.
    drawBannerCell(frame.data(), 100, 200, 128);
    EXPECT_EQ(frame[200 * SCREEN_WIDTH + 100],
              uint32_t((0x40 * 127 >> 8) + (0xFF * 128 >> 8)) << 16 |
                  uint32_t(0x10 * 128 >> 8) << 8 | uint32_t((1 * 127 >> 8) + (250 * 128 >> 8)));
}

TEST_F(Banner, CellsClipAtTheScreenEdges) {
    const uint32_t BACKGROUND = 0x00ABCDEF;
    std::vector<uint32_t> frame(PIXEL_COUNT, BACKGROUND);
    std::vector<uint32_t> expected(PIXEL_COUNT, BACKGROUND);
    // At (-3, -2) only sprite columns 3 and 4 of rows 2 to 4 show. Without clipping, x = -5 on row
    // 100 would land at the end of row 99, which the comparison of whole frames would catch.
    const struct {
        int x, y;
    } corners[] = {{-3, -2},
                   {509, 381},
                   {-5, 100},
                   {512, 100},
                   {200, -5},
                   {200, 384},
                   {-2147483600, 0},
                   {2147483647, 2147483647},
                   {-2147483647 - 1, 0}};
    for (const auto& c : corners) {
        drawBannerCell(frame.data(), c.x, c.y, 255);
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                const long long x = 0LL + c.x + i, y = 0LL + c.y + j;
                if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
                    expected[y * SCREEN_WIDTH + x] = litCellSprite[5 * j + i];
            }
        }
    }
    EXPECT_TRUE(frame == expected);
}

TEST_F(Banner, TheBoardCoversColumnsOneTo510AndRows354To378) {
    const uint32_t BACKGROUND = 0x00ABCDEF;
    std::vector<uint32_t> frame(PIXEL_COUNT, BACKGROUND);
    cell(0, 0) = 255;
    cell(101, 4) = 128;
    drawBannerGrid(frame.data());
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // 102 cells of 5 pixels starting at x = 1 end at 510, and 5 rows of cells starting at
            // y = 354 end at 378. The divisions below mean something only inside that rectangle.
            const bool inside = x >= 1 && x <= 510 && y >= 354 && y <= 378;
            const int c = (x - 1) / 5, j = (y - 354) / 5, index = 5 * ((y - 354) % 5) + (x - 1) % 5;
            uint32_t want = BACKGROUND;
            if (inside) {
                want = (c == 0 && j == 0)     ? litCellSprite[index]
                       : (c == 101 && j == 4) ? mixed(index, 128)
                                              : unlitCellSprite[index];
            }
            ASSERT_EQ(frame[y * SCREEN_WIDTH + x], want) << "pixel " << x << ", " << y;
        }
    }
}

}  // namespace
