// The dot field's mask: a halftone frame around the title's logo. Levels rise
// with the distance from the logo, so the dots stay off the letters and grow
// towards the picture's edges and over the floor.
//
// A level w makes dots of size trunc(w² · 0.005235602 · (2 / d + 0.0714)) at
// zoom d (1 to 31) on a grid 256 / d columns by 192 / d rows apart. Two limits
// follow from that formula:
// - Separate dots: at d = 31 the rows lie 6.2 pixels apart; the full level 86
//   gives size 5 there (4 pixels of ink), and smaller sizes relative to the
//   spacing at every other zoom (size 7 at d = 16, 12 rows apart).
// - Clear of the logo: at d = 1 a dot spans 0.01085 · w² pixels, so its radius
//   at the full level is 40 pixels. Since w² rises in proportion to the distance
//   beyond the clearance, a ramp longer than that radius keeps every dot's edge
//   short of the logo, wherever the drifting grid puts its centre.
#include "artwork/artwork.h"
#include "shared/framebuffer.h"

namespace {

constexpr float FULL_LEVEL = 86.0f / 255.0f;
constexpr float CLEARANCE = 4.0f;  // pixels round the logo without any dot
constexpr float RAMP = 56.0f;      // pixels over which the dots grow to full size

}  // namespace

Bytes paintDotMask() {
    const ShapeField logo = titleLogoField(CLEARANCE + RAMP);
    GreyImage image(SCREEN_WIDTH, SCREEN_HEIGHT, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Size goes with the square of the level: the square root lets the
            // dots' width grow evenly with the distance.
            const float grow = clamp01((logo.at(x, y) - CLEARANCE) / RAMP);
            image.at(x, y) = FULL_LEVEL * std::sqrt(grow);
        }
    }
    return toGreyBytes(image);
}
