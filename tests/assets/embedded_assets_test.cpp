// What the effects rely on in the artwork: formats, value ranges, and the
// quiet areas where text and the banner are drawn over the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The dot field's size formula, which is fixed: level w makes dots of
// trunc(w^2 x 0.005235602 x (2 / d + 0.071428575)) pixels (low 8 bits) at zoom
// d from 1 to 31, on a grid whose rows lie 192 / d pixels apart.
int dotSize(int level, float zoom) {
    const float share = 1.0f / zoom * 2.0f + 0.071428575f;
    return static_cast<int>(static_cast<float>(level * level) * 0.005235602f * share) & 0xFF;
}

// The bright parts of the title's logo: 2 x 2 blocks of level 128 or more
// (single-pixel stars drop out), above the horizon, whose glow is backdrop.
constexpr int HORIZON_ROW = 296;
std::vector<uint8_t> titleLogo() {
    std::vector<uint8_t> logo(PIXEL_COUNT, 0);
    const auto bright = [](int x, int y) { return TITLE_GREY[y * SCREEN_WIDTH + x] >= 128; };
    for (int y = 0; y + 1 < HORIZON_ROW; ++y) {
        for (int x = 0; x + 1 < SCREEN_WIDTH; ++x) {
            if (bright(x, y) && bright(x + 1, y) && bright(x, y + 1) && bright(x + 1, y + 1)) {
                logo[y * SCREEN_WIDTH + x] = logo[y * SCREEN_WIDTH + x + 1] = 1;
                logo[(y + 1) * SCREEN_WIDTH + x] = logo[(y + 1) * SCREEN_WIDTH + x + 1] = 1;
            }
        }
    }
    return logo;
}

TEST(DotMask, LevelsKeepTheDotsApartAtEveryZoom) {
    const int brightest = *std::max_element(DOT_MASK_GREY, DOT_MASK_GREY + PICTURE_GREY_BYTES);
    for (int step = 0; step <= 3000; ++step) {
        const float zoom = 1.0f + static_cast<float>(step) * 0.01f;
        // A dot's first row and column sample the shape's empty border, so a
        // dot as wide as the spacing still leaves a gap.
        EXPECT_LE(static_cast<float>(dotSize(brightest, zoom)), 192.0f / zoom)
            << "level " << brightest << " at zoom " << zoom;
    }
    EXPECT_GE(dotSize(brightest, 16.0f), 6) << "the largest dots are too small to see";
    // A halftone: the sizes grade, not one size on black.
    std::vector<bool> seen(256, false);
    for (size_t i = 0; i < PICTURE_GREY_BYTES; ++i)
        seen[DOT_MASK_GREY[i]] = true;
    EXPECT_GE(std::count(seen.begin() + 1, seen.end(), true), brightest * 3 / 4);
    const long lit = std::count_if(DOT_MASK_GREY, DOT_MASK_GREY + PICTURE_GREY_BYTES,
                                   [](uint8_t v) { return v > 0; });
    EXPECT_GT(lit, PIXEL_COUNT / 4) << "too little of a frame to see";
}

// Wherever the breathing, drifting grid puts a dot, it must not reach the
// logo; the dots are largest at the closest zoom.
TEST(DotMask, NoDotReachesTheLogo) {
    const std::vector<uint8_t> logo = titleLogo();
    ASSERT_GT(std::count(logo.begin(), logo.end(), 1), PIXEL_COUNT / 20) << "no logo found";
    // Logo pixels in the rectangle above and left of each pixel, to skip the
    // dots that have none in reach.
    std::vector<int> below((SCREEN_WIDTH + 1) * (SCREEN_HEIGHT + 1), 0);
    const auto sum = [&](int x, int y) -> int& { return below[y * (SCREEN_WIDTH + 1) + x]; };
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            sum(x + 1, y + 1) =
                logo[y * SCREEN_WIDTH + x] + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
    }
    int reaching = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int level = DOT_MASK_GREY[y * SCREEN_WIDTH + x];
            if (logo[y * SCREEN_WIDTH + x] != 0 && level != 0) {
                ADD_FAILURE() << "level " << level << " on the logo at " << x << ", " << y;
                return;
            }
            const int radius = dotSize(level, 1.0f) / 2;
            if (radius == 0) continue;
            const int x0 = std::max(x - radius, 0), x1 = std::min(x + radius + 1, SCREEN_WIDTH);
            const int y0 = std::max(y - radius, 0), y1 = std::min(y + radius + 1, SCREEN_HEIGHT);
            if (sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0) == 0) continue;
            for (int ly = y0; ly < y1; ++ly) {
                for (int lx = x0; lx < x1; ++lx) {
                    const int dx = lx - x, dy = ly - y;
                    if (logo[ly * SCREEN_WIDTH + lx] == 0 || dx * dx + dy * dy > radius * radius)
                        continue;
                    if (reaching++ == 0)
                        ADD_FAILURE() << "a dot of level " << level << " at " << x << ", " << y
                                      << " covers the logo at " << lx << ", " << ly;
                }
            }
        }
    }
    EXPECT_EQ(reaching, 0);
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

// The spheres are added in green (192 at full light) over the sky: on a sky
// below level 64 that still fits under 255, so they shade into glowing balls
// instead of flat blobs. And the sky must stay clear of black, also while the
// title fades in (x 0.72 at 6 s), where the dots alone should darken it.
TEST(Title, DarkSkyForTheGlowingSpheres) {
    const std::vector<uint8_t> logo = titleLogo();
    std::vector<uint8_t> sky;
    for (int y = 0; y < HORIZON_ROW; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (logo[y * SCREEN_WIDTH + x] == 0) sky.push_back(TITLE_GREY[y * SCREEN_WIDTH + x]);
        }
    }
    std::sort(sky.begin(), sky.end());
    EXPECT_LE(sky[sky.size() / 2], 64) << "median of the sky";
    EXPECT_LE(sky[sky.size() * 3 / 4], 80) << "upper quartile of the sky";
    const long nearBlack = std::count_if(TITLE_GREY, TITLE_GREY + PICTURE_GREY_BYTES,
                                         [](uint8_t v) { return v < 34; });
    EXPECT_LT(nearBlack, PIXEL_COUNT / 25) << "of the whole picture below level 34";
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
