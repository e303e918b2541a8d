// Lighting for lettering: bevelled surfaces from shape fields, the chrome look
// (a reflected sky and horizon), and soft shadows and glows.
#pragma once

#include "artwork/shapes.h"

struct Vec3 {
    float x, y, z;
};
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalize(Vec3 v);

// Normal of a shape's surface: flat inside, a rounded bevel bevelWidth pixels
// wide at the edges, tilted outwards; steepness scales the tilt.
Vec3 bevelNormal(const ShapeField& field, int x, int y, float bevelWidth, float steepness);

// Blinn-Phong highlight towards a viewer straight above the picture.
float specular(Vec3 normal, Vec3 towardsLight, float power);

// Brightness of a chrome face at height v (0 top, 1 bottom of the letters):
// bright sky fading down to a dark horizon just below the middle, then the
// ground brightening again towards the bottom.
float chromeEnvironment(float v);

// Coverage of the shapes moved by (dx, dy) and blurred: a drop shadow or glow.
GreyImage softCoverage(const ShapeField& field, int dx, int dy, int blurRadius);
