// Signed distance fields of strokes and rounded squares, and the line-art font.
#include "artwork/shapes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "artwork/glyphs.h"

namespace {

struct Bounds {
    int x0, y0, x1, y1;  // inclusive pixel range, clipped to the field
};

// Finds the pixels whose distance a shape can change: its box, widened by the field's reach.
// Results are clamped to the picture, so a shape wholly outside still yields a strip along the
// nearest edge, not an empty range. In a field 512 wide with reach 24, a shape ending at x = 500
// gives 525, clamped to column 511.
Bounds boundsAround(const ShapeField& field, float minX, float minY, float maxX, float maxY) {
    const float m = field.reach;
    const auto clampTo = [](float v, int limit) {
        return std::clamp(static_cast<int>(std::floor(v)), 0, limit - 1);
    };
    return {clampTo(minX - m, field.distance.width), clampTo(minY - m, field.distance.height),
            clampTo(maxX + m + 1, field.distance.width),
            clampTo(maxY + m + 1, field.distance.height)};
}

// Projects p onto the line through a and b, then clamps the position t to the segment so that the
// ends are round. For a = (0, 0), b = (4, 0) and p = (7, 4), t is 28 / 16, clamped to 1, and the
// distance is that of (3, 4), or 5.
float segmentDistance(Point p, Point a, Point b) {
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float apx = p.x - a.x, apy = p.y - a.y;
    const float lengthSquared = abx * abx + aby * aby;
    // Coincident ends would divide by zero; with t = 0 the segment acts as a point and its capsule
    // as a disc.
    const float t = lengthSquared > 0.0f ? clamp01((apx * abx + apy * aby) / lengthSquared) : 0.0f;
    const float dx = apx - abx * t, dy = apy - aby * t;
    return std::sqrt(dx * dx + dy * dy);
}

// The line-art font: squared letters with cut corners, in the spirit of the
// techno lettering of the day; the strokes' round ends soften the joins. Only
// the characters the artwork spells are drawn.
const std::map<char, std::vector<Polyline>>& strokeFont() {
    // clang-format off
    static const std::map<char, std::vector<Polyline>> font = {
        {'a', {{{0, 6}, {0, 1.2f}, {1.2f, 0}, {2.8f, 0}, {4, 1.2f}, {4, 6}},
               {{0, 3.4f}, {4, 3.4f}}}},
        {'e', {{{4, 0}, {0, 0}, {0, 6}, {4, 6}},
               {{0, 3}, {3, 3}}}},
        {'p', {{{0, 6}, {0, 0}, {2.8f, 0}, {4, 1.2f}, {4, 2.2f}, {2.8f, 3.4f}, {0, 3.4f}}}},
        {'r', {{{0, 6}, {0, 0}, {2.8f, 0}, {4, 1.2f}, {4, 2.2f}, {2.8f, 3.4f}, {0, 3.4f}},
               {{2.2f, 3.4f}, {4, 6}}}},
        {'t', {{{0, 0}, {4, 0}},
               {{2, 0}, {2, 6}}}},
        {'v', {{{0, 0}, {0, 3.2f}, {2, 6}, {4, 3.2f}, {4, 0}}}},
        {'x', {{{0, 0}, {4, 6}},
               {{4, 0}, {0, 6}}}},
        {'y', {{{0, 0}, {0, 1.6f}, {2, 3.2f}, {4, 1.6f}, {4, 0}},
               {{2, 3.2f}, {2, 6}}}},
        {'0', {{{1.2f, 0}, {2.8f, 0}, {4, 1.2f}, {4, 4.8f}, {2.8f, 6}, {1.2f, 6}, {0, 4.8f},
                {0, 1.2f}, {1.2f, 0}}}},
        {'1', {{{0.8f, 1.2f}, {2, 0}, {2, 6}}}},
        {'2', {{{0, 1.2f}, {1.2f, 0}, {2.8f, 0}, {4, 1.2f}, {4, 2.2f}, {0, 6}, {4, 6}}}},
        {' ', {}},
    };
    // clang-format on
    return font;
}

}  // namespace

Point ShapeField::outward(int x, int y) const {
    // The usual halving of central differences is left out, since the normalisation below cancels
    // it.
    const float gx = distance.clampedAt(x + 1, y) - distance.clampedAt(x - 1, y);
    const float gy = distance.clampedAt(x, y + 1) - distance.clampedAt(x, y - 1);
    const float length = std::sqrt(gx * gx + gy * gy);
    // Flat spots, such as untouched areas, have no direction; callers get a zero vector there, not
    // a unit one.
    if (length < 1.0e-6f) return {0.0f, 0.0f};
    return {gx / length, gy / length};
}

void addCapsule(ShapeField& field, Point a, Point b, float radius) {
    const Bounds box = boundsAround(field, std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius,
                                    std::max(a.x, b.x) + radius, std::max(a.y, b.y) + radius);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const Point p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            float& d = field.distance.at(x, y);
            // The minimum forms the union with the shapes already drawn, so their order does not
            // matter.
            d = std::min(d, segmentDistance(p, a, b) - radius);
        }
    }
}

void addRoundedBox(ShapeField& field, Point centre, float halfSize, float cornerRadius) {
    const Bounds box = boundsAround(field, centre.x - halfSize, centre.y - halfSize,
                                    centre.x + halfSize, centre.y + halfSize);
    // Half the side of the square that remains once the corner radius is taken off; a radius equal
    // to halfSize leaves a point and draws a disc.
    const float inner = halfSize - cornerRadius;
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const float qx = std::fabs(static_cast<float>(x) + 0.5f - centre.x) - inner;
            const float qy = std::fabs(static_cast<float>(y) + 0.5f - centre.y) - inner;
            const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
            // The root measures pixels outside the inner square, the min term those within it.
            // With halfSize 5 and cornerRadius 2, an offset of (6, 7) gives q = (3, 4) and a
            // distance of 5 - 2 = 3; the centre gives -3 - 2 = -5.
            const float sd =
                std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - cornerRadius;
            float& d = field.distance.at(x, y);
            d = std::min(d, sd);
        }
    }
}

// The reference points into a static table and stays valid between calls. A space has an entry
// without strokes, while a character missing from the table ends the program.
const std::vector<Polyline>& strokeGlyph(char c) {
    const auto& font = strokeFont();
    const auto found = font.find(c);
    if (found == font.end()) {
        std::fprintf(stderr, "artgen: no stroke glyph for '%c'\n", c);
        std::exit(1);
    }
    return found->second;
}

float strokeTextWidth(const std::string& text, float unit, float advance) {
    // size() is unsigned, so size() - 1 would wrap round on empty text.
    if (text.empty()) return 0.0f;
    // The last glyph counts its 4-unit box, not a full advance: six letters at advance 5.6 and
    // unit 14 make (28 + 4) * 14 = 448 pixels. The stroke radius, which overhangs the box, is not
    // included.
    return (static_cast<float>(text.size() - 1) * advance + 4.0f) * unit;
}

void addStrokeText(ShapeField& field, const std::string& text, Point origin, float unit,
                   float advance, float strokeRadius) {
    for (size_t i = 0; i < text.size(); ++i) {
        const float left = origin.x + static_cast<float>(i) * advance * unit;
        for (const Polyline& line : strokeGlyph(text[i])) {
            const auto toPixels = [&](Point p) {
                return Point{left + p.x * unit, origin.y + p.y * unit};
            };
            // Neighbouring capsules share an end point, so their round ends close the joins.
            for (size_t k = 1; k < line.size(); ++k) {
                addCapsule(field, toPixels(line[k - 1]), toPixels(line[k]), strokeRadius);
            }
        }
    }
}

float pixelTextWidth(const std::string& text, float cell, float spacing) {
    const float count = static_cast<float>(text.size());
    // No gap follows the last glyph: 15 characters with spacing 1 and cell 2 give (6 * 15 - 1) * 2
    // = 178 pixels.
    return text.empty() ? 0.0f : ((5.0f + spacing) * count - spacing) * cell;
}

void addPixelText(ShapeField& field, const std::string& text, Point origin, float cell,
                  float spacing, float inset, float cornerRadius) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (!glyphInk(text[i], column, row)) continue;
                const Point centre{origin.x + (static_cast<float>(i) * (5.0f + spacing) +
                                               static_cast<float>(column) + 0.5f) *
                                                  cell,
                                   origin.y + (static_cast<float>(row) + 0.5f) * cell};
                // The inset comes off every side, so adjacent tiles stand two insets apart; it
                // must stay below half a cell.
                addRoundedBox(field, centre, cell * 0.5f - inset, cornerRadius);
            }
        }
    }
}
