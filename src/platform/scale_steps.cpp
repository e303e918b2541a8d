// The two scaling steps from the picture to the screen.
#include "platform/scale_steps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// One row, every pixel repeated multiple times side by side. Whole words for
// the usual 32-bit pixels; byte by byte for the others.
void expandRow(const uint8_t* source, uint8_t* destination, int32_t width, int32_t bytesPerPixel,
               int32_t multiple) {
    // Going through memcpy lets rows start at any address, as neither pointer need be aligned for
    // 32-bit access.
    if (bytesPerPixel == 4) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + 4 * x, 4);
            for (int32_t i = 0; i < multiple; ++i, destination += 4)
                std::memcpy(destination, &pixel, 4);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, source += bytesPerPixel) {
        for (int32_t i = 0; i < multiple; ++i, destination += bytesPerPixel)
            std::memcpy(destination, source, static_cast<size_t>(bytesPerPixel));
    }
}

// The largest rectangle of the picture's aspect ratio on the screen, centred.
// Widths and heights are rounded to the nearest pixel; the products stay in
// 64 bits so any screen size is safe.
ScaleRect letterbox(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                    int32_t pictureHeight) {
    const int64_t sw = screenWidth, sh = screenHeight, pw = pictureWidth, ph = pictureHeight;
    int64_t width = sw, height = sh;
    // Compares sw/ph-style ratios by cross-multiplying, which avoids fractions. A 640x480 picture
    // on 1920x1080 gives 921600 > 691200, so the height stays 1080, the width becomes (691200 * 2
    // + 480) / 960 = 1440, and x is (1920 - 1440) / 2 = 240.
    if (sw * ph > sh * pw) {
        width =
            (sh * pw * 2 + ph) / (ph * 2);  // screen wider than the picture: bars left and right
    } else {
        // Equal ratios land here too and give exactly the screen's height, so no bar appears.
        height = (sw * ph * 2 + pw) / (pw * 2);  // taller: bars above and below
    }
    // When an odd number of pixels is left over, the halving rounds down and the right or bottom
    // bar gets the extra one.
    return {static_cast<int32_t>((sw - width) / 2), static_cast<int32_t>((sh - height) / 2),
            static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

ScaleSteps planScaleSteps(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                          int32_t pictureHeight) {
    // Returns before the divisions below, which a picture side of 0 would break.
    if (screenWidth <= 0 || screenHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return {1, pictureWidth, pictureHeight, {0, 0, 0, 0}};
    }
    // The tighter direction decides: 640x480 on 1920x1080 gives min(3, 2) = 2, a whole size of
    // 1280x960. A screen smaller than the picture would give 0, so it is raised to 1 and the
    // second step then shrinks.
    const int32_t multiple =
        std::max(1, std::min(screenWidth / pictureWidth, screenHeight / pictureHeight));
    return {multiple, pictureWidth * multiple, pictureHeight * multiple,
            letterbox(screenWidth, screenHeight, pictureWidth, pictureHeight)};
}

bool wholeMultipleIsEnough(const ScaleSteps& steps) {
    return steps.target.width == steps.wholeWidth && steps.target.height == steps.wholeHeight;
}

void expandByWholeMultiple(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                           int32_t destinationPitch, int32_t width, int32_t height,
                           int32_t bytesPerPixel, int32_t multiple) {
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel * multiple;
    for (int32_t y = 0; y < height; ++y, source += sourcePitch) {
        // The row is expanded once and then copied multiple - 1 times, which is cheaper than
        // repeating the pixel loop. Destination rows must not overlap, so destinationPitch has to
        // cover rowBytes.
        uint8_t* first = destination;
        expandRow(source, first, width, bytesPerPixel, multiple);
        destination += destinationPitch;
        for (int32_t i = 1; i < multiple; ++i, destination += destinationPitch)
            std::memcpy(destination, first, rowBytes);
    }
}

// Positions are worked out on the blown-up line but stored as indices into the original picture,
// so the blown-up picture need never be built. taps must have room for targetSize entries.
void planScaleTaps(int32_t pictureSize, int32_t multiple, int32_t targetSize, ScaleTap* taps) {
    const int64_t whole = static_cast<int64_t>(pictureSize) * multiple;
    for (int32_t x = 0; x < targetSize; ++x) {
        // The sample's place on the blown-up picture, (x + 1/2) * whole /
        // targetSize - 1/2, in 1/256 of a pixel, rounded, clamped at the edges.
        const int64_t numerator = (2 * static_cast<int64_t>(x) + 1) * whole - targetSize;
        // With pictureSize 640, multiple 2 and targetSize 1440, whole is 1280. For x = 2 the
        // numerator is 4960 and place is 441, which is pixel 1 plus 185/256. Pixels 1 and 2 belong
        // to picture pixels 0 and 1, so the tap is {0, 1, 185}.
        const int64_t place = std::clamp<int64_t>(
            (numerator * 256 + targetSize) / (2 * static_cast<int64_t>(targetSize)), 0,
            (whole - 1) * 256);
        const int64_t left = place >> 8;
        const int64_t right = std::min(left + 1, whole - 1);
        const int32_t first = static_cast<int32_t>(left / multiple);
        const int32_t second = static_cast<int32_t>(right / multiple);
        // Both neighbours inside one block have the same colour, so weight 0 marks a plain copy; x
        // = 1 in that example has place 213 but becomes {0, 0, 0}.
        taps[x] = {first, second, first == second ? 0u : static_cast<uint32_t>(place & 255)};
    }
}

namespace {

// a + (b - a) * weight / 256 in each byte, rounded; weight 0 gives a exactly.
inline uint32_t blendPixel(uint32_t a, uint32_t b, uint32_t weight) {
    // Two bytes are blended per multiplication, each in a 16-bit lane. The weights add up to 256,
    // so a lane reaches at most 255 * 256 + 128 = 65408 and cannot carry into its neighbour. The
    // added 0x80 is the half that rounds.
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    // These bytes are shifted down first to make room for the product. The result ends up in the
    // upper byte of each lane, already in place, so it is masked without shifting back.
    const uint32_t alphaGreen =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
        0xFF00FF00u;
    return redBlue | alphaGreen;
}

void scaleRowAcross(const uint32_t* source, const ScaleTap* columns, int32_t targetWidth,
                    uint32_t* out) {
    for (int32_t x = 0; x < targetWidth; ++x) {
        const ScaleTap& tap = columns[x];
        out[x] = blendPixel(source[tap.first], source[tap.second], tap.weight);
    }
}

void blendRows(const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t width,
               uint32_t* out) {
    for (int32_t x = 0; x < width; ++x)
        out[x] = blendPixel(a[x], b[x], weight);
}

const uint32_t* rowAt(const uint32_t* pixels, int32_t pitch, int32_t row) {
    // The pitch is in bytes, so the step is taken on a byte pointer; adding it to a uint32_t
    // pointer would go four times too far.
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                             static_cast<std::ptrdiff_t>(pitch) * row);
}

}  // namespace

// Rows are scaled across first, then blended downwards. rowCache must hold 2 * targetWidth pixels.
// With taps from planScaleTaps the row numbers never go back, so a picture row is scaled across at
// most once however many target rows use it.
void scaleBothSteps(const uint32_t* source, int32_t sourcePitch, const ScaleTap* columns,
                    int32_t targetWidth, const ScaleTap* rows, int32_t targetHeight,
                    uint32_t* destination, int32_t destinationPitch, uint32_t* rowCache) {
    // Neighbouring picture rows have different parities, so a row's parity
    // is its place in the cache.
    int32_t cached[2] = {-1, -1};
    auto scaledRow = [&](int32_t row) {
        uint32_t* slot = rowCache + static_cast<std::ptrdiff_t>(row & 1) * targetWidth;
        if (cached[row & 1] != row) {
            scaleRowAcross(rowAt(source, sourcePitch, row), columns, targetWidth, slot);
            cached[row & 1] = row;
        }
        return slot;
    };
    const size_t rowBytes = static_cast<size_t>(targetWidth) * 4;
    for (int32_t y = 0; y < targetHeight; ++y) {
        uint32_t* out = const_cast<uint32_t*>(rowAt(destination, destinationPitch, y));
        const ScaleTap& tap = rows[y];
        // One row is enough here, so the second is not scaled for nothing.
        if (tap.weight == 0) {
            std::memcpy(out, scaledRow(tap.first), rowBytes);
        } else {
            // This pointer survives the next scaledRow call because a non-zero weight means second
            // is first + 1, which uses the other slot.
            const uint32_t* first = scaledRow(tap.first);
            blendRows(first, scaledRow(tap.second), tap.weight, targetWidth, out);
        }
    }
}

namespace {

// Where a linear sample of target pixel x lands on a line of `whole` pixels:
// the two pixels either side and how far towards the second.
struct Sample {
    int32_t left, right;
    double fraction;
};

Sample sampleAt(int32_t x, int32_t whole, int32_t targetSize) {
    // The same centre-to-centre mapping as planScaleTaps, but in floating point and without
    // rounding to 1/256. At the far edge left and right are the same pixel.
    const double place =
        std::clamp((x + 0.5) * whole / targetSize - 0.5, 0.0, static_cast<double>(whole - 1));
    const int32_t left = static_cast<int32_t>(std::floor(place));
    return {left, std::min(left + 1, whole - 1), place - left};
}

}  // namespace

// The plain form of scaleBothSteps: it builds the whole blown-up picture and blends four pixels
// per channel in double, rounding once at the end. The integer path rounds the position and both
// passes, so small differences between the two are expected.
void scaleBothStepsReference(const uint32_t* source, int32_t sourcePitch, int32_t width,
                             int32_t height, int32_t multiple, uint32_t* destination,
                             int32_t destinationPitch, int32_t targetWidth, int32_t targetHeight) {
    const int32_t wholeWidth = width * multiple, wholeHeight = height * multiple;
    std::vector<uint32_t> whole(static_cast<size_t>(wholeWidth) * wholeHeight);
    expandByWholeMultiple(reinterpret_cast<const uint8_t*>(source), sourcePitch,
                          reinterpret_cast<uint8_t*>(whole.data()), wholeWidth * 4, width, height,
                          4, multiple);
    auto at = [&](int32_t x, int32_t y, int shift) {
        return static_cast<double>((whole[static_cast<size_t>(y) * wholeWidth + x] >> shift) & 255);
    };
    for (int32_t y = 0; y < targetHeight; ++y) {
        const Sample v = sampleAt(y, wholeHeight, targetHeight);
        uint32_t* out = const_cast<uint32_t*>(rowAt(destination, destinationPitch, y));
        for (int32_t x = 0; x < targetWidth; ++x) {
            const Sample h = sampleAt(x, wholeWidth, targetWidth);
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = at(h.left, v.left, shift) * (1 - h.fraction) +
                                   at(h.right, v.left, shift) * h.fraction;
                const double bottom = at(h.left, v.right, shift) * (1 - h.fraction) +
                                      at(h.right, v.right, shift) * h.fraction;
                const double value = top * (1 - v.fraction) + bottom * v.fraction;
                // A blend of values from 0 to 255 stays in that range, so the rounded byte cannot
                // spill into the next channel.
                pixel |= static_cast<uint32_t>(std::lround(value)) << shift;
            }
            out[x] = pixel;
        }
    }
}
