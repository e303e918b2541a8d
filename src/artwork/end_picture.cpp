// The closing picture: a striped sun setting behind mountains into a calm sea,
// with the event's name in sunset chrome and its date at the top. The sea
// darkens towards the bottom, so the closing line of text (lower left corner)
// reads white on a quiet ground.
#include <cmath>
#include <string>

#include "artwork/artwork.h"
#include "artwork/lettering.h"
#include "shared/framebuffer.h"

namespace {

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;
constexpr uint32_t SEED = 1908;
constexpr float HORIZON_Y = 272.0f;
constexpr float SUN_X = 256.0f, SUN_Y = 240.0f, SUN_RADIUS = 96.0f;

Colour skyColour(float y) {
    const float t = clamp01(y / HORIZON_Y);
    if (t < 0.45f) return mix(hex(0x0C0322), hex(0x3A0C58), t / 0.45f);
    if (t < 0.8f) return mix(hex(0x3A0C58), hex(0xB02A6E), (t - 0.45f) / 0.35f);
    return mix(hex(0xB02A6E), hex(0xFF8A4A), (t - 0.8f) / 0.2f);
}

// Sun disc with the horizontal cuts of the period, wider towards its base.
float sunCover(float x, float y) {
    const float dx = x - SUN_X, dy = y - SUN_Y;
    const float edge = clamp01(SUN_RADIUS - std::sqrt(dx * dx + dy * dy) + 0.5f);
    const float cutsFrom = SUN_Y - SUN_RADIUS * 0.5f;
    if (y < cutsFrom) return edge;
    const float depth = (y - cutsFrom) / (SUN_RADIUS * 1.5f);  // 0 at the first cut
    const float period = 14.0f - 4.0f * depth;
    const float phase = std::fmod(y - cutsFrom, period) / period;
    const float gap = 0.1f + 0.6f * depth;
    const float cut = smoothstep(gap - 0.06f, gap + 0.02f, phase);
    return edge * cut;
}

Colour sunColour(float y) {
    const float t = clamp01((y - (SUN_Y - SUN_RADIUS)) / (2.0f * SUN_RADIUS));
    return t < 0.5f ? mix(hex(0xFFF3A0), hex(0xFFB03C), t * 2.0f)
                    : mix(hex(0xFFB03C), hex(0xFF3C78), (t - 0.5f) * 2.0f);
}

// Mountain ridge height above the horizon at column x.
float ridge(float x, float scale, float height, uint32_t seed) {
    const float n = ridgedFbm(x / scale, 0.5f, 5, seed);
    const float valley = 1.0f - 0.7f * std::exp(-(x - SUN_X) * (x - SUN_X) / 9000.0f);
    return height * n * valley;
}

Colour skyAt(int x, int y) {
    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
    Colour c = skyColour(fy);
    // Thin clouds lit from below.
    const float cloud = smoothstep(0.55f, 0.85f, fbm(fx / 120.0f, fy / 18.0f, 5, SEED));
    c = mix(c, mix(hex(0x6A1E7A), hex(0xFF7A6A), smoothstep(80.0f, HORIZON_Y, fy)), cloud * 0.45f);
    const float starFade = 1.0f - smoothstep(20.0f, 170.0f, fy);
    if (hashUnit(x, y, SEED + 1) < 0.004f) {
        c = c + hex(0xFFE8F0) * (starFade * (0.3f + 0.7f * hashUnit(x, y, SEED + 2)));
    }
    // Halo of the sun.
    const float dx = fx - SUN_X, dy = fy - SUN_Y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    c = screen(c,
               hex(0xFF6A5A) * (0.55f * std::exp(-std::fmax(0.0f, distance - SUN_RADIUS) / 45.0f)));
    c = mix(c, sunColour(fy), sunCover(fx, fy));
    // Two ranges of mountains, the nearer darker, rimmed where the sun catches it.
    const float farTop = HORIZON_Y - ridge(fx, 90.0f, 56.0f, SEED + 3);
    const float nearTop = HORIZON_Y - ridge(fx + 300.0f, 60.0f, 30.0f, SEED + 4);
    c = mix(c, hex(0x4A1452), clamp01(fy - farTop + 0.5f));
    c = mix(c, hex(0x1C0830), clamp01(fy - nearTop + 0.5f));
    const float rim = clamp01(1.0f - std::fabs(fy - nearTop - 1.0f)) *
                      std::exp(-(fx - SUN_X) * (fx - SUN_X) / 20000.0f);
    return c + hex(0xFF8A5A) * (rim * 0.6f);
}

// The sea: the sky mirrored with ripples, the sun's reflection broken into
// strokes down the middle, all darkening towards the shore at the bottom.
Colour seaAt(const ColourImage& sky, int x, int y) {
    const float below = static_cast<float>(y) + 0.5f - HORIZON_Y;
    const float ripple =
        (fbm(static_cast<float>(x) / 40.0f, below * 0.6f, 3, SEED + 7) - 0.5f) * 10.0f;
    const int mirrorY = static_cast<int>(HORIZON_Y - below * 0.9f - 1.0f);
    const int mirrorX = static_cast<int>(static_cast<float>(x) + ripple * (0.3f + below / 60.0f));
    Colour c = sky.clampedAt(mirrorX, mirrorY) * 0.55f;
    const float dx = std::fabs(static_cast<float>(x) - SUN_X + ripple * 2.0f);
    const float streak = fbm(static_cast<float>(x) / 9.0f, below * 1.3f, 2, SEED + 8);
    const float glitter = smoothstep(0.55f, 0.75f, streak) *
                          (1.0f - smoothstep(30.0f + below * 0.6f, 70.0f + below, dx));
    c = c + hex(0xFFC070) * (glitter * (1.0f - smoothstep(0.0f, 100.0f, below)));
    const float shore = 1.0f - smoothstep(10.0f, 108.0f, below) * 0.8f;
    return c * shore + hex(0x05010C);
}

// The name in chrome of the period: sky blue above a hard horizon, sunset
// orange below, bright rims on the bevels.
void paintName(ColourImage& image) {
    const std::string name = "tarvex 2001";
    constexpr float UNIT = 7.2f, ADVANCE = 5.6f, RADIUS = 5.0f, TOP = 26.0f;
    ShapeField field(W, H, 16.0f);
    const float left = (static_cast<float>(W) - strokeTextWidth(name, UNIT, ADVANCE)) * 0.5f;
    addStrokeText(field, name, {left, TOP}, UNIT, ADVANCE, RADIUS);
    const GreyImage shadow = softCoverage(field, 4, 5, 3);
    const Vec3 light = normalize({-0.4f, -0.8f, 0.6f});
    const float height = 6.0f * UNIT + 2.0f * RADIUS;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            Colour& pixel = image.at(x, y);
            pixel = pixel * (1.0f - 0.7f * shadow.at(x, y));
            const float d = field.at(x, y);
            pixel = pixel * (0.15f + 0.85f * smoothstep(0.5f, 2.5f, d));
            const float cover = coverage(d);
            if (cover <= 0.0f) continue;
            const Vec3 n = bevelNormal(field, x, y, 3.5f, 2.0f);
            const float v = (static_cast<float>(y) - (TOP - RADIUS)) / height - n.y * 0.3f;
            const Colour chrome =
                v < 0.52f ? mix(hex(0xF4FCFF), hex(0x2E6CC8), smoothstep(0.0f, 0.52f, v))
                          : mix(hex(0x4A1040), hex(0xFFB45A), smoothstep(0.52f, 1.0f, v));
            const float shine = specular(n, light, 24.0f);
            image.at(x, y) = mix(pixel, chrome + Colour{shine, shine, shine}, cover);
        }
    }
}

void paintDate(ColourImage& image) {
    const std::string date = "17-19.8.2001";
    constexpr float CELL = 3.0f, SPACING = 1.0f, TOP = 100.0f;
    ShapeField field(W, H, 4.0f);
    const float left =
        std::round((static_cast<float>(W) - pixelTextWidth(date, CELL, SPACING)) * 0.5f);
    addPixelText(field, date, {left, TOP}, CELL, SPACING, 0.0f, 0.0f);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            if (d > 3.0f) continue;
            Colour& pixel = image.at(x, y);
            pixel = pixel * (0.25f + 0.75f * smoothstep(0.0f, 3.0f, d));
            pixel = mix(pixel, hex(0xFFE9C8), coverage(d));
        }
    }
}

}  // namespace

Bytes paintEndPicture() {
    ColourImage sky(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            sky.at(x, y) = skyAt(x, y);
    }
    ColourImage image = sky;
    for (int y = static_cast<int>(HORIZON_Y); y < H; ++y) {
        for (int x = 0; x < W; ++x)
            image.at(x, y) = seaAt(sky, x, y);
    }
    paintName(image);
    paintDate(image);
    return toRgbBytes(image);
}
