#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/text_tables.h"
#include "effects2d/banner.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/text.h"
#include "shared/framebuffer.h"

namespace {

TEST(LineOffsets, ThreeGroupsStaggeredByThreeQuarters) {
    initLineOffsets();
    const struct {
        int line;
        float offset;
    } offsets[] = {{0, -1.0f},   {1, -1.75f},   {12, -10.0f}, {13, -17.75f},
                   {20, -23.0f}, {21, -33.75f}, {33, -42.75f}};
    for (const auto& o : offsets)
        EXPECT_EQ(lineStartOffsets[o.line], o.offset) << "line " << o.line;
}

// The scroller draws the banner and then its lines into the Framebuffer. The
// expected frame gets the same banner (from the same starting state) and the
// lines the schedule says, drawn one by one with their own times.
class InvitationScroller : public testing::Test {
protected:
    struct ShownLine {
        int line;
        int row;
        float time;
    };
    std::vector<uint32_t> expected = std::vector<uint32_t>(PIXEL_COUNT);

    void SetUp() override {
        prepareFont();
        initLineOffsets();
        for (int i = 0; i < 25; ++i) {
            litCellSprite[i] = 0xFF2020;
            unlitCellSprite[i] = 0x300000;
        }
    }

    void expectScroller(float t, const std::vector<ShownLine>& shown) {
        for (int i = 0; i < PIXEL_COUNT; ++i)
            framebuffer[i] = expected[i] = (i * 2654435761u) & 0x003F3F3F;
        const float phase = bannerPhase;
        const int32_t lineIndex = bannerLineIndex;
        std::vector<uint8_t> grid(bannerGrid, bannerGrid + BANNER_COLUMNS * BANNER_ROWS);
        drawScroller(16.0f, t);

        std::copy(grid.begin(), grid.end(), bannerGrid);
        bannerPhase = phase;
        bannerLineIndex = lineIndex;
        updateBanner(expected.data(), 16.0f);
        for (const ShownLine& s : shown)
            drawTextLine(expected.data(), invitationLines[s.line], 160, s.row, s.time);

        int mismatches = 0;
        for (int i = 0; i < PIXEL_COUNT && mismatches < 10; ++i) {
            if (framebuffer[i] != expected[i]) {
                ADD_FAILURE() << "t = " << t << ": pixel (" << i % SCREEN_WIDTH << ", "
                              << i / SCREEN_WIDTH << ") is " << std::hex << framebuffer[i]
                              << ", expected " << expected[i];
                ++mismatches;
            }
        }
    }

    // Whether any pixel outside the banner differs from the background.
    static bool textDrawn() {
        for (int i = 0; i < 354 * SCREEN_WIDTH; ++i) {
            if (framebuffer[i] != ((i * 2654435761u) & 0x003F3F3F)) return true;
        }
        return false;
    }
};

TEST_F(InvitationScroller, NoTextBeforeTheFirstLineOrFromSixtyOn) {
    for (float t : {0.0f, 0.5f, 1.0f, 60.0f, 75.0f}) {
        expectScroller(t, {});
        EXPECT_FALSE(textDrawn()) << "t = " << t;
    }
}

TEST_F(InvitationScroller, TheFirstLineGrowsFromItsCentreOnRowSixty) {
    expectScroller(1.5f, {{0, 60, 0.5f}});
    // Half of line 0's 32 characters, centred about column 157.
    int left = SCREEN_WIDTH, right = -1, top = SCREEN_HEIGHT, bottom = -1;
    for (int i = 0; i < 354 * SCREEN_WIDTH; ++i) {
        if (framebuffer[i] == ((i * 2654435761u) & 0x003F3F3F)) continue;
        left = std::min(left, i % SCREEN_WIDTH);
        right = std::max(right, i % SCREEN_WIDTH);
        top = std::min(top, i / SCREEN_WIDTH);
        bottom = std::max(bottom, i / SCREEN_WIDTH);
    }
    EXPECT_EQ(top, 60);
    EXPECT_EQ(bottom, 69);
    EXPECT_GT(left, 100);
    EXPECT_LT(right, 210);
}

TEST_F(InvitationScroller, AtTwentyTheFirstGroupEndsAndTheSecondBegins) {
    // Lines 0 to 4 have reached their end (line 4 exactly), line 16 has not
    // begun (its time is exactly 0).
    std::vector<ShownLine> shown;
    for (int k = 5; k <= 12; ++k)
        shown.push_back({k, 60 + 12 * k, 20.0f - 0.75f * float(k) - 1.0f});
    for (int k = 13; k <= 15; ++k)
        shown.push_back({k, 60 + 12 * (k - 13), 20.0f - 0.75f * float(k) - 8.0f});
    expectScroller(20.0f, shown);
}

TEST_F(InvitationScroller, TheThirdGroupReusesTheRowsFromTheTop) {
    // t = 45: lines 21 to 33 at times 11.25 down to 2.25, line 20 long gone.
    std::vector<ShownLine> shown;
    for (int k = 21; k <= 33; ++k)
        shown.push_back({k, 60 + 12 * (k - 21), 45.0f - 0.75f * float(k) - 18.0f});
    expectScroller(45.0f, shown);
}

TEST_F(InvitationScroller, EmptyLinesNeverDraw) {
    for (int k : {4, 8, 28, 32})
        EXPECT_STREQ(invitationLines[k], "") << "line " << k;
    // Line 8 alone would be on screen at t = 8.5 had it any text: its
    // neighbours' rows are drawn, its own row is left as it was.
    expectScroller(8.5f, {{0, 60, 7.5f},
                          {1, 72, 6.75f},
                          {2, 84, 6.0f},
                          {3, 96, 5.25f},
                          {5, 120, 3.75f},
                          {6, 132, 3.0f},
                          {7, 144, 2.25f},
                          {9, 168, 0.75f}});
}

TEST_F(InvitationScroller, TheBannerIsUpdatedEveryFrame) {
    bannerPhase = 0.25f;
    bannerLineIndex = 2;
    drawScroller(10.0f, 30.0f);
    EXPECT_FLOAT_EQ(bannerPhase, 0.26f);
    EXPECT_EQ(bannerLineIndex, 2);
}

}  // namespace
