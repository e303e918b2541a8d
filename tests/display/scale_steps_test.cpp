// The two scaling steps from the 512 x 384 picture to screens of any size.
#include "display/scale_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "scale_reference.h"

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

// A picture of varied colours in every byte, alpha included, with a pitch
// wider than its rows.
struct Picture {
    int32_t width, height, pitch;
    std::vector<uint32_t> pixels;
};

Picture makePicture(int32_t width, int32_t height) {
    Picture picture{width, height, (width + 3) * 4, {}};
    picture.pixels.resize(static_cast<size_t>(width + 3) * height);
    uint32_t state = 12345;
    for (uint32_t& pixel : picture.pixels)
        pixel = state = state * 1664525u + 1013904223u;
    return picture;
}

// Both steps on the processor through the taps.
std::vector<uint32_t> scaleFast(const Picture& picture, int32_t multiple, int32_t targetWidth,
                                int32_t targetHeight, int32_t pitchPixels,
                                ScaleKernel kernel = ScaleKernel::Scalar) {
    std::vector<ScaleTap> columns(targetWidth), rows(targetHeight);
    planScaleTaps(picture.width, multiple, targetWidth, columns.data());
    planScaleTaps(picture.height, multiple, targetHeight, rows.data());
    std::vector<uint32_t> cache(2 * static_cast<size_t>(targetWidth));
    std::vector<uint32_t> out(static_cast<size_t>(pitchPixels) * targetHeight, 0xEEEEEEEE);
    scaleBothStepsWith(kernel, picture.pixels.data(), picture.pitch, columns.data(), targetWidth,
                       rows.data(), targetHeight, out.data(), pitchPixels * 4, cache.data());
    return out;
}

int32_t largestByteDifference(uint32_t a, uint32_t b) {
    int32_t largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        largest = std::max(largest, std::abs(static_cast<int32_t>((a >> shift) & 255) -
                                             static_cast<int32_t>((b >> shift) & 255)));
    }
    return largest;
}

// The fast path against the definition: within one step of each byte (the
// weights are kept to 1/256), and nothing written past a target row.
TEST(ScaleSteps, BothStepsOnTheProcessorMatchTheDefinition) {
    struct Scaling {
        int32_t width, height, multiple, targetWidth, targetHeight;
    };
    const Scaling scalings[] = {
        {16, 12, 2, 45, 33},  // like 512 x 384 on 1920 x 1080: 2 x 2 blocks, then x 1.4
        {16, 12, 1, 30, 22},  // like 1280 x 720: the smooth step alone
        {16, 12, 3, 60, 45},  // like 2560 x 1440
        {7, 5, 2, 19, 13},    // odd sizes
        {8, 6, 2, 8, 6},      // smaller than the whole multiple: it shrinks
        {3, 1, 4, 17, 1},     // a single row
        {1, 4, 2, 1, 11},     // a single column
    };
    for (const Scaling& s : scalings) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " by " << s.multiple
                                        << " to " << s.targetWidth << " x " << s.targetHeight);
        const Picture picture = makePicture(s.width, s.height);
        const int32_t pitch = s.targetWidth + 2;
        const std::vector<uint32_t> fast =
            scaleFast(picture, s.multiple, s.targetWidth, s.targetHeight, pitch);
        std::vector<uint32_t> reference(static_cast<size_t>(pitch) * s.targetHeight, 0xEEEEEEEE);
        scaleBothStepsReference(picture.pixels.data(), picture.pitch, s.width, s.height, s.multiple,
                                reference.data(), pitch * 4, s.targetWidth, s.targetHeight);
        for (int32_t y = 0; y < s.targetHeight; ++y) {
            for (int32_t x = 0; x < pitch; ++x) {
                const size_t i = static_cast<size_t>(y) * pitch + x;
                if (x >= s.targetWidth) {
                    ASSERT_EQ(fast[i], 0xEEEEEEEEu) << "past row " << y;
                    continue;
                }
                ASSERT_LE(largestByteDifference(fast[i], reference[i]), 1)
                    << std::hex << fast[i] << " against " << reference[i] << std::dec << " at " << x
                    << ", " << y;
            }
        }
    }
}

// A target that is exactly the whole multiple gets the first step's blocks
// and nothing blended.
TEST(ScaleSteps, AnExactMultipleOnTheProcessorIsTheBlocksAlone) {
    const Picture picture = makePicture(9, 7);
    const std::vector<uint32_t> fast = scaleFast(picture, 3, 27, 21, 27);
    std::vector<uint32_t> blocks(27 * 21);
    expandByWholeMultiple(reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.pitch,
                          reinterpret_cast<uint8_t*>(blocks.data()), 27 * 4, 9, 7, 4, 3);
    EXPECT_EQ(fast, blocks);
}

// The point of the first step: along each axis every picture pixel keeps a
// run of unblended target pixels, and the runs differ by at most one, where
// one smooth step alone would blend nearly everything.
TEST(ScaleSteps, EveryPicturePixelKeepsAnEvenUnblendedRun) {
    for (const auto& [screenWidth, screenHeight] :
         {std::pair{1920, 1080}, {2560, 1440}, {1600, 1200}, {3840, 2160}, {1366, 768}}) {
        const ScaleSteps steps = planScaleSteps(screenWidth, screenHeight, 512, 384);
        ASSERT_GE(steps.multiple, 2);
        for (const auto& [picture, target] :
             {std::pair{512, steps.target.width}, {384, steps.target.height}}) {
            SCOPED_TRACE(testing::Message() << screenWidth << " x " << screenHeight << ", "
                                            << picture << " to " << target);
            std::vector<ScaleTap> taps(target);
            planScaleTaps(picture, steps.multiple, target, taps.data());
            std::vector<int32_t> runs(picture, 0);
            for (const ScaleTap& tap : taps) {
                ASSERT_TRUE(tap.second == tap.first || tap.second == tap.first + 1);
                if (tap.weight == 0) ++runs[tap.first];
            }
            const auto [shortest, longest] = std::minmax_element(runs.begin(), runs.end());
            EXPECT_GE(*shortest, 1);
            EXPECT_LE(*longest - *shortest, 1);
        }
    }
}

// Every vector kernel gives the scalar form's bytes, to the bit, over sizes
// that leave every remainder of a vector's width (row ends and tails), at
// multiples 1 to 4, growing and shrinking, rows past the target untouched.
TEST(ScaleSteps, VectorKernelsGiveTheScalarFormsBytes) {
    const Picture picture = makePicture(37, 23);
    for (ScaleKernel kernel : {ScaleKernel::Sse2, ScaleKernel::Avx2}) {
        if (!processorRunsScaleKernel(kernel)) continue;
        for (int32_t multiple = 1; multiple <= 4; ++multiple) {
            for (int32_t targetWidth = 1; targetWidth <= 37 * multiple + 9; targetWidth += 1) {
                const int32_t targetHeight = 1 + (targetWidth * 7) % (23 * multiple + 5);
                SCOPED_TRACE(testing::Message()
                             << "kernel " << static_cast<int>(kernel) << " by " << multiple
                             << " to " << targetWidth << " x " << targetHeight);
                const int32_t pitch = targetWidth + 3;
                ASSERT_EQ(scaleFast(picture, multiple, targetWidth, targetHeight, pitch, kernel),
                          scaleFast(picture, multiple, targetWidth, targetHeight, pitch));
            }
        }
        // The screens the intro meets, at full size.
        const Picture frame = makePicture(512, 384);
        for (const auto& [width, height] :
             {std::pair{1440, 1080}, {960, 720}, {1024, 768}, {1920, 1440}, {1366, 1025}}) {
            const int32_t multiple = std::max(1, std::min(width / 512, height / 384));
            EXPECT_EQ(scaleFast(frame, multiple, width, height, width, kernel),
                      scaleFast(frame, multiple, width, height, width))
                << width << " x " << height;
        }
    }
}

TEST(ScaleSteps, VectorKernelsExpandAsTheScalarFormDoes) {
    const Picture picture = makePicture(45, 6);
    for (ScaleKernel kernel : {ScaleKernel::Sse2, ScaleKernel::Avx2}) {
        if (!processorRunsScaleKernel(kernel)) continue;
        for (int32_t width = 1; width <= 45; ++width) {
            for (int32_t multiple = 1; multiple <= 3; ++multiple) {
                const int32_t pitch = (width * multiple + 5) * 4;
                std::vector<uint8_t> fast(static_cast<size_t>(pitch) * 6 * multiple, 0xEE);
                std::vector<uint8_t> plain = fast;
                const auto* source = reinterpret_cast<const uint8_t*>(picture.pixels.data());
                expandByWholeMultipleWith(kernel, source, picture.pitch, fast.data(), pitch, width,
                                          6, 4, multiple);
                expandByWholeMultipleWith(ScaleKernel::Scalar, source, picture.pitch, plain.data(),
                                          pitch, width, 6, 4, multiple);
                ASSERT_EQ(fast, plain) << "width " << width << " by " << multiple;
            }
        }
    }
}

}  // namespace
