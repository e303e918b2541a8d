// Shapes as signed distance fields: negative inside, positive outside, in
// pixels. Letters are unions of capsules (round-ended strokes) or of rounded
// squares (the pixel font blown up); from the field come anti-aliased edges,
// bevels, outlines, glows and shadows.
#pragma once

#include <string>
#include <vector>

#include "artwork/canvas.h"

struct Point {
    float x, y;
};

// A field over the whole picture; untouched pixels hold FAR_OUTSIDE.
struct ShapeField {
    static constexpr float FAR_OUTSIDE = 1.0e6f;
    GreyImage distance;
    float reach;  // how far outside each shape the distance is kept exact

    ShapeField(int width, int height, float reachPixels)
        : distance(width, height, FAR_OUTSIDE), reach(reachPixels) {}
    float at(int x, int y) const { return distance.at(x, y); }
    // Distance-field gradient (outward unit normal) by central differences.
    Point outward(int x, int y) const;
};

void addCapsule(ShapeField& field, Point a, Point b, float radius);
void addRoundedBox(ShapeField& field, Point centre, float halfSize, float cornerRadius);

// Anti-aliased coverage of a pixel whose centre lies at signed distance d.
inline float coverage(float d) {
    return clamp01(0.5f - d);
}

// Strokes of a line-art font, in glyph units: the glyph box is 4 wide and 6
// high, y down. Each polyline is a run of points joined by capsules.
using Polyline = std::vector<Point>;
const std::vector<Polyline>& strokeGlyph(char c);

// Lays out text in the stroke font: top-left at origin, unit pixels per glyph
// unit, advance glyph units per character. Returns the width in pixels.
float strokeTextWidth(const std::string& text, float unit, float advance);
void addStrokeText(ShapeField& field, const std::string& text, Point origin, float unit,
                   float advance, float strokeRadius);

// Text in the 5 x 5 pixel font, every font pixel a square of cell pixels,
// shrunk by inset on each side (tiles with gaps) and rounded by cornerRadius;
// spacing cells between glyphs (the font's own gap is 1).
void addPixelText(ShapeField& field, const std::string& text, Point origin, float cell,
                  float spacing, float inset, float cornerRadius);
float pixelTextWidth(const std::string& text, float cell, float spacing);
