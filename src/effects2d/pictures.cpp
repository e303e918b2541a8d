// Colour operations on pictures. Only this file knows how grey levels become
// the title's tint; the arithmetic (float constants, truncations, the double
// precision power) is fixed, since the tinted numbers are what the screen shows.
#include "effects2d/pictures.h"

#include <cmath>
#include <cstring>

#include "shared/framebuffer.h"

namespace {

constexpr float HUE_STEP_DEGREES = 1.40625f;    // hue parameter 256 = a full turn
constexpr float SATURATION_STEP = 0.00390625f;  // saturation parameter 256 = 1.0
constexpr float GREY_TO_UNIT = 0.003921569f;    // 1 / 255 as the float the tint uses
constexpr int32_t GREY_LEVELS = 256;

uint32_t packPixel(uint32_t red, uint32_t green, uint32_t blue) {
    return red * 65536 + green * 256 + blue;
}

// Eight pixels at a time, every channel times level / 256, truncated. The
// product of two 8-bit values fits 16 bits, so the channels are spread over
// 16-bit lanes (red and blue in one vector, green in another) and scaled with
// 16-bit multiplies, which every SIMD unit has; a 32-bit multiply per pixel is
// several times slower on plain x86-64. The top byte comes out 0.
using Lanes32 = uint32_t __attribute__((vector_size(32)));
using Lanes16 = uint16_t __attribute__((vector_size(32)));
constexpr int32_t PIXELS_PER_STEP = sizeof(Lanes32) / sizeof(uint32_t);
static_assert(PIXEL_COUNT % PIXELS_PER_STEP == 0);

// On x86-64 the loader picks an AVX2 build of the fade where the processor has
// it (twice the lanes per instruction), and the baseline build elsewhere. Not
// under ThreadSanitizer, whose run time is not up yet when the loader chooses.
// Windows executables have no ifunc to choose a clone by, so the base build there.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
#define FADE_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define FADE_TARGETS
#endif

FADE_TARGETS void scaleFrame(const uint32_t* source, uint32_t* destination, uint32_t level) {
    const Lanes16 levels = Lanes16{} + static_cast<uint16_t>(level);
    for (int32_t i = 0; i < PIXEL_COUNT; i += PIXELS_PER_STEP) {
        Lanes32 pixels;
        std::memcpy(&pixels, source + i, sizeof pixels);  // unaligned load
        const Lanes32 redBlue = pixels & 0x00FF00FF;
        const Lanes32 green = (pixels >> 8) & 0x000000FF;
        // A cast between vectors of the same size reinterprets the bits.
        const Lanes16 scaledRedBlue = ((Lanes16)redBlue * levels) >> 8;
        const Lanes16 scaledGreen = ((Lanes16)green * levels) >> 8;
        pixels = (Lanes32)scaledRedBlue | ((Lanes32)scaledGreen << 8);
        std::memcpy(destination + i, &pixels, sizeof pixels);
    }
}

// Levels above 255 would also overflow the 16-bit products.
uint32_t clampLevel(int32_t level) {
    return static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Above 255 becomes 255. Below 0 only a saturation above 1 can reach; it
// becomes 0 rather than spilling into the neighbouring channel.
int32_t clampToByte(double value) {
    const int32_t truncated = static_cast<int32_t>(value);
    return truncated > 255 ? 255 : truncated < 0 ? 0 : truncated;
}

// The tinted pixel of one grey level: base colour times brightness plus the
// highlight term.
uint32_t tintGrey(int32_t grey, int32_t baseRed, int32_t baseGreen, int32_t baseBlue) {
    const float unit = static_cast<float>(grey) * GREY_TO_UNIT;
    const double highlight = 255.0 * std::pow(static_cast<double>(unit), 4.0);
    const int32_t red = clampToByte(static_cast<float>(baseRed) * unit + highlight);
    const int32_t green = clampToByte(static_cast<float>(baseGreen) * unit + highlight);
    const int32_t blue = clampToByte(static_cast<float>(baseBlue) * unit + highlight);
    return packPixel(red, green, blue);
}

}  // namespace

void rgb24ToPixels(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height) {
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return;
    const int64_t count = int64_t{width} * height;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* rgb = source + i * 3;
        destination[i] = packPixel(rgb[0], rgb[1], rgb[2]);
    }
}

void copyBytes(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return;
    std::memcpy(destination, source, static_cast<size_t>(int64_t{width} * height));
}

void hsvToRgb(float hue, float saturation, float value, int32_t& red, int32_t& green,
              int32_t& blue) {
    const float full = value * 255.0f;
    if (saturation == 0.0f) {
        red = green = blue = static_cast<int32_t>(full);
        return;
    }
    if (!std::isfinite(hue)) return;  // no sector: the outputs stay as they were
    // Whole turns are added one at a time, as the numbers expect; a hue so far
    // below zero that adding 360 no longer changes it is first brought near.
    if (hue < -36000.0f) hue = std::fmod(hue, 360.0f);
    while (hue < 0.0f)
        hue += 360.0f;
    hue = std::fmod(hue, 360.0f);
    const float h6 = hue * 0.016666668f;
    const int32_t sector = static_cast<int32_t>(h6);
    const float f = h6 - static_cast<float>(sector);
    const float p = (1.0f - saturation) * full;
    const float q = (1.0f - f * saturation) * full;
    const float t = (1.0f - (1.0f - f) * saturation) * full;
    const auto set = [&](float r, float g, float b) {
        red = static_cast<int32_t>(r);
        green = static_cast<int32_t>(g);
        blue = static_cast<int32_t>(b);
    };
    switch (sector) {
        case 0:
            set(full, t, p);
            break;
        case 1:
            set(q, full, p);
            break;
        case 2:
            set(p, full, t);
            break;
        case 3:
            set(p, q, full);
            break;
        case 4:
            set(t, p, full);
            break;
        case 5:
            set(full, p, q);
            break;
        default:
            break;  // only rounding reaches here; the outputs stay as they were
    }
}

void colourisePicture(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                      int32_t hue, int32_t saturation) {
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0) return;
    int32_t baseRed = 0, baseGreen = 0, baseBlue = 0;
    hsvToRgb(static_cast<float>(hue) * HUE_STEP_DEGREES,
             static_cast<float>(saturation) * SATURATION_STEP, 1.0f, baseRed, baseGreen, baseBlue);
    // The tint depends on the grey level alone: 256 power evaluations instead
    // of one per pixel, with the very same arithmetic.
    uint32_t tint[GREY_LEVELS];
    for (int32_t grey = 0; grey < GREY_LEVELS; ++grey) {
        tint[grey] = tintGrey(grey, baseRed, baseGreen, baseBlue);
    }
    const int64_t count = int64_t{width} * height;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = tint[source[i]];
}

void fadePicture(const uint32_t* source, uint32_t* frame, int32_t level) {
    scaleFrame(source, frame, clampLevel(level));
}

void fadeFramebuffer(uint32_t* frame, int32_t level) {
    scaleFrame(frame, frame, clampLevel(level));
}
