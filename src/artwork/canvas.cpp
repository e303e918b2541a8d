// Noise, blurs and byte conversion for the painting helpers.
#include "artwork/canvas.h"

namespace {

// The quintic has zero first and second derivatives at 0 and 1, so neighbouring noise cells join
// without a visible crease.
float fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// A running sum makes the cost per pixel independent of the radius: each line sums one full
// window, then slides it.
template <typename T>
Image<T> boxBlurPass(const Image<T>& image, int radius, bool horizontal) {
    Image<T> out(image.width, image.height);
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const int lines = horizontal ? image.height : image.width;
    const int length = horizontal ? image.width : image.height;
    for (int line = 0; line < lines; ++line) {
        const auto sample = [&](int i) -> const T& {
            return horizontal ? image.clampedAt(i, line) : image.clampedAt(line, i);
        };
        // Multiplying a sample by zero gives a zero of either pixel type; a plain Colour
        // declaration would leave its channels uninitialised.
        T sum = sample(-radius) * 0.0f;
        for (int i = -radius; i <= radius; ++i)
            sum = sum + sample(i);
        for (int i = 0; i < length; ++i) {
            (horizontal ? out.at(i, line) : out.at(line, i)) = sum * scale;
            // Slides the window from i to i + 1. With radius 1 at i = 0 the sum holds samples -1,
            // 0 and 1; sample 2 enters and -1 leaves. Clamped reads repeat the edge pixel, so the
            // divisor stays right at the borders.
            sum = sum + sample(i + radius + 1) - sample(i - radius);
        }
    }
    return out;
}

template <typename T>
Image<T> blurImage(const Image<T>& image, int radius) {
    if (radius <= 0) return image;
    Image<T> out = image;
    for (int pass = 0; pass < 3; ++pass) {
        out = boxBlurPass(boxBlurPass(out, radius, true), radius, false);
    }
    return out;
}

}  // namespace

float valueNoise(float x, float y, uint32_t seed) {
    // Floor, not truncation, keeps cells even below zero: x = -0.25 lies in cell -1 at fraction
    // 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = fade(x - fx), ty = fade(y - fy);
    const float a = hashUnit(ix, iy, seed), b = hashUnit(ix + 1, iy, seed);
    const float c = hashUnit(ix, iy + 1, seed), d = hashUnit(ix + 1, iy + 1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

float fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(x, y, seed + static_cast<uint32_t>(o) * 131u) * amplitude;
        total += amplitude;
        // Rotate each octave a little so the lattice does not show.
        const float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;
        // The matrix above has scale sqrt(1.6² + 1.2²) = 2, so each octave doubles the frequency.
        // The offset moves the origin, which would otherwise stay a fixed point of every octave.
        x = nx + 17.3f;
        y = ny + 5.1f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights, 0.875 for three octaves, keeps the result in the noise's own
    // range. At least one octave is required, or this is 0 / 0.
    return sum / total;
}

float ridgedFbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Folds the noise at its middle: 0.5 becomes a crest of 1, while 0 and 1 both become 0.
        // Squaring then narrows the crests, so 0.25 folds to 0.5 and adds only 0.25.
        const float n =
            1.0f - std::fabs(valueNoise(x, y, seed + static_cast<uint32_t>(o) * 71u) * 2.0f - 1.0f);
        sum += n * n * amplitude;
        total += amplitude;
        const float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;
        x = nx + 3.7f;
        y = ny + 11.9f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

GreyImage blur(const GreyImage& image, int radius) {
    return blurImage(image, radius);
}
ColourImage blur(const ColourImage& image, int radius) {
    return blurImage(image, radius);
}

uint8_t toByte(float v) {
    // Clamping first keeps the cast in range: 1.0 gives 255.5, which truncates to 255, and 0.5
    // gives 128.
    const float scaled = clamp01(v) * 255.0f + 0.5f;
    return static_cast<uint8_t>(scaled);
}

std::vector<uint8_t> toRgbBytes(const ColourImage& image) {
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const Colour& c : image.pixels) {
        bytes.push_back(toByte(c.r));
        bytes.push_back(toByte(c.g));
        bytes.push_back(toByte(c.b));
    }
    return bytes;
}

std::vector<uint8_t> toGreyBytes(const GreyImage& image) {
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size());
    for (const float v : image.pixels)
        bytes.push_back(toByte(v));
    return bytes;
}
