// The two scaling steps from the 512 x 384 picture to screens of any size.
#include "platform/scale_steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct Case {
    int32_t screenWidth, screenHeight;
    int32_t multiple;
    ScaleRect target;
};

TEST(ScaleSteps, WholeMultipleThenTheLetterboxedScreen) {
    const Case cases[] = {
        {1280, 720, 1, {160, 0, 960, 720}},     // 1.875: only the smooth step
        {1920, 1080, 2, {240, 0, 1440, 1080}},  // 2.81: 2 x 2 blocks, then smooth
        {1024, 768, 2, {0, 0, 1024, 768}},      // exactly 2: the smooth step is 1:1
        {800, 600, 1, {0, 0, 800, 600}},
        {1280, 768, 2, {128, 0, 1024, 768}},
        {2560, 1440, 3, {320, 0, 1920, 1440}},
        {1366, 768, 2, {171, 0, 1024, 768}},   // an odd bar width rounds down on the left
        {1080, 1920, 2, {0, 555, 1080, 810}},  // portrait: bars above and below
        {400, 300, 1, {0, 0, 400, 300}},       // smaller than the picture
        {512, 384, 1, {0, 0, 512, 384}},
    };
    for (const Case& c : cases) {
        const ScaleSteps steps = planScaleSteps(c.screenWidth, c.screenHeight, 512, 384);
        const ScaleRect& t = steps.target;
        SCOPED_TRACE(testing::Message() << c.screenWidth << " x " << c.screenHeight);
        EXPECT_EQ(steps.multiple, c.multiple);
        EXPECT_EQ(steps.wholeWidth, 512 * c.multiple);
        EXPECT_EQ(steps.wholeHeight, 384 * c.multiple);
        EXPECT_EQ(t.x, c.target.x);
        EXPECT_EQ(t.y, c.target.y);
        EXPECT_EQ(t.width, c.target.width);
        EXPECT_EQ(t.height, c.target.height);
    }
}

// Over a sweep of screens: the first step fits the target, the second never
// more than doubles it, and the target fills one side, keeps 4:3 to the
// pixel and sits in the middle.
TEST(ScaleSteps, HoldsForEveryScreenSize) {
    for (int32_t w = 64; w <= 4096; w += 37) {
        for (int32_t h = 64; h <= 2400; h += 29) {
            const ScaleSteps s = planScaleSteps(w, h, 512, 384);
            const ScaleRect& t = s.target;
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            ASSERT_GE(s.multiple, 1);
            if (w >= 512 && h >= 384) {
                ASSERT_LE(s.wholeWidth, t.width);
                ASSERT_LE(s.wholeHeight, t.height);
                ASSERT_LT(t.width, 2 * s.wholeWidth);
                ASSERT_TRUE(512 * (s.multiple + 1) > w || 384 * (s.multiple + 1) > h)
                    << "a larger multiple fits";
            }
            ASSERT_TRUE(t.width == w || t.height == h);
            ASSERT_LE(std::abs(t.width * 384 - t.height * 512), 512);
            ASSERT_GE(t.x, 0);
            ASSERT_GE(t.y, 0);
            ASSERT_LE(w - (2 * t.x + t.width), 1);
            ASSERT_LE(h - (2 * t.y + t.height), 1);
        }
    }
}

TEST(ScaleSteps, AScreenWithoutAreaGetsAnEmptyTarget) {
    for (const auto& [w, h] : {std::pair{0, 0}, {0, 768}, {1024, 0}, {-5, 600}}) {
        const ScaleSteps s = planScaleSteps(w, h, 512, 384);
        EXPECT_EQ(s.multiple, 1);
        EXPECT_EQ(s.target.width, 0) << w << " x " << h;
        EXPECT_EQ(s.target.height, 0) << w << " x " << h;
    }
}

TEST(ScaleSteps, TheFirstStepAloneWhenItFillsTheTarget) {
    EXPECT_TRUE(wholeMultipleIsEnough(planScaleSteps(1024, 768, 512, 384)));
    EXPECT_TRUE(wholeMultipleIsEnough(planScaleSteps(1280, 768, 512, 384)));
    EXPECT_FALSE(wholeMultipleIsEnough(planScaleSteps(1920, 1080, 512, 384)));
    EXPECT_FALSE(wholeMultipleIsEnough(planScaleSteps(1280, 720, 512, 384)));
}

// Every destination pixel is the source pixel it blows up, for each pixel size
// the modes use, and the padding past each destination row stays untouched.
TEST(ScaleSteps, ExpandingMakesEvenBlocks) {
    constexpr int32_t W = 3, H = 2, PAD = 5;
    for (const int32_t bytes : {2, 3, 4}) {
        for (const int32_t multiple : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, multiple " << multiple);
            const int32_t sourcePitch = W * bytes + PAD;
            std::vector<uint8_t> source(static_cast<size_t>(sourcePitch) * H);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<uint8_t>(i * 7 + 1);
            const int32_t pitch = W * multiple * bytes + PAD;
            std::vector<uint8_t> out(static_cast<size_t>(pitch) * H * multiple, 0xEE);
            expandByWholeMultiple(source.data(), sourcePitch, out.data(), pitch, W, H, bytes,
                                  multiple);
            for (int32_t y = 0; y < H * multiple; ++y) {
                for (int32_t x = 0; x < W * multiple; ++x) {
                    for (int32_t b = 0; b < bytes; ++b) {
                        ASSERT_EQ(out[y * pitch + x * bytes + b],
                                  source[(y / multiple) * sourcePitch + (x / multiple) * bytes + b])
                            << "pixel " << x << ", " << y << " byte " << b;
                    }
                }
                for (int32_t b = W * multiple * bytes; b < pitch; ++b)
                    ASSERT_EQ(out[y * pitch + b], 0xEE) << "padding of row " << y;
            }
        }
    }
}

}  // namespace
