/*
 * Places the global timeline clock at chosen moments, renders a frame and compares the framebuffer
 * with the prepared pictures. The clock runs from 0 to 100 and then wraps, and the fade level
 * depends on it alone. Fonts, pictures and scenes are prepared once for the whole suite, while
 * each drawing test sets the clock itself, so the tests do not rely on their order.
 */
#include "driver/timeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/text.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"

namespace {

class Timeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prepareFont();
        preparePictures();
        initScenes();
    }

    // Draws one frame at the given clock without advancing it.
    static void drawAt(float clock) {
        timelineClock = clock;
        renderFrame(0.0f, 0);
    }

    // Returns a copy, since the next frame overwrites the framebuffer.
    static std::vector<uint32_t> shown() { return {framebuffer, framebuffer + PIXEL_COUNT}; }

    static std::vector<uint32_t> fadedEndPicture(int32_t level) {
        std::vector<uint32_t> expected(PIXEL_COUNT);
        fadePicture(endPicture, expected.data(), level);
        return expected;
    }
};

TEST_F(Timeline, FadeLevelsAtThePhaseEnds) {
    struct Case {
        float clock;
        int32_t level;
    };
    // Fractions are cut off: 2.5 of 5 units gives 127.5, so 127. Fading out, 0.5 of 5 units gives
    // 25.5, cut to 25 and taken from 255, so 230.
    const Case cases[] = {
        {0.0f, 0},    {2.5f, 127},      {10.0f, NO_FADE}, {15.5f, 230}, {19.99f, 1},
        {20.0f, 0},   {50.0f, NO_FADE}, {79.9f, 6},       {80.0f, 0},   {85.0f, 127},
        {90.0f, 255}, {90.1f, NO_FADE}, {99.0f, NO_FADE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phaseFadeLevel(c.clock), c.level) << "clock " << c.clock;
}

TEST_F(Timeline, TitleFrameAtClockZeroIsBlack) {
    drawAt(0.0f);
    EXPECT_EQ(shown(), std::vector<uint32_t>(PIXEL_COUNT, 0));
}

TEST_F(Timeline, ClosingLineAbsentAt89AndWholeAt93) {
    drawAt(89.0f);
    // The end picture is 9 of 10 units into its fade: 229.5, cut to 229. Comparing the whole frame
    // proves that no text is drawn yet.
    EXPECT_EQ(shown(), fadedEndPicture(229));

    drawAt(93.0f);
    const std::vector<uint32_t> frame = shown();
    int white = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int i = y * SCREEN_WIDTH + x;
            // The 113 columns from 37 to 149 fit 19 cells of 5 pixels with one-pixel gaps: 19 * 6
            // - 1.
            const bool inLine = y >= 374 && x >= 37 && x <= 149;
            if (inLine) {
                white += frame[i] == 0xFFFFFF ? 1 : 0;
            } else {
                ASSERT_EQ(frame[i], endPicture[i]) << "outside the line at " << x << "," << y;
            }
        }
    }
    // 19 characters of 5 x 5 glyph cells doubled in height: hundreds of white pixels.
    EXPECT_GT(white, 300);
}

TEST_F(Timeline, FrameCarryingTheClockPastTheEndIsAClosingFrameThenWraps) {
    timelineClock = 99.9f;
    renderFrame(50.0f, 0);  // 50 x 0.006 = 0.3 units
    // 99.9 + 0.3 = 100.2, which wraps to 0.2; the tolerance absorbs float rounding.
    EXPECT_NEAR(timelineClock, 0.2f, 1e-4f);
    // Stops above row 374, where the closing line may cover the picture.
    for (int i = 0; i < 374 * SCREEN_WIDTH; ++i) {
        ASSERT_EQ(framebuffer[i], endPicture[i]) << "pixel " << i;
    }
}

TEST_F(Timeline, ZeroDeltaRedrawsAtTheSameClock) {
    for (float clock : {3.0f, 50.0f, 95.0f}) {
        drawAt(clock);
        // Exact comparison works because adding a zero step leaves the float unchanged.
        EXPECT_EQ(timelineClock, clock);
    }
}

TEST_F(Timeline, PhaseBackgroundsShowWithoutFade) {
    // Mid-invitation, the collage's far top-left corner holds no effect.
    drawAt(50.0f);
    EXPECT_EQ(framebuffer[0], scrollerBackground[0]);
    drawAt(95.0f);
    EXPECT_EQ(framebuffer[0], endPicture[0]);
}

}  // namespace
