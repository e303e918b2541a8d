// The banner's lamps: a round red lamp on a dark square, 5 x 5 pixels, lit and
// unlit. Painted at 16 x 16 samples per pixel so the tiny disc keeps its shape.
#include <cmath>

#include "artwork/artwork.h"
#include "assets/embedded_assets.h"

namespace {

constexpr int SAMPLES = 16;  // per pixel side
constexpr float LAMP_RADIUS = 2.3f;

struct LampLook {
    Colour square;     // the housing around the lamp
    Colour rim;        // edge of the glass
    Colour core;       // centre of the glass
    Colour highlight;  // reflection towards the top left
    float highlightStrength;
};

Colour lampSample(const LampLook& look, float x, float y) {
    const float dx = x - 2.5f, dy = y - 2.5f;
    const float r = std::sqrt(dx * dx + dy * dy) / LAMP_RADIUS;
    if (r > 1.0f) return look.square;
    Colour glass = mix(look.core, look.rim, smoothstep(0.15f, 1.0f, r));
    const float hx = x - 1.75f, hy = y - 1.7f;
    const float spot = std::exp(-(hx * hx + hy * hy) * 2.2f) * look.highlightStrength;
    return mix(glass, look.highlight, clamp01(spot));
}

Bytes paintLamp(const LampLook& look) {
    ColourImage image(CELL_SPRITE_SIZE, CELL_SPRITE_SIZE);
    for (int y = 0; y < CELL_SPRITE_SIZE; ++y) {
        for (int x = 0; x < CELL_SPRITE_SIZE; ++x) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    sum = sum +
                          lampSample(look, x + (sx + 0.5f) / SAMPLES, y + (sy + 0.5f) / SAMPLES);
                }
            }
            image.at(x, y) = sum * (1.0f / (SAMPLES * SAMPLES));
        }
    }
    return toRgbBytes(image);
}

}  // namespace

Bytes paintLitCell() {
    return paintLamp({hex(0x140606), hex(0xB00C06), hex(0xFF3A20), hex(0xFFE0C8), 0.85f});
}

Bytes paintUnlitCell() {
    return paintLamp({hex(0x140606), hex(0x300505), hex(0x580C0A), hex(0x8A2E26), 0.5f});
}
