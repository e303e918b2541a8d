// The hidden word of the dot field: soft-edged letters in light grey on black.
// The dots grow with the square of the grey level, so the plateau stays at 173:
// brighter levels would make the largest dots wrap around to small ones at
// the closest zoom.
#include <string>

#include "artwork.h"
#include "shapes.h"
#include "shared/framebuffer.h"

namespace {

constexpr float PLATEAU = 173.0f / 255.0f;
constexpr float SOFT_EDGE = 10.0f;  // pixels over which a letter fades to black

}  // namespace

Bytes paintDotMask() {
    const std::string word = "party";
    constexpr float UNIT = 16.0f, ADVANCE = 6.0f, RADIUS = 11.0f;
    ShapeField field(SCREEN_WIDTH, SCREEN_HEIGHT, SOFT_EDGE);
    const float left =
        (static_cast<float>(SCREEN_WIDTH) - strokeTextWidth(word, UNIT, ADVANCE)) * 0.5f;
    const float top = (static_cast<float>(SCREEN_HEIGHT) - 6.0f * UNIT) * 0.5f;
    addStrokeText(field, word, {left, top}, UNIT, ADVANCE, RADIUS);

    GreyImage image(SCREEN_WIDTH, SCREEN_HEIGHT, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.at(x, y) =
                PLATEAU * smoothstep(SOFT_EDGE * 0.5f, -SOFT_EDGE * 0.5f, field.at(x, y));
        }
    }
    return toGreyBytes(image);
}
