// Painting helpers for the artwork generator: float pictures, colour maths,
// deterministic noise and blurs. Everything here is a pure function of its
// arguments so the artwork comes out the same on every build.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Colour {
    float r, g, b;  // 0 to 1, may leave the range while painting
};

inline Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colour operator-(Colour a, Colour b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Colour operator*(Colour a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Colour mix(Colour a, Colour b, float t) {
    return a + (b - a) * t;
}
inline float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}
inline float luminance(Colour c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}
// Colour from 0xRRGGBB, for palettes written the way designers write them.
inline Colour hex(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f};
}
// Screen blend: lightens like light added on film, never past white.
inline Colour screen(Colour a, Colour b) {
    return {1.0f - (1.0f - a.r) * (1.0f - b.r), 1.0f - (1.0f - a.g) * (1.0f - b.g),
            1.0f - (1.0f - a.b) * (1.0f - b.b)};
}

// A picture of floats, one value (grey) or one Colour per pixel.
template <typename T>
struct Image {
    int width = 0, height = 0;
    std::vector<T> pixels;

    Image() = default;
    Image(int w, int h, T fill = T{}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    T& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const T& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Clamped to the edges, for filters that look past them.
    const T& clampedAt(int x, int y) const {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return at(x, y);
    }
};
using GreyImage = Image<float>;
using ColourImage = Image<Colour>;

// Integer hash of a lattice point: the root of all noise here.
inline uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
                 static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
inline float hashUnit(int32_t x, int32_t y, uint32_t seed) {
    return static_cast<float>(hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Smooth value noise in 0 to 1, lattice spacing 1.
float valueNoise(float x, float y, uint32_t seed);
// Fractal sum of value noise, octaves halving in size; about 0 to 1.
float fbm(float x, float y, int octaves, uint32_t seed);
// Ridged variant: sharp crests, for mountains and marbling.
float ridgedFbm(float x, float y, int octaves, uint32_t seed);

// Box blur repeated three times, close to a gaussian of the given radius.
GreyImage blur(const GreyImage& image, int radius);
ColourImage blur(const ColourImage& image, int radius);

// 0 to 255 bytes, rounded to nearest; pictures as raw RGB24 or grey bytes.
uint8_t toByte(float v);
std::vector<uint8_t> toRgbBytes(const ColourImage& image);
std::vector<uint8_t> toGreyBytes(const GreyImage& image);
