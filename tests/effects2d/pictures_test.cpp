/*
 * Checks the picture conversions and fades against tables, reference formulas and the embedded
 * assets. Packed pixels are split into signed channels and compared as Rgb values, so a failure
 * prints the three numbers. The fade cases share a fixture that keeps an untouched source picture
 * beside the frame being faded and recomputes each expected pixel from it. The last case runs
 * preparePictures and compares the global pictures it fills with their assets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/embedded_assets.h"
#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "shared/framebuffer.h"

namespace {

// Channels are signed so that -1 can mark an output that was not written.
struct Rgb {
    int32_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// Red is not masked, so a pixel with anything in its top byte gives a red above 255 and fails the
// comparison.
Rgb unpack(uint32_t pixel) {
    return {static_cast<int32_t>(pixel >> 16), static_cast<int32_t>((pixel >> 8) & 0xFF),
            static_cast<int32_t>(pixel & 0xFF)};
}

// Starts the outputs at -1, outside the channel range, so callers can tell when hsvToRgb returned
// without writing them.
Rgb hsv(float hue, float saturation, float value) {
    Rgb c{-1, -1, -1};
    hsvToRgb(hue, saturation, value, c.red, c.green, c.blue);
    return c;
}

TEST(Colourise, MatchesTheSampleTableForTheTitleTint) {
    const struct {
        uint8_t grey;
        Rgb expected;
    } cases[] = {{0, {0, 0, 0}},         {32, {18, 32, 11}},     {64, {37, 65, 24}},
                 {96, {59, 101, 40}},    {128, {88, 144, 63}},   {160, {130, 199, 99}},
                 {192, {191, 255, 153}}, {224, {255, 255, 235}}, {255, {255, 255, 255}}};
    uint8_t grey[9];
    for (int i = 0; i < 9; ++i)
        grey[i] = cases[i].grey;
    uint32_t out[9];
    // Hue counts 256 to a turn and saturation counts 256 to 1.0: 72 is 72 x 360 / 256 = 101.25
    // degrees and 160 is 0.625, the base colour checked under HsvToRgb.
    colourisePicture(grey, out, 3, 3, 72, 160);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(unpack(out[i]), cases[i].expected) << "grey " << int{cases[i].grey};
    }
}

TEST(Colourise, BlackStaysBlackAndWhiteBecomesWhiteForAnyColour) {
    const uint8_t grey[2] = {0, 255};
    for (const auto& [hue, saturation] : {std::pair{0, 256}, {200, 255}, {128, 1}, {-40, 100}}) {
        uint32_t out[2] = {0x123456, 0x123456};
        colourisePicture(grey, out, 2, 1, hue, saturation);
        EXPECT_EQ(out[0], 0x000000u) << "hue " << hue << " saturation " << saturation;
        EXPECT_EQ(out[1], 0xFFFFFFu) << "hue " << hue << " saturation " << saturation;
    }
}

TEST(Colourise, EmptySizesWriteNothing) {
    const uint8_t grey[1] = {200};
    uint32_t out[1] = {0xABCDEF};
    colourisePicture(grey, out, 0, 1, 72, 160);
    colourisePicture(grey, out, 1, -3, 72, 160);
    EXPECT_EQ(out[0], 0xABCDEFu);
}

TEST(HsvToRgb, GreyWithoutSaturation) {
    EXPECT_EQ(hsv(123.0f, 0.0f, 1.0f), (Rgb{255, 255, 255}));
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 gives 127.
    EXPECT_EQ(hsv(-50.0f, 0.0f, 0.5f), (Rgb{127, 127, 127}));
}

TEST(HsvToRgb, EverySectorAndWrappedHues) {
    // Sectors span 60 degrees, and the cases at their middles expect 255 x 0.5 cut to 127. Hues
    // outside one turn wrap first: -390 + 720 = 330, and 750 - 720 = 30.
    const struct {
        float hue;
        Rgb expected;
    } cases[] = {
        {0.0f, {255, 0, 0}},     {30.0f, {255, 127, 0}},  {90.0f, {127, 255, 0}},
        {150.0f, {0, 255, 127}}, {210.0f, {0, 127, 255}}, {270.0f, {127, 0, 255}},
        {330.0f, {255, 0, 127}}, {-30.0f, {255, 0, 127}}, {-390.0f, {255, 0, 127}},
        {750.0f, {255, 127, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hsv(c.hue, 1.0f, 1.0f), c.expected) << "hue " << c.hue;
    // The title's base colour: sector 1.
    EXPECT_EQ(hsv(101.25f, 0.625f, 1.0f), (Rgb{145, 255, 95}));
}

TEST(HsvToRgb, HueAHairBelowAFullTurnLeavesTheOutputsAlone) {
    const float hue = std::nextafter(360.0f, 0.0f);
    // The product reaches 6, one past the last sector, 5, so no sector applies and the outputs
    // keep their -1. The assertion guards that premise: with a product just below 6 the case would
    // test something else.
    ASSERT_EQ(static_cast<int32_t>(hue * 0.016666668f), 6) << "this hue no longer rounds up";
    EXPECT_EQ(hsv(hue, 1.0f, 1.0f), (Rgb{-1, -1, -1}));
}

TEST(HsvToRgb, ExtremeHuesFinish) {
    // At this size neighbouring floats lie far more than 360 apart, so adding one turn at a time
    // would never move the hue.
    EXPECT_EQ(hsv(-1.0e30f, 0.5f, 1.0f).green, 127);  // far below zero: still a colour
    for (float hue : {std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_EQ(hsv(hue, 1.0f, 1.0f), (Rgb{-1, -1, -1})) << hue;
    }
}

TEST(Colourise, OversaturatedColoursStayInTheirChannels) {
    // Saturation 2 makes the base colour negative; the channels are held at 0.
    const uint8_t grey[1] = {128};
    uint32_t out[1];
    // A negative channel packed as it is would spill its sign bits into the channels above it.
    colourisePicture(grey, out, 1, 1, 0, 512);
    EXPECT_EQ(unpack(out[0]), (Rgb{144, 0, 0}));  // base colour (255, -255, -255)
}

TEST(Rgb24ToPixels, SpriteWritesExactlyItsPixels) {
    uint8_t rgb[75];
    for (int i = 0; i < 75; ++i)
        rgb[i] = static_cast<uint8_t>(i * 3 + 1);
    uint32_t out[27];
    std::fill(std::begin(out), std::end(out), 0xDEADBEEFu);
    rgb24ToPixels(rgb, out, 5, 5);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(unpack(out[i]), (Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})) << i;
    }
    EXPECT_EQ(out[25], 0xDEADBEEFu);
    EXPECT_EQ(out[26], 0xDEADBEEFu);
    rgb24ToPixels(rgb, out, 0, 5);
    rgb24ToPixels(rgb, out, 5, -1);
    EXPECT_EQ(unpack(out[0]), (Rgb{1, 4, 7}));
}

// The fades, checked channel by channel against (c x level) >> 8.
class Fade : public testing::Test {
protected:
    std::vector<uint32_t> source = std::vector<uint32_t>(PIXEL_COUNT);
    std::vector<uint32_t> frame = std::vector<uint32_t>(PIXEL_COUNT);

    void SetUp() override {
        // Every channel value appears, in all three channels, plus full white.
        for (int i = 0; i < PIXEL_COUNT; ++i) {
            source[i] = (static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF;
        }
        source[0] = 0xFFFFFF;
        source[1] = 0x010101;
    }

    // `level` must already lie within 0 to 255, since the product is unsigned; callers pass the
    // clamped level.
    static uint32_t scaled(uint32_t pixel, int32_t level) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16})
            out |= ((((pixel >> shift) & 0xFF) * level) >> 8) << shift;
        return out;
    }

    void expectScaled(int32_t effectiveLevel) {
        for (int i = 0; i < PIXEL_COUNT; ++i) {
            ASSERT_EQ(frame[i], scaled(source[i], effectiveLevel))
                << "pixel " << i << " source " << std::hex << source[i] << std::dec << " level "
                << effectiveLevel;
        }
    }
};

TEST_F(Fade, PictureIntoFrameAtEveryKindOfLevel) {
    for (int32_t level : {0, 1, 127, 128, 200, 255}) {
        std::fill(frame.begin(), frame.end(), 0xABCDEFu);  // previous contents do not matter
        fadePicture(source.data(), frame.data(), level);
        expectScaled(level);
    }
    fadePicture(source.data(), frame.data(), 128);
    EXPECT_EQ(frame[0], 0x7F7F7Fu);  // 255 becomes 127
    fadePicture(source.data(), frame.data(), 255);
    // At 255 each channel above 0 loses exactly 1: 255 x 255 >> 8 is 254, and 1 x 255 >> 8 is 0.
    EXPECT_EQ(frame[0], 0xFEFEFEu);  // never quite neutral
    EXPECT_EQ(frame[1], 0x000000u);
}

TEST_F(Fade, FramebufferInPlaceClampsTheLevel) {
    const struct {
        int32_t level, effective;
    } cases[] = {{128, 128}, {255, 255}, {300, 255}, {0, 0}, {-5, 0}, {1, 1}};
    for (const auto& c : cases) {
        // The fade overwrites its input, so each level starts again from the source; otherwise the
        // fades would pile up.
        frame = source;
        fadeFramebuffer(frame.data(), c.level);
        expectScaled(c.effective);
    }
}

TEST(PreparePictures, FillsEveryRecordFromItsAsset) {
    preparePictures();
    EXPECT_EQ(std::memcmp(dotMask, DOT_MASK_GREY, PICTURE_GREY_BYTES), 0);
    // An ASSERT leaves only this lambda, so a mismatch in one picture does not stop the checks of
    // the next.
    const auto expectRgb = [](const uint32_t* pixels, const uint8_t* rgb, int count,
                              const char* what) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(unpack(pixels[i]), (Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}))
                << what << " pixel " << i;
        }
    };
    expectRgb(scrollerBackground, SCROLLER_RGB, PIXEL_COUNT, "scroller");
    expectRgb(endPicture, END_RGB, PIXEL_COUNT, "end");
    expectRgb(litCellSprite, LIT_CELL_RGB, 25, "lit cell");
    expectRgb(unlitCellSprite, UNLIT_CELL_RGB, 25, "unlit cell");
    std::vector<uint32_t> title(PIXEL_COUNT);
    // The expected title comes from colourisePicture itself, so this checks the asset, size and
    // tint that were used; the colours are checked by the Colourise cases.
    colourisePicture(TITLE_GREY, title.data(), SCREEN_WIDTH, SCREEN_HEIGHT, 72, 160);
    EXPECT_EQ(std::memcmp(titlePicture, title.data(), PIXEL_COUNT * 4), 0);
}

}  // namespace
