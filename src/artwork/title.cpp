// The title picture, in grey levels that the program tints green, with the
// brightest levels turning white: the event's name in large chrome letters
// over a starry sky and a glowing grid floor.
#include <cmath>
#include <string>

#include "artwork/artwork.h"
#include "artwork/lettering.h"
#include "shared/framebuffer.h"

namespace {

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;
constexpr float HORIZON_Y = 300.0f;
constexpr uint32_t SEED = 2001;

// The spheres fall through the sky in additive green: a night sky between
// levels 0.15 and about 0.3 leaves them room to glow before green saturates,
// and stays clear of black, also while the title fades in.
float sky(int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float gradient = mix(0.15f, 0.18f, smoothstep(0.0f, HORIZON_Y, fy));
    const float gx = (fx - 256.0f) / 300.0f, gy = (fy - 150.0f) / 190.0f;
    const float glow = 0.04f * std::exp(-(gx * gx + gy * gy) * 2.0f);
    const float clouds = fbm(fx / 110.0f, fy / 70.0f, 5, SEED);
    const float wisps = ridgedFbm(fx / 160.0f + 3.0f, fy / 60.0f, 4, SEED + 7);
    const float nebula = smoothstep(0.35f, 0.85f, clouds) * 0.08f + wisps * wisps * 0.05f;
    return gradient + glow + nebula;
}

float star(int x, int y) {
    const float h = hashUnit(x, y, SEED + 11);
    if (h > 0.004f) return 0.0f;
    return 0.35f + 0.65f * hashUnit(x, y, SEED + 12);
}

// A grid on the ground seen from just above it, fading into the haze at the
// horizon. Lines are drawn with their width measured on the screen, so they
// stay one pixel wide and anti-aliased at every distance.
float groundGrid(int x, int y) {
    const float below = static_cast<float>(y) + 0.5f - HORIZON_Y;
    if (below <= 0.0f) return 0.0f;
    constexpr float CAMERA_HEIGHT = 40.0f, FOCAL = 240.0f, CELL = 36.0f;
    const float depth = CAMERA_HEIGHT * FOCAL / below;
    const float worldX = (static_cast<float>(x) + 0.5f - 256.0f) * depth / FOCAL;
    const float lineX = std::fabs(worldX / CELL - std::round(worldX / CELL)) * CELL;
    const float pixelsPerUnitX = FOCAL / depth;
    const float lineZ = std::fabs(depth / CELL - std::round(depth / CELL)) * CELL;
    const float pixelsPerUnitZ = below * below / (CAMERA_HEIGHT * FOCAL);
    const float across = clamp01(1.0f - lineX * pixelsPerUnitX);
    const float along = clamp01(1.0f - lineZ * pixelsPerUnitZ);
    const float haze = smoothstep(0.0f, 60.0f, below);
    return std::fmax(across, along) * haze;
}

float backdrop(int x, int y) {
    const float fy = static_cast<float>(y);
    if (fy < HORIZON_Y) {
        const float fadeStars = smoothstep(HORIZON_Y, HORIZON_Y - 80.0f, fy);
        return sky(x, y) + star(x, y) * fadeStars;
    }
    const float below = fy - HORIZON_Y;
    const float ground = mix(0.2f, 0.15f, smoothstep(0.0f, 50.0f, below));
    const float horizonGlow = 0.5f * std::exp(-below / 3.0f);
    return ground + horizonGlow + groundGrid(x, y) * 0.5f;
}

// Where the logo's pieces lie. The painting and the dot mask, which keeps
// its dots clear of the logo, both place them from here.
struct StrokeLine {
    const char* text;
    float unit, advance, radius, top;  // pixels, glyph units, pixels, pixels
};
struct Caption {
    const char* text;
    float top, cell, spacing;  // pixels, pixels per font pixel, cells between glyphs
};
constexpr StrokeLine NAME = {"tarvex", 14.0f, 5.6f, 10.0f, 92.0f};
constexpr StrokeLine YEAR = {"2001", 6.0f, 6.5f, 2.0f, 218.0f};
constexpr Caption PRESENTS = {"orlith presents", 44.0f, 2.0f, 1.0f};
constexpr Caption INVITATION = {"invitation", 268.0f, 2.0f, 3.0f};

// The rules on both sides of the upper caption: one row, from inner to outer
// pixels off the centre column.
struct Rules {
    float y, inner, outer;
};
const Rules RULES = [] {
    const float halfText = pixelTextWidth(PRESENTS.text, PRESENTS.cell, PRESENTS.spacing) * 0.5f;
    return Rules{48.0f, halfText + 12.0f, halfText + 132.0f};
}();

void addStrokeLine(ShapeField& field, const StrokeLine& line) {
    const float left =
        (static_cast<float>(W) - strokeTextWidth(line.text, line.unit, line.advance)) * 0.5f;
    addStrokeText(field, line.text, {left, line.top}, line.unit, line.advance, line.radius);
}
void addName(ShapeField& field) {
    addStrokeLine(field, NAME);
}
void addYear(ShapeField& field) {
    addStrokeLine(field, YEAR);
}
void addCaption(ShapeField& field, const Caption& caption) {
    const float left = std::round(
        (static_cast<float>(W) - pixelTextWidth(caption.text, caption.cell, caption.spacing)) *
        0.5f);
    addPixelText(field, caption.text, {left, caption.top}, caption.cell, caption.spacing, 0.0f,
                 0.0f);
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
    ShapeField field(W, H, 24.0f);
    addName(field);

    darken(image, softCoverage(field, 8, 10, 5), 0.5f);
    const Vec3 light = normalize({-0.5f, -0.8f, 0.6f});
    const float height = 6.0f * NAME.unit + 2.0f * NAME.radius;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            if (d > 4.0f) continue;
            // A dark rim just outside separates the chrome from the sky.
            image.at(x, y) *= 0.3f + 0.7f * smoothstep(0.5f, 3.0f, d);
            const float cover = coverage(d);
            if (cover <= 0.0f) continue;
            const Vec3 n = bevelNormal(field, x, y, 6.0f, 2.0f);
            const float v = (static_cast<float>(y) - (NAME.top - NAME.radius)) / height;
            const float environment = chromeEnvironment(v - n.y * 0.35f);
            const float diffuse = clamp01(dot(n, light));
            const float value =
                0.12f + 0.62f * environment * (0.7f + 0.3f * diffuse) + specular(n, light, 30.0f);
            image.at(x, y) = mix(image.at(x, y), value, cover);
        }
    }
}

// Small pixel-font lettering with a thin dark edge so it reads on the sky.
void paintCaption(GreyImage& image, const Caption& caption, float brightness) {
    ShapeField field(W, H, 4.0f);
    addCaption(field, caption);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            if (d > 3.0f) continue;
            image.at(x, y) *= 0.35f + 0.65f * smoothstep(0.0f, 3.0f, d);
            image.at(x, y) = mix(image.at(x, y), brightness, coverage(d));
        }
    }
}

// Thin rules that frame the upper caption on both sides.
void paintRules(GreyImage& image, float brightness) {
    const int row = static_cast<int>(RULES.y);
    for (int x = 0; x < W; ++x) {
        const float fromCentre = std::fabs(static_cast<float>(x) + 0.5f - 256.0f);
        if (fromCentre < RULES.inner || fromCentre > RULES.outer) continue;
        const float taper = 1.0f - smoothstep(RULES.inner, RULES.outer, fromCentre);
        image.at(x, row) = mix(image.at(x, row), brightness, taper);
    }
}

// The year as a neon tube: a white core in a wide soft glow.
void paintYear(GreyImage& image) {
    ShapeField field(W, H, 40.0f);
    addYear(field);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float d = field.at(x, y);
            if (d > 40.0f) continue;
            const float glow = 0.22f * std::exp(-std::fmax(d, 0.0f) / 7.0f);
            float& pixel = image.at(x, y);
            pixel = pixel + glow * (1.0f - pixel);
            pixel = mix(pixel, 1.0f, coverage(d));
        }
    }
}

}  // namespace

Bytes paintTitle() {
    GreyImage image(W, H);
    paintBackdrop(image);
    paintName(image);
    paintYear(image);
    paintCaption(image, PRESENTS, 0.78f);
    paintRules(image, 0.5f);
    paintCaption(image, INVITATION, 0.7f);
    return toGreyBytes(image);
}

ShapeField titleLogoField(float reach) {
    ShapeField field(W, H, reach);
    addName(field);
    addYear(field);
    addCaption(field, PRESENTS);
    addCaption(field, INVITATION);
    for (const float side : {-1.0f, 1.0f}) {
        addCapsule(field, {256.0f + side * RULES.inner, RULES.y + 0.5f},
                   {256.0f + side * RULES.outer, RULES.y + 0.5f}, 0.5f);
    }
    return field;
}
