// The title picture, in grey levels that the program tints green, with the
// brightest levels turning white: the event's name in large chrome letters
// over a starry sky and a glowing grid floor.
#include <cmath>
#include <string>

#include "artwork.h"
#include "lettering.h"
#include "shared/framebuffer.h"

namespace {

// Builds the title as one floating-point grey image that every step reads and changes in place,
// turned into bytes only at the end. The backdrop sets each pixel from its position alone. The
// lettering then goes through a distance field: strokes or pixel text are added to it, and the
// distance d at each pixel decides rim, glow and coverage. Later steps blend over earlier ones, so
// their order shows in the picture. Noise and stars depend only on position and SEED, so each run
// paints the same title.
constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;
constexpr float HORIZON_Y = 300.0f;
constexpr uint32_t SEED = 2001;

float sky(int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float gradient = mix(0.05f, 0.17f, smoothstep(0.0f, HORIZON_Y, fy));
    const float gx = (fx - 256.0f) / 300.0f, gy = (fy - 150.0f) / 190.0f;
    // An oval glow around (256, 150), wider than it is tall; 300 pixels to the side it is down to
    // 0.16 * exp(-2), about 0.02.
    const float glow = 0.16f * std::exp(-(gx * gx + gy * gy) * 2.0f);
    const float clouds = fbm(fx / 110.0f, fy / 70.0f, 5, SEED);
    const float wisps = ridgedFbm(fx / 160.0f + 3.0f, fy / 60.0f, 4, SEED + 7);
    // Cloud noise below 0.35 adds nothing, which leaves dark gaps, and squaring the wisps weakens
    // all but their brightest ridges.
    const float nebula = smoothstep(0.35f, 0.85f, clouds) * 0.16f + wisps * wisps * 0.10f;
    return gradient + glow + nebula;
}

float star(int x, int y) {
    // One hash decides whether the pixel holds a star, about 4 in 1000. Brightness needs a second
    // seed, since a hash that passed this test is at most 0.004 and would make all stars nearly
    // alike.
    const float h = hashUnit(x, y, SEED + 11);
    if (h > 0.004f) return 0.0f;
    return 0.35f + 0.65f * hashUnit(x, y, SEED + 12);
}

// A grid on the ground seen from just above it, fading into the haze at the
// horizon. Lines are drawn with their width measured on the screen, so they
// stay one pixel wide and anti-aliased at every distance.
float groundGrid(int x, int y) {
    // Measured at the pixel's centre, so row 300 gives 0.5 rather than a division by zero in
    // depth.
    const float below = static_cast<float>(y) + 0.5f - HORIZON_Y;
    if (below <= 0.0f) return 0.0f;
    constexpr float CAMERA_HEIGHT = 40.0f, FOCAL = 240.0f, CELL = 36.0f;
    // Perspective by similar triangles: 60 pixels below the horizon the ground is 40 * 240 / 60 =
    // 160 units away, and a cell is 36 * 240 / 160 = 54 pixels wide.
    const float depth = CAMERA_HEIGHT * FOCAL / below;
    const float worldX = (static_cast<float>(x) + 0.5f - 256.0f) * depth / FOCAL;
    const float lineX = std::fabs(worldX / CELL - std::round(worldX / CELL)) * CELL;
    const float pixelsPerUnitX = FOCAL / depth;
    const float lineZ = std::fabs(depth / CELL - std::round(depth / CELL)) * CELL;
    // The slope of below = CAMERA_HEIGHT * FOCAL / depth, as rows per unit of depth. It shrinks
    // with the square of the distance, unlike the sideways scale, so each direction needs its own.
    const float pixelsPerUnitZ = below * below / (CAMERA_HEIGHT * FOCAL);
    const float across = clamp01(1.0f - lineX * pixelsPerUnitX);
    const float along = clamp01(1.0f - lineZ * pixelsPerUnitZ);
    const float haze = smoothstep(0.0f, 60.0f, below);
    return std::fmax(across, along) * haze;
}

float backdrop(int x, int y) {
    const float fy = static_cast<float>(y);
    if (fy < HORIZON_Y) {
        // The edges run downwards on purpose: stars are full at row 220 and above and gone at the
        // horizon.
        const float fadeStars = smoothstep(HORIZON_Y, HORIZON_Y - 80.0f, fy);
        return sky(x, y) + star(x, y) * fadeStars;
    }
    const float below = fy - HORIZON_Y;
    const float ground = mix(0.12f, 0.03f, smoothstep(0.0f, 50.0f, below));
    const float horizonGlow = 0.5f * std::exp(-below / 3.0f);
    return ground + horizonGlow + groundGrid(x, y) * 0.5f;
}

void paintBackdrop(GreyImage& image) {
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            image.at(x, y) = backdrop(x, y);
    }
}

void darken(GreyImage& image, const GreyImage& shade, float strength) {
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] *= 1.0f - strength * shade.pixels[i];
    }
}

// The event's name in bevelled chrome.
void paintName(GreyImage& image) {
    const std::string name = "tarvex";
    constexpr float UNIT = 14.0f, ADVANCE = 5.6f, RADIUS = 10.0f, TOP = 92.0f;
    ShapeField field(W, H, 24.0f);
    const float left = (static_cast<float>(W) - strokeTextWidth(name, UNIT, ADVANCE)) * 0.5f;
    addStrokeText(field, name, {left, TOP}, UNIT, ADVANCE, RADIUS);

    // The shadow goes down before the letters; afterwards it would darken the chrome as well.
    darken(image, softCoverage(field, 8, 10, 5), 0.8f);
    // Rows grow downwards, so the negative x and y put the light at the upper left.
    const Vec3 light = normalize({-0.5f, -0.8f, 0.6f});
    const float height = 6.0f * UNIT + 2.0f * RADIUS;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            // The rim's factor is back to 1 at distance 4, so stopping here leaves no seam.
            if (d > 4.0f) continue;
            // A dark rim just outside separates the chrome from the sky.
            image.at(x, y) *= 0.2f + 0.8f * smoothstep(0.5f, 4.0f, d);
            const float cover = coverage(d);
            if (cover <= 0.0f) continue;
            const Vec3 n = bevelNormal(field, x, y, 6.0f, 2.0f);
            // Runs from 0 at row 82 to 1 at row 186, so one chrome reflection spans the full
            // height of the letters; the normal's tilt then shifts it along the bevels.
            const float v = (static_cast<float>(y) - (TOP - RADIUS)) / height;
            const float environment = chromeEnvironment(v - n.y * 0.35f);
            const float diffuse = clamp01(dot(n, light));
            const float value =
                0.12f + 0.62f * environment * (0.7f + 0.3f * diffuse) + specular(n, light, 30.0f);
            image.at(x, y) = mix(image.at(x, y), value, cover);
        }
    }
}

// Small pixel-font lettering with a thin dark edge so it reads on the sky.
void paintCaption(GreyImage& image, const std::string& text, float top, float cell, float spacing,
                  float brightness) {
    ShapeField field(W, H, 4.0f);
    // A whole-pixel start keeps the edges of the two-pixel cells on pixel borders, so they stay
    // sharp.
    const float left =
        std::round((static_cast<float>(W) - pixelTextWidth(text, cell, spacing)) * 0.5f);
    addPixelText(field, text, {left, top}, cell, spacing, 0.0f, 0.0f);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            if (d > 3.0f) continue;
            image.at(x, y) *= 0.35f + 0.65f * smoothstep(0.0f, 3.0f, d);
            image.at(x, y) = mix(image.at(x, y), brightness, coverage(d));
        }
    }
}

// Thin rules that frame a caption on both sides.
void paintRules(GreyImage& image, float y, float textHalfWidth, float reach, float brightness) {
    // The row is not checked against the image, so y must lie within 0 to H - 1.
    const int row = static_cast<int>(y);
    for (int x = 0; x < W; ++x) {
        const float fromCentre = std::fabs(static_cast<float>(x) + 0.5f - 256.0f);
        if (fromCentre < textHalfWidth + 12.0f || fromCentre > textHalfWidth + 12.0f + reach)
            continue;
        // Full brightness beside the caption, 12 pixels clear of it, fading to nothing at the
        // outer end.
        const float taper =
            1.0f - smoothstep(textHalfWidth + 12.0f, textHalfWidth + 12.0f + reach, fromCentre);
        image.at(x, row) = mix(image.at(x, row), brightness, taper);
    }
}

// The year as a neon tube: a white core in a wide soft glow.
void paintYear(GreyImage& image) {
    const std::string year = "2001";
    constexpr float UNIT = 6.0f, ADVANCE = 6.5f, RADIUS = 2.0f, TOP = 218.0f;
    ShapeField field(W, H, 40.0f);
    const float left = (static_cast<float>(W) - strokeTextWidth(year, UNIT, ADVANCE)) * 0.5f;
    addStrokeText(field, year, {left, TOP}, UNIT, ADVANCE, RADIUS);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            // At 40 pixels the glow is 0.32 * exp(-40 / 7), about 0.001, too faint for its cut-off
            // to show.
            if (d > 40.0f) continue;
            const float glow = 0.32f * std::exp(-std::fmax(d, 0.0f) / 7.0f);
            float& pixel = image.at(x, y);
            // Adds light only in the room left below white: 0.5 with a glow of 0.32 becomes 0.66,
            // and a pixel within 0 to 1 cannot pass 1.
            pixel = pixel + glow * (1.0f - pixel);
            pixel = mix(pixel, 1.0f, coverage(d));
        }
    }
}

}  // namespace

Bytes paintTitle() {
    GreyImage image(W, H);
    // Must come first, as it overwrites every pixel.
    paintBackdrop(image);
    paintName(image);
    paintYear(image);
    const std::string presents = "orlith presents";
    paintCaption(image, presents, 44.0f, 2.0f, 1.0f, 0.78f);
    // The width is measured with the same cell and spacing as the caption above; change them
    // together or the gap no longer fits the text.
    paintRules(image, 48.0f, pixelTextWidth(presents, 2.0f, 1.0f) * 0.5f, 120.0f, 0.5f);
    const std::string invitation = "invitation";
    paintCaption(image, invitation, 268.0f, 2.0f, 3.0f, 0.7f);
    return toGreyBytes(image);
}
