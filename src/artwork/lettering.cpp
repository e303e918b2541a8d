// Lighting for lettering.
#include "artwork/lettering.h"

#include <cmath>

Vec3 normalize(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    // A zero vector has no direction, so it becomes the normal facing the viewer instead of
    // dividing by zero.
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 0, 1};
}

Vec3 bevelNormal(const ShapeField& field, int x, int y, float bevelWidth, float steepness) {
    // Distances are negative inside the shape, so depth grows inwards. Pixels outside clamp to u =
    // 0 below and get the full edge tilt.
    const float depth = -field.at(x, y);
    if (depth >= bevelWidth) return {0, 0, 1};
    // Height follows a quarter sine across the bevel: steep at the edge, level
    // where it meets the face.
    const float u = clamp01(depth / bevelWidth);
    // Halfway across the bevel with steepness 2, the slope is 2 · cos(45°), about 1.41.
    const float slope = steepness * std::cos(u * 1.5707964f);
    const Point out = field.outward(x, y);
    return normalize({out.x * slope, out.y * slope, 1.0f});
}

float specular(Vec3 normal, Vec3 towardsLight, float power) {
    // Adding 1 to z adds the unit view direction, so towardsLight must have unit length for this
    // to be the halfway vector.
    const Vec3 half = normalize({towardsLight.x, towardsLight.y, towardsLight.z + 1.0f});
    const float d = dot(normal, half);
    return d > 0.0f ? std::pow(d, power) : 0.0f;
}

float chromeEnvironment(float v) {
    constexpr float HORIZON = 0.54f;
    // Brightness jumps from 0.55 to 0.12 here, which draws the hard horizon line.
    if (v < HORIZON) return mix(1.0f, 0.55f, smoothstep(0.0f, HORIZON, v));
    return mix(0.12f, 0.75f, smoothstep(HORIZON, 1.0f, v));
}

GreyImage softCoverage(const ShapeField& field, int dx, int dy, int blurRadius) {
    GreyImage cover(field.distance.width, field.distance.height, 0.0f);
    for (int y = 0; y < cover.height; ++y) {
        for (int x = 0; x < cover.width; ++x) {
            // Reading back by the offset moves the shape forward: positive dx shifts it right,
            // positive dy down. Pixels whose source falls outside stay 0.
            const int sx = x - dx, sy = y - dy;
            if (sx < 0 || sy < 0 || sx >= cover.width || sy >= cover.height) continue;
            cover.at(x, y) = coverage(field.at(sx, sy));
        }
    }
    return blur(cover, blurRadius);
}
