// What the effects rely on in the artwork: formats, value ranges, and the
// quiet areas where text and the banner are drawn over the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/embedded_assets.h"

namespace {

struct Region {
    int left, top, right, bottom;  // inclusive
};

struct RgbStats {
    float meanLuminance = 0, maxLuminance = 0;
    int maxChannel = 0;
};

float luminance(const uint8_t* rgb) {
    return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
}

RgbStats statsOf(const uint8_t* picture, Region r) {
    RgbStats s;
    int count = 0;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            const uint8_t* rgb = picture + (y * SCREEN_WIDTH + x) * 3;
            const float l = luminance(rgb);
            s.meanLuminance += l;
            s.maxLuminance = std::max(s.maxLuminance, l);
            s.maxChannel = std::max({s.maxChannel, int{rgb[0]}, int{rgb[1]}, int{rgb[2]}});
            ++count;
        }
    }
    s.meanLuminance /= static_cast<float>(count);
    return s;
}

TEST(Font, GlyphLayoutInkAndSeparators) {
    for (int row = 0; row < FONT_ROWS; ++row) {
        for (int column = 0; column < FONT_COLUMNS; ++column) {
            const uint8_t v = FONT_RAW[row * FONT_COLUMNS + column];
            const int glyph = column / 6;
            if (column % 6 == 5) {
                EXPECT_EQ(v, 128) << "separator column " << column << " row " << row;
            } else if (glyph >= 52) {
                EXPECT_EQ(v, 0) << "blank glyph " << glyph << " column " << column << " row "
                                << row;
            } else {
                EXPECT_TRUE(v == 0 || v == 255)
                    << "column " << column << " row " << row << ": " << int{v};
            }
        }
    }
    const auto inkOf = [](int glyph) {
        int ink = 0;
        for (int row = 0; row < FONT_ROWS; ++row) {
            for (int i = 0; i < 5; ++i)
                ink += FONT_RAW[row * FONT_COLUMNS + glyph * 6 + i] == 255;
        }
        return ink;
    };
    const auto sameGlyph = [](int a, int b) {
        for (int row = 0; row < FONT_ROWS; ++row) {
            for (int i = 0; i < 5; ++i) {
                if (FONT_RAW[row * FONT_COLUMNS + a * 6 + i] !=
                    FONT_RAW[row * FONT_COLUMNS + b * 6 + i]) {
                    return false;
                }
            }
        }
        return true;
    };
    for (int glyph = 0; glyph < 52; ++glyph) {
        EXPECT_GT(inkOf(glyph), 0) << "glyph " << glyph << " is empty";
        for (int other = 0; other < glyph; ++other) {
            EXPECT_FALSE(sameGlyph(glyph, other))
                << "glyphs " << other << " and " << glyph << " look alike";
        }
    }
}

TEST(DotMask, SoftLightGreyWordOnBlack) {
    int lit = 0, plateau = 0, soft = 0;
    uint8_t brightest = 0;
    for (size_t i = 0; i < PICTURE_GREY_BYTES; ++i) {
        const uint8_t v = DOT_MASK_GREY[i];
        brightest = std::max(brightest, v);
        lit += v > 0;
        plateau += v == 173;
        soft += v > 0 && v < 150;
    }
    EXPECT_EQ(brightest, 173);  // brighter levels would wrap the largest dots round to small ones
    EXPECT_GT(lit, PIXEL_COUNT / 20) << "too little of a word to spell";
    EXPECT_LT(lit, PIXEL_COUNT / 2) << "not a word on black";
    EXPECT_GT(soft, plateau / 20) << "the edges are not soft";
    // The border is black, so the drifting grid finds no dots there.
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        EXPECT_EQ(DOT_MASK_GREY[x], 0);
        EXPECT_EQ(DOT_MASK_GREY[(SCREEN_HEIGHT - 1) * SCREEN_WIDTH + x], 0);
    }
}

TEST(Title, UsesTheWholeGreyRangeWithSomeHighlights) {
    const auto [darkest, brightest] =
        std::minmax_element(TITLE_GREY, TITLE_GREY + PICTURE_GREY_BYTES);
    EXPECT_LE(*darkest, 8);
    EXPECT_EQ(*brightest, 255);
    // Levels above 224 come out white after the tint: highlights, not the picture.
    const long white = std::count_if(TITLE_GREY, TITLE_GREY + PICTURE_GREY_BYTES,
                                     [](uint8_t v) { return v >= 224; });
    EXPECT_GT(white, PIXEL_COUNT / 1000);
    EXPECT_LT(white, PIXEL_COUNT / 10);
}

TEST(Scroller, QuietUnderTheTextAndBlackUnderTheBanner) {
    // White text in columns 5 to 309, rows 60 to 213 must stand out everywhere.
    const RgbStats text = statsOf(SCROLLER_RGB, {5, 60, 309, 222});
    EXPECT_LT(text.meanLuminance, 50.0f);
    EXPECT_LT(text.maxLuminance, 120.0f);
    // From row 342 down the banner runs on near black.
    EXPECT_LE(statsOf(SCROLLER_RGB, {0, 342, 511, 383}).maxChannel, 16);
    // And it is a colour picture elsewhere.
    const RgbStats right = statsOf(SCROLLER_RGB, {320, 20, 511, 280});
    EXPECT_GT(right.meanLuminance, 40.0f);
    EXPECT_GT(right.maxChannel, 200);
}

TEST(EndPicture, LetteringAtTheTopAndACalmLowerLeftCorner) {
    EXPECT_GT(statsOf(END_RGB, {0, 20, 511, 120}).maxLuminance, 230.0f);
    // The closing line, white, in rows 374 to 383 and columns 37 to 149.
    const Region corner{37, 374, 149, 383};
    const RgbStats calm = statsOf(END_RGB, corner);
    EXPECT_LT(calm.maxLuminance, 90.0f);
    float variance = 0;
    for (int y = corner.top; y <= corner.bottom; ++y) {
        for (int x = corner.left; x <= corner.right; ++x) {
            const float d = luminance(END_RGB + (y * SCREEN_WIDTH + x) * 3) - calm.meanLuminance;
            variance += d * d;
        }
    }
    variance /=
        static_cast<float>((corner.right - corner.left + 1) * (corner.bottom - corner.top + 1));
    EXPECT_LT(std::sqrt(variance), 12.0f);
}

TEST(LampCells, BrightAndDarkRedLampsOnADarkSquare) {
    const auto pixel = [](const uint8_t* sprite, int x, int y) { return sprite + (y * 5 + x) * 3; };
    const uint8_t* litCentre = pixel(LIT_CELL_RGB, 2, 2);
    const uint8_t* unlitCentre = pixel(UNLIT_CELL_RGB, 2, 2);
    EXPECT_GE(litCentre[0], 200);
    EXPECT_LE(litCentre[1], litCentre[0] / 2);
    EXPECT_LE(litCentre[2], litCentre[0] / 2);
    EXPECT_GE(unlitCentre[0], 40);
    EXPECT_LE(unlitCentre[0], 120);
    EXPECT_LE(unlitCentre[1], unlitCentre[0] / 2);
    EXPECT_LE(unlitCentre[2], unlitCentre[0] / 2);
    for (const uint8_t* sprite : {LIT_CELL_RGB, UNLIT_CELL_RGB}) {
        for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}}) {
            const uint8_t* corner = pixel(sprite, x, y);
            EXPECT_LE(std::max({corner[0], corner[1], corner[2]}), 40)
                << "corner " << x << ", " << y;
        }
    }
    for (int i = 0; i < 25; ++i) {
        EXPECT_GE(LIT_CELL_RGB[i * 3], UNLIT_CELL_RGB[i * 3]) << "pixel " << i;
    }
}

}  // namespace
