// The collage behind the invitation text: a night sky with nebulae, a ringed
// planet on the right, print-like details (hairlines, captions, a halftone
// screen), and a dark glass panel on the left where the white text runs. The
// bottom fades to black for the lamp banner.
#include <cmath>
#include <string>

#include "artwork/artwork.h"
#include "artwork/shapes.h"
#include "shared/framebuffer.h"

namespace {

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;
constexpr uint32_t SEED = 342;

// Where the invitation text runs (columns 5 to 309, rows 60 to 213), with room.
constexpr float PANEL_LEFT = -12.0f, PANEL_RIGHT = 318.0f;
constexpr float PANEL_TOP = 50.0f, PANEL_BOTTOM = 224.0f;
// From here down the picture sinks to black under the banner.
constexpr float FADE_START = 292.0f, FADE_END = 336.0f;

constexpr float PLANET_X = 424.0f, PLANET_Y = 150.0f, PLANET_RADIUS = 112.0f;
constexpr float RING_TILT = -0.32f;    // radians
constexpr float RING_FLATTEN = 0.22f;  // minor / major axis

struct Vec {
    float x, y, z;
};
Vec normalized(Vec v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
const Vec SUN = normalized({-0.75f, -0.35f, 0.55f});

Colour skyAt(int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    Colour c = mix(hex(0x070518), hex(0x1B0E38), smoothstep(0.0f, 260.0f, fy));
    const float magenta = smoothstep(0.45f, 0.9f, fbm(fx / 130.0f, fy / 90.0f, 5, SEED));
    const float teal = smoothstep(0.5f, 0.92f, fbm(fx / 100.0f + 9.0f, fy / 120.0f, 5, SEED + 3));
    const float dust = ridgedFbm(fx / 140.0f, fy / 50.0f, 4, SEED + 5);
    c = c + hex(0x8A2C8E) * (magenta * 0.55f) + hex(0x167C9A) * (teal * 0.45f);
    c = c + hex(0x3A2060) * (dust * dust * 0.5f);
    const float star = hashUnit(x, y, SEED + 9);
    if (star < 0.003f) c = c + hex(0xD8E4FF) * (0.3f + 0.7f * hashUnit(x, y, SEED + 10));
    return c;
}

// Gas-giant bands, gently warped by turbulence, with one great storm.
Colour planetSurface(float nx, float ny) {
    const float latitude = ny * std::cos(RING_TILT) - nx * std::sin(RING_TILT);
    const float longitude = nx * std::cos(RING_TILT) + ny * std::sin(RING_TILT);
    const float warp = fbm(longitude * 2.5f + 4.0f, latitude * 7.0f, 5, SEED + 21) - 0.5f;
    const float lat = latitude + warp * 0.09f;
    const float band = 0.5f + 0.3f * std::sin(lat * 13.0f) + 0.2f * std::sin(lat * 29.0f + 1.3f);
    Colour c = band < 0.5f ? mix(hex(0x6E2616), hex(0xC8622E), band * 2.0f)
                           : mix(hex(0xC8622E), hex(0xF2D3A0), (band - 0.5f) * 2.0f);
    // The storm: an oval eddy in the southern bands.
    const float sx = (longitude + 0.28f) / 0.2f, sy = (latitude - 0.38f) / 0.09f;
    const float storm = std::exp(-(sx * sx + sy * sy) * 1.4f);
    const float eddy = 0.5f + 0.5f * std::sin(std::sqrt(sx * sx + sy * sy) * 5.0f + warp * 6.0f);
    c = mix(c, mix(hex(0xA3341C), hex(0xF0B07A), eddy), storm * 0.9f);
    const float haze = fbm(longitude * 6.0f, lat * 30.0f, 3, SEED + 22);
    return c * (0.85f + 0.3f * haze);
}

// Lit side, soft terminator, a faint glow of the atmosphere along the rim.
bool planetAt(float x, float y, Colour& out) {
    const float nx = (x - PLANET_X) / PLANET_RADIUS, ny = (y - PLANET_Y) / PLANET_RADIUS;
    const float r2 = nx * nx + ny * ny;
    if (r2 >= 1.0f) return false;
    const float nz = std::sqrt(1.0f - r2);
    const float lit = nx * SUN.x + ny * SUN.y + nz * SUN.z;
    const float diffuse = smoothstep(-0.15f, 0.6f, lit);
    const float rim = std::pow(1.0f - nz, 3.0f) * smoothstep(-0.3f, 0.5f, lit);
    out = planetSurface(nx, ny) * (0.04f + 0.96f * diffuse) + hex(0x9FE8FF) * (rim * 0.8f);
    return true;
}

// Ring plane coordinates of a pixel: distance from the planet's centre in
// planet radii, and which side (front rows have positive depth).
void ringCoordinates(float x, float y, float& radius, float& depth) {
    const float dx = x - PLANET_X, dy = y - PLANET_Y;
    const float c = std::cos(RING_TILT), s = std::sin(RING_TILT);
    const float along = dx * c + dy * s;
    const float across = (-dx * s + dy * c) / RING_FLATTEN;
    radius = std::sqrt(along * along + across * across) / PLANET_RADIUS;
    depth = across;
}

float ringDensity(float radius) {
    if (radius < 1.3f || radius > 2.05f) return 0.0f;
    const float edges = smoothstep(1.3f, 1.36f, radius) * (1.0f - smoothstep(1.95f, 2.05f, radius));
    const float grooves = fbm(radius * 30.0f, 0.5f, 3, SEED + 31);
    const float gap = 1.0f - 0.85f * (1.0f - smoothstep(0.0f, 0.03f, std::fabs(radius - 1.68f)));
    return edges * gap * (0.35f + 0.65f * grooves);
}

Colour ringColour(float x) {
    const float lit = 0.55f + 0.45f * smoothstep(PLANET_X + 200.0f, PLANET_X - 200.0f, x);
    return hex(0xF1D9B8) * lit;
}

Colour planetScene(int x, int y, Colour sky) {
    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
    float radius = 0.0f, depth = 0.0f;
    ringCoordinates(fx, fy, radius, depth);
    const float ring = ringDensity(radius) * 0.85f;
    Colour c = sky;
    // Glow of the lit atmosphere around the disc.
    const float dx = fx - PLANET_X, dy = fy - PLANET_Y;
    const float outside = std::sqrt(dx * dx + dy * dy) - PLANET_RADIUS;
    if (outside > 0.0f) {
        const float facing =
            smoothstep(0.0f, -0.8f, (dx * -SUN.x + dy * -SUN.y) / (outside + PLANET_RADIUS));
        c = screen(c,
                   hex(0x5FB8FF) * (std::exp(-outside / 10.0f) * 0.55f * (0.3f + 0.7f * facing)));
    }
    if (depth < 0.0f) c = mix(c, ringColour(fx), ring);  // the far half, behind the planet
    Colour surface;
    if (planetAt(fx, fy, surface)) {
        const float edge = clamp01(-outside);  // anti-aliased limb
        c = mix(c, surface, edge);
    }
    if (depth >= 0.0f) c = mix(c, ringColour(fx), ring);  // the near half, in front
    return c;
}

// A print halftone screen in the upper right corner: dots that shrink away
// from the corner, rotated 45 degrees like a real screen.
Colour halftone(int x, int y, Colour c) {
    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
    const float u = (fx + fy) / 6.0f * 0.7071f, v = (fx - fy) / 6.0f * 0.7071f;
    const float du = (u - std::round(u)) * 6.0f, dv = (v - std::round(v)) * 6.0f;
    const float dist = std::sqrt(du * du + dv * dv);
    const float corner = std::sqrt((fx - 512.0f) * (fx - 512.0f) + fy * fy);
    const float dotRadius = 2.6f * (1.0f - smoothstep(40.0f, 230.0f, corner));
    const float ink = clamp01(dotRadius - dist + 0.5f);
    return mix(c, screen(c, hex(0x2E6E9E)), ink * 0.5f);
}

float roundedBoxDistance(float x, float y, float left, float top, float right, float bottom,
                         float corner) {
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float qx = std::fabs(x - cx) - ((right - left) * 0.5f - corner);
    const float qy = std::fabs(y - cy) - ((bottom - top) * 0.5f - corner);
    const float ox = std::fmax(qx, 0.0f), oy = std::fmax(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::fmin(std::fmax(qx, qy), 0.0f) - corner;
}

// Dark smoked glass under the text, with a thin cyan edge and a soft shadow.
Colour textPanel(int x, int y, Colour c) {
    const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
    const float d =
        roundedBoxDistance(fx, fy, PANEL_LEFT, PANEL_TOP, PANEL_RIGHT, PANEL_BOTTOM, 10.0f);
    const float shadowD = roundedBoxDistance(fx - 6.0f, fy - 7.0f, PANEL_LEFT, PANEL_TOP,
                                             PANEL_RIGHT, PANEL_BOTTOM, 10.0f);
    c = c * (1.0f - 0.6f * (1.0f - smoothstep(-6.0f, 10.0f, shadowD)));
    const float inside = coverage(d);
    const float grey = luminance(c);
    const float depth = smoothstep(PANEL_TOP, PANEL_BOTTOM, fy);
    Colour glass =
        mix(c, Colour{grey, grey, grey}, 0.5f) * mix(0.36f, 0.24f, depth) + hex(0x060A1C);
    // A broad diagonal sheen across the upper part, as on a pane of glass.
    const float sheen = smoothstep(40.0f, 0.0f, std::fabs(fx * 0.45f + fy - 120.0f));
    glass = glass + hex(0x1A2A40) * (sheen * 0.5f);
    if (y % 2 == 1) glass = glass * 0.9f;  // faint scanlines, the monitor look of the day
    c = mix(c, glass, inside);
    const float edge = clamp01(1.0f - std::fabs(d + 0.5f));
    return mix(c, hex(0x54D6FF), edge * 0.75f);
}

struct Painter {
    ColourImage& image;

    void hairline(float x0, float y0, float x1, float y1, Colour colour, float alpha) {
        ShapeField field(W, H, 1.0f);
        addCapsule(field, {x0, y0}, {x1, y1}, 0.5f);
        blend(field, colour, alpha);
    }
    void caption(const std::string& text, float x, float y, Colour colour, float alpha) {
        ShapeField field(W, H, 1.0f);
        addPixelText(field, text, {x, y}, 1.0f, 1.0f, 0.0f, 0.0f);
        blend(field, colour, alpha);
    }
    void square(float x, float y, float size, Colour colour, float alpha) {
        ShapeField field(W, H, 1.0f);
        addRoundedBox(field, {x, y}, size * 0.5f, 0.0f);
        blend(field, colour, alpha);
    }
    void blend(const ShapeField& field, Colour colour, float alpha) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const float cover = coverage(field.at(x, y)) * alpha;
                if (cover > 0.0f) image.at(x, y) = mix(image.at(x, y), colour, cover);
            }
        }
    }
};

// A dashed orbit around the planet with a small moon on it.
void paintOrbit(ColourImage& image) {
    constexpr float ORBIT_ALONG = 300.0f, ORBIT_ACROSS = 96.0f, MOON_ANGLE = 2.62f;
    constexpr float MOON_RADIUS = 11.0f;
    const float c = std::cos(RING_TILT), s = std::sin(RING_TILT);
    const auto orbitPoint = [&](float angle) {
        const float a = std::cos(angle) * ORBIT_ALONG, b = std::sin(angle) * ORBIT_ACROSS;
        return Point{PLANET_X + a * c - b * s, PLANET_Y + a * s + b * c};
    };
    ShapeField dashes(W, H, 1.0f);
    constexpr int STEPS = 240;
    for (int i = 0; i < STEPS; i += 2) {
        const float a0 = static_cast<float>(i) * 6.2831855f / STEPS;
        const float a1 = static_cast<float>(i + 1) * 6.2831855f / STEPS;
        addCapsule(dashes, orbitPoint(a0), orbitPoint(a1), 0.6f);
    }
    const Point moon = orbitPoint(MOON_ANGLE);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            Colour& pixel = image.at(x, y);
            // The orbit passes behind the planet's disc.
            const float px = fx - PLANET_X, py = fy - PLANET_Y;
            const bool behindPlanet = px * px + py * py < PLANET_RADIUS * PLANET_RADIUS;
            if (!behindPlanet) pixel = mix(pixel, hex(0x9FD8FF), coverage(dashes.at(x, y)) * 0.45f);
            const float mx = (fx - moon.x) / MOON_RADIUS, my = (fy - moon.y) / MOON_RADIUS;
            const float r2 = mx * mx + my * my;
            const float edge = clamp01((1.0f - std::sqrt(r2)) * MOON_RADIUS + 0.5f);
            if (edge <= 0.0f) continue;
            const float mz = std::sqrt(std::fmax(0.0f, 1.0f - r2));
            const float lit = clamp01(mx * SUN.x + my * SUN.y + mz * SUN.z);
            const float craters = fbm(mx * 3.0f + 20.0f, my * 3.0f, 4, SEED + 41);
            const Colour rock = mix(hex(0x6A6E80), hex(0xD8DCEA), craters) * (0.05f + 0.95f * lit);
            pixel = mix(pixel, rock, edge);
        }
    }
}

void paintDetails(ColourImage& image) {
    Painter p{image};
    const Colour cyan = hex(0x54D6FF), white = hex(0xF0F4FF), magenta = hex(0xFF3FA8);
    const Colour orange = hex(0xFF9A3C);
    // Rules and registration marks, as on a printed poster.
    p.hairline(0, 30.5f, 512, 30.5f, white, 0.35f);
    p.hairline(332.5f, 0, 332.5f, 286, white, 0.25f);
    p.hairline(0, 252.5f, 512, 252.5f, cyan, 0.3f);
    for (int i = 0; i < 9; ++i) {
        const float x = 340.5f + static_cast<float>(i) * 20.0f;
        p.hairline(x, 26, x, 30, white, 0.5f);
    }
    p.square(332.5f, 30.5f, 7, magenta, 0.9f);
    p.square(332.5f, 252.5f, 7, orange, 0.9f);
    p.square(18.5f, 252.5f, 5, cyan, 0.9f);
    p.caption("tarvex 2001", 344, 17, white, 0.8f);
    p.caption("orlith", 472, 17, magenta, 0.9f);
    p.caption("invitation", 14, 17, cyan, 0.8f);
    p.caption("be there", 30, 258, white, 0.6f);
    p.caption("17-19.8.2001", 342, 258, orange, 0.8f);
}

}  // namespace

Bytes paintScroller() {
    ColourImage image(W, H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Colour sky = halftone(x, y, skyAt(x, y));
            image.at(x, y) = planetScene(x, y, sky);
        }
    }
    paintOrbit(image);
    paintDetails(image);
    for (int y = 0; y < H; ++y) {
        const float fade = 1.0f - smoothstep(FADE_START, FADE_END, static_cast<float>(y));
        for (int x = 0; x < W; ++x) {
            Colour& c = image.at(x, y);
            c = textPanel(x, y, c) * fade;
        }
    }
    return toRgbBytes(image);
}
