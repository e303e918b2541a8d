/*
 * Checks soft round dots that darken a frame, from the disc table, through single dots, to the
 * field of dots read from dotMask. DotFrame cases draw with drawSoftDot and with a slow
 * pixel-by-pixel reference, then compare whole frames. DotFieldByPixels does the same for the
 * complete field, while DotField predicts exact dot positions and sizes and draws those with
 * drawSoftDot. The fixtures build softDisc before anything is drawn. The mask, the two angles and
 * the selected kernel are global, so the field fixtures clear the mask afterwards and cases that
 * switch kernels select the earlier one again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effects2d/prepared_pictures.h"
#include "effects2d/soft_dot_kernels.h"
#include "effects2d/soft_dots.h"
#include "shared/framebuffer.h"
#include "support/module_state.h"

namespace {

// Every kernel this processor runs; each must give the same pixels.
std::vector<DotKernel> runnableKernels() {
    std::vector<DotKernel> kernels;
    for (DotKernel kernel : {DotKernel::Portable, DotKernel::Avx2, DotKernel::Avx512}) {
        // Asking whether a kernel runs also selects it, so callers save dotKernel() beforehand and
        // select that kernel again when done.
        if (selectDotKernel(kernel)) kernels.push_back(kernel);
    }
    return kernels;
}

std::string kernelName(DotKernel kernel) {
    return "kernel " + std::to_string(static_cast<int>(kernel));
}

uint8_t disc(int row, int column) {
    return softDisc[SOFT_DISC_SIZE * row + column];
}

TEST(SoftDisc, SampleRowsBorderAndSymmetry) {
    buildSoftDisc();
    const struct {
        int row;
        std::vector<int> values;  // columns 0 to 31
    } rows[] = {
        {1, {0,   0,   0,   0,   0,   0,  0,  0,  0, 25, 50, 76, 101, 101, 101, 101,
             101, 101, 101, 101, 101, 76, 50, 25, 0, 0,  0,  0,  0,   0,   0,   0}},
        {3, {0,   0,   0,   0,   0,   0,   50,  76,  101, 139, 152, 165, 178, 178, 178, 178,
             178, 178, 178, 178, 178, 165, 152, 139, 101, 76,  50,  0,   0,   0,   0,   0}},
        {8, {0,   0,   50,  101, 152, 165, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191,
             191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 165, 152, 101, 50,  0}},
        {16, {0,   101, 139, 178, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191,
              191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 191, 178, 139, 0}},
    };
    for (const auto& r : rows) {
        for (int c = 0; c < SOFT_DISC_SIZE; ++c)
            EXPECT_EQ(disc(r.row, c), r.values[c]) << "row " << r.row << " column " << c;
    }
    // The disc is not its own mirror image: row 16 starts 0, 101, 139 but ends 139, 0. It does
    // equal its transpose, which is what this loop checks.
    for (int a = 0; a < SOFT_DISC_SIZE; ++a) {
        for (int b = 0; b < SOFT_DISC_SIZE; ++b) {
            EXPECT_EQ(disc(a, b), disc(b, a)) << a << ", " << b;
            if (a == 0 || a == 31 || b == 0 || b == 31) {
                EXPECT_EQ(disc(a, b), 0) << "border " << a << ", " << b;
            }
        }
    }
}

// Every dot test checks the whole frame and guard zones on both sides of it.
class DotFrame : public testing::Test {
protected:
    // 300 rows of known values on each side of the frame, so a dot that runs over the top or
    // bottom edge shows up as a changed guard value.
    static constexpr int GUARD = 300 * SCREEN_WIDTH;
    static constexpr uint32_t GUARD_VALUE = 0x00A5A5A5;
    std::vector<uint32_t> memory = std::vector<uint32_t>(PIXEL_COUNT + 2 * GUARD, GUARD_VALUE);
    // Points into `memory`, so `memory` has to be declared first and must not be resized.
    uint32_t* frame = memory.data() + GUARD;
    std::vector<uint32_t> expected = std::vector<uint32_t>(PIXEL_COUNT);

    void SetUp() override {
        buildSoftDisc();
        paintBackground(frame);
        paintBackground(expected.data());
    }

    static void paintBackground(uint32_t* pixels) {
        for (int i = 0; i < PIXEL_COUNT; ++i)
            pixels[i] = (i * 2654435761u) & 0x00FFFFFF;
    }

    // The dot as defined, pixel by pixel: the table indexed by the column
    // offset first, each channel losing ceil(weight x m / 256) down to 0.
    static void referenceDot(uint32_t* pixels, int x, int y, int size, int wr, int wg, int wb) {
        // The step counts in 1/256ths of a table entry: 8192 is 32 x 256. Size 2 gives a step of
        // 4096, so offsets 0 and 1 read entries 0 and 16. An offset times the step stays below
        // 8192, which keeps the index at 31 or less. Above size 8192 the step is 0 and each offset
        // reads the empty corner. Size must not be 0.
        const int step = 8192 / size, half = size / 2;
        // Only offsets whose pixel can be on the screen, so huge dots stay quick.
        const long long iFirst = std::max(0LL, 0LL + half - x),
                        jFirst = std::max(0LL, 0LL + half - y);
        for (long long i = iFirst; i < size && i < iFirst + SCREEN_WIDTH; ++i) {
            for (long long j = jFirst; j < size && j < jFirst + SCREEN_HEIGHT; ++j) {
                // 64-bit sums, because x = -2147483647 minus half a dot does not fit in an int.
                const long long px = 0LL + x - half + i, py = 0LL + y - half + j;
                if (px < 0 || px >= SCREEN_WIDTH || py < 0 || py >= SCREEN_HEIGHT) continue;
                const int m = disc((i * step) >> 8, (j * step) >> 8);
                uint32_t& p = pixels[py * SCREEN_WIDTH + px];
                // Adding 255 before the division rounds the loss up, so a nonzero weight times a
                // nonzero m takes at least 1. Clamping each channel before packing keeps it from
                // borrowing from the next.
                const int r = std::max(int(p >> 16 & 0xFF) - (wr * m + 255) / 256, 0);
                const int g = std::max(int(p >> 8 & 0xFF) - (wg * m + 255) / 256, 0);
                const int b = std::max(int(p & 0xFF) - (wb * m + 255) / 256, 0);
                p = uint32_t(r << 16 | g << 8 | b);
            }
        }
    }

    // Reports at most ten pixels, then stops at the first changed guard value. An ASSERT here
    // leaves only this function, so the calling case goes on and still restores the kernel it
    // saved.
    void expectFrame(const uint32_t* actual, const std::string& what) {
        int mismatches = 0;
        for (int i = 0; i < PIXEL_COUNT && mismatches < 10; ++i) {
            if (actual[i] != expected[i]) {
                ADD_FAILURE() << what << ": pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH
                              << ") is " << std::hex << actual[i] << ", expected " << expected[i];
                ++mismatches;
            }
        }
        for (int i = 0; i < GUARD; ++i) {
            ASSERT_EQ(memory[i], GUARD_VALUE) << what << ": written before the frame";
            ASSERT_EQ(memory[GUARD + PIXEL_COUNT + i], GUARD_VALUE) << what << ": written after it";
        }
    }
};

TEST_F(DotFrame, SizeOneDrawsNothingAndSizeTwoDarkensItsCentreOnly) {
    drawSoftDot(frame, 100, 100, 1, 191, 127, 160);
    drawSoftDot(frame, 100, 100, 0, 191, 127, 160);
    drawSoftDot(frame, 100, 100, -7, 191, 127, 160);
    expectFrame(frame, "sizes 1, 0 and -7");

    // Red loses 143, green 95 and blue 120, each stopping at 0.
    const struct {
        uint32_t before, after;
    } centres[] = {
        {0xFFFFFF, 0x70A087}, {0x808080, 0x002108}, {0x8F5F78, 0x000000}, {0x000000, 0x000000}};
    for (const auto& c : centres) {
        frame[200 * SCREEN_WIDTH + 300] = c.before;
        expected[200 * SCREEN_WIDTH + 300] = c.after;
        // Size 2 covers columns 299 and 300 and rows 199 and 200, but table index 0 is the empty
        // border, so only (300, 200) changes. It reads disc(16, 16) = 191, and red loses (191 x
        // 191 + 255) / 256 = 143.
        drawSoftDot(frame, 300, 200, 2, 191, 127, 160);
        expectFrame(frame, "size 2 over " + std::to_string(c.before));
    }
}

TEST_F(DotFrame, DotsMatchTheTableScaledAndClipAtEveryEdge) {
    // The list mixes dots inside the frame, cut by an edge and wholly outside it, with sizes above
    // 255 as well. At 9000 the table step is 8192 / 9000 = 0, so that dot changes nothing.
    const struct {
        int x, y, size;
    } dots[] = {{256, 192, 32},        {100, 50, 7},    {0, 0, 40},       {511, 383, 40},
                {-10, 200, 33},        {520, 100, 31},  {300, -20, 64},   {200, 400, 100},
                {256, 192, 255},       {5, 380, 200},   {-200, 0, 30},    {700, 900, 255},
                {-2147483647, 5, 200}, {256, 192, 300}, {100, 300, 1000}, {256, 192, 9000}};
    for (const auto& d : dots) {
        drawSoftDot(frame, d.x, d.y, d.size, 191, 127, 160);
        referenceDot(expected.data(), d.x, d.y, d.size, 191, 127, 160);
    }
    expectFrame(frame, "clipped dots");
    // Other weights, for channels the field never uses.
    drawSoftDot(frame, 256, 192, 50, 255, 0, 1);
    referenceDot(expected.data(), 256, 192, 50, 255, 0, 1);
    expectFrame(frame, "weights 255, 0, 1");
    // Back to the first weights, so anything kept from the previous call's weights would show.
    drawSoftDot(frame, 300, 100, 50, 191, 127, 160);
    referenceDot(expected.data(), 300, 100, 50, 191, 127, 160);
    expectFrame(frame, "the field's weights again");
}

// Dots up to 32 pixels wide at and across every edge, many on top of each
// other so that most pixels end clamped at 0.
TEST_F(DotFrame, SmallDotsMatchTheTableAtAndAcrossEveryEdge) {
    const DotKernel chosen = dotKernel();
    const int sizes[] = {2, 3, 7, 16, 21, 31, 32};
    // For size 32 these sit on both sides of each boundary: x = -16 covers columns -32 to -1 and
    // misses the frame, -15 reaches column 0, 496 ends exactly at 511, 527 still reaches 511 and
    // 528 misses.
    const int xs[] = {-16, -15, -1, 0, 5, 15, 16, 17, 255, 495, 496, 497, 510, 511, 520, 527, 528};
    const int ys[] = {-16, -15, 0, 3, 15, 191, 368, 380, 383, 398, 399};
    for (const DotKernel kernel : runnableKernels()) {
        selectDotKernel(kernel);
        paintBackground(frame);
        paintBackground(expected.data());
        for (int size : sizes) {
            for (int x : xs) {
                for (int y : ys) {
                    drawSoftDot(frame, x, y, size, 191, 127, 160);
                    referenceDot(expected.data(), x, y, size, 191, 127, 160);
                }
            }
        }
        expectFrame(frame, kernelName(kernel) + ", small dots at the edges");
    }
    selectDotKernel(chosen);
}

// The whole field over a scattered mask, against the dots placed and drawn
// pixel by pixel as defined: small and large dots, dozens overlapping and
// clamping at 0, clipped at all four edges as the grid zooms and drifts.
class DotFieldByPixels : public DotFrame {
protected:
    void TearDown() override { std::fill(std::begin(dotMask), std::end(dotMask), uint8_t{0}); }

    // Zoom runs from 1 to 31. Grid points lie 256 / zoom columns and 192 / zoom rows apart, and
    // the grid's centre circles (256, 192) at a radius of 16. The mask is read at the shifted
    // point, so the drift changes which level a dot gets as well as where it lands. Overlapping
    // dots may be drawn in any order, because losses add up and stop at 0.
    static void referenceField(uint32_t* pixels, float zoomAngle, float driftAngle) {
        const float zoom = static_cast<float>(std::sin(double{zoomAngle}) * 15.0 + 16.0);
        const double share = 1.0 / zoom * 2.0 + double{0.071428575f};
        for (int ex = -30; ex < 30; ++ex) {
            // gx is rounded to float before the drift is added, while y is computed in double
            // throughout. The truncation to int can turn on that last bit, so the mix of types has
            // to stay.
            const float gx = static_cast<float>(ex / double{zoom} * 256.0 + 256.0);
            for (int ey = -11; ey < 11; ++ey) {
                const int x = static_cast<int>(std::cos(double{driftAngle}) * 16.0 + gx);
                const int y = static_cast<int>(std::sin(double{driftAngle}) * 16.0 +
                                               (ey / double{zoom} * 192.0 + 192.0));
                if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) continue;
                const int level = dotMask[y * SCREEN_WIDTH + x];
                // Level 100 at zoom 16 gives 52.36 x (0.125 + 0.0714) = 10.28 and so 10. Only the
                // low 8 bits are kept, so 324 becomes 68 and 256 would draw nothing.
                const int size =
                    static_cast<int>(level * level * double{0.005235602f} * share) & 0xFF;
                if (size > 0) referenceDot(pixels, x, y, size, 191, 127, 160);
            }
        }
    }
};

TEST_F(DotFieldByPixels, MatchesTheDotsDrawnOneByOne) {
    // Mask levels at every grid point from a fixed sequence, with holes.
    uint32_t seed = 12345;
    for (uint8_t& level : dotMask) {
        // The unsigned arithmetic wraps, and the fixed seed gives the same mask on every run.
        // About 40 in 256 pixels become holes; the others take bits 16 to 23, separate from the
        // bits that choose the holes.
        seed = seed * 1664525u + 1013904223u;
        level = (seed >> 24) < 40 ? 0 : static_cast<uint8_t>(seed >> 16);
    }
    const struct {
        float zoomAngle, driftAngle;
        const char* what;
    } views[] = {
        {1.5707964f, 0.0f, "densest"},
        {1.5707964f, 2.5f, "densest, cut at the left edge"},
        {1.5707964f, 0.3f, "densest, cut at the right edge"},
        {0.0f, 1.2f, "zoom 16"},
        {3.704f, 4.4f, "zoom 8, cut at top and bottom"},
        {4.069f, 0.7f, "zoom 4: small and large dots"},
        {4.5173f, 2.5f, "largest dots"},
    };
    const DotKernel chosen = dotKernel();
    for (const DotKernel kernel : runnableKernels()) {
        selectDotKernel(kernel);
        for (const auto& v : views) {
            paintBackground(framebuffer);
            paintBackground(expected.data());
            dotZoomAngle = v.zoomAngle;
            dotDriftAngle = v.driftAngle;
            // A frame delta of 0 leaves the angles where the view put them.
            drawDotField(0.0f);
            referenceField(expected.data(), v.zoomAngle, v.driftAngle);
            std::copy(framebuffer, framebuffer + PIXEL_COUNT, frame);
            expectFrame(frame, kernelName(kernel) + ", " + v.what);
        }
    }
    selectDotKernel(chosen);
}

// The field draws into the Framebuffer from dotMask; each case sets both.
class DotField : public testing::Test {
protected:
    std::vector<uint32_t> expected = std::vector<uint32_t>(PIXEL_COUNT);

    void SetUp() override {
        resetModuleState();
        buildSoftDisc();
        for (int i = 0; i < PIXEL_COUNT; ++i)
            framebuffer[i] = expected[i] = 0x00FFFFFF;
    }
    void TearDown() override { std::fill(std::begin(dotMask), std::end(dotMask), uint8_t{0}); }

    void expectFramebuffer(const std::string& what) {
        int mismatches = 0;
        for (int i = 0; i < PIXEL_COUNT && mismatches < 10; ++i) {
            if (framebuffer[i] != expected[i]) {
                ADD_FAILURE() << what << ": pixel (" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH
                              << ") is " << std::hex << framebuffer[i] << ", expected "
                              << expected[i];
                ++mismatches;
            }
        }
    }
};

TEST_F(DotField, AnEmptyMaskDrawsNothing) {
    // The angles give zooms of 16, 31 and 1. Level 0 makes size 0 at each of them, so no dot is
    // drawn.
    for (float angle : {0.0f, 1.5707964f, 4.712389f}) {
        dotZoomAngle = angle;
        drawDotField(3.0f);
    }
    expectFramebuffer("empty mask");
}

TEST_F(DotField, AtZoomSixteenThePointsLieSixteenColumnsAndTwelveRowsApart) {
    // Level 100 at zoom 16 gives trunc(10.28) = 10 pixels.
    std::fill(std::begin(dotMask), std::end(dotMask), uint8_t{100});
    drawDotField(0.0f);
    int dots = 0;
    // With the angles at 0 the drift adds 16 columns and no rows. Of the 60 grid columns, 32 fall
    // on the screen, at x = 0 to 496; the 22 rows run from 192 - 132 = 60 to 192 + 120 = 312.
    for (int x = 0; x < SCREEN_WIDTH; x += 16) {
        for (int y = 60; y <= 312; y += 12) {
            drawSoftDot(expected.data(), x, y, 10, 191, 127, 160);
            ++dots;
        }
    }
    EXPECT_EQ(dots, 32 * 22);
    expectFramebuffer("zoom 16");
}

// One lit mask pixel under the grid point at the centre, (272, 192) with the
// drift at 0: exactly one dot, whose size the zoom and the level decide.
TEST_F(DotField, SizeFollowsLevelAndZoomAndKeepsItsLowEightBits) {
    const struct {
        float zoomAngle;
        uint8_t level;
        int size;  // 0: no dot
    } cases[] = {
        {0.0f, 100, 10},        // zoom 16
        {0.0f, 10, 0},          // 0.10 truncates to nothing
        {1.5707964f, 173, 21},  // zoom 31, the densest grid
        {4.712389f, 173, 68},   // zoom 1: 324 keeps its low 8 bits
        {4.742278f, 167, 44},   // zoom 1.0067: a product of 300.5 gives 44
    };
    for (const auto& c : cases) {
        // Each case needs a white frame again, because the previous one left its dot in both
        // frames.
        SetUp();
        dotZoomAngle = c.zoomAngle;
        dotMask[192 * SCREEN_WIDTH + 272] = c.level;
        drawDotField(0.0f);
        if (c.size > 0) drawSoftDot(expected.data(), 272, 192, c.size, 191, 127, 160);
        expectFramebuffer("zoom angle " + std::to_string(c.zoomAngle) + ", level " +
                          std::to_string(c.level));
    }
}

TEST_F(DotField, AtZoomOneOnlyFourPointsFallOnTheScreen) {
    std::fill(std::begin(dotMask), std::end(dotMask), uint8_t{173});
    dotZoomAngle = 4.712389f;
    drawDotField(0.0f);
    // Points are 256 columns and 192 rows apart: x = 256 - 256 + 16 = 16, then 272, then 528 off
    // the screen; y = 0, then 192, then 384 off the screen. Size is 324 & 0xFF = 68.
    for (const auto& [x, y] : {std::pair{16, 0}, {272, 0}, {16, 192}, {272, 192}})
        drawSoftDot(expected.data(), x, y, 68, 191, 127, 160);
    expectFramebuffer("zoom 1");
}

TEST_F(DotField, DriftMovesTheGridOnACircleOfSixteenPixels) {
    // Half a turn: 16 columns to the left; the sine's rounding leaves the row
    // a hair below 192, which truncates to 191.
    dotDriftAngle = 3.1415927f;
    // The mask pixel is lit at the shifted and truncated position, since that is where the level
    // is read; 256 - 16 = 240.
    dotMask[191 * SCREEN_WIDTH + 240] = 100;
    drawDotField(0.0f);
    drawSoftDot(expected.data(), 240, 191, 10, 191, 127, 160);
    expectFramebuffer("drift half a turn");
}

TEST_F(DotField, AnglesAdvanceWithFrameDeltaAndWrapAtATurn) {
    drawDotField(100.0f);
    EXPECT_FLOAT_EQ(dotZoomAngle, 0.5673635f);
    EXPECT_FLOAT_EQ(dotDriftAngle, 0.4f);

    dotZoomAngle = 6.28f;
    dotDriftAngle = 6.2831855f;
    drawDotField(1.0f);
    // Passing a turn takes 6.2831855 off and keeps the remainder: 6.285673635 becomes about
    // 0.002488.
    EXPECT_NEAR(dotZoomAngle, 6.28 + 0.005673635 - 6.2831855, 1e-6);
    EXPECT_NEAR(dotDriftAngle, 0.004, 1e-6);

    // A full turn exactly is not above a turn, so it stays.
    dotZoomAngle = 6.2831855f;
    drawDotField(0.0f);
    EXPECT_EQ(dotZoomAngle, 6.2831855f);
}

}  // namespace
