// Both scaling steps by their plain definition, for the tests to compare the
// processor's scaler against: the picture blown up by expandByWholeMultiple,
// then every target pixel sampled bilinearly from it in floating point. Slow;
// allocates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "display/scale_steps.h"

// Where a linear sample of target pixel x lands on a line of `whole` pixels:
// the two pixels either side and how far towards the second.
struct ReferenceSample {
    int32_t left, right;
    double fraction;
};

inline ReferenceSample referenceSampleAt(int32_t x, int32_t whole, int32_t targetSize) {
    const double place =
        std::clamp((x + 0.5) * whole / targetSize - 0.5, 0.0, static_cast<double>(whole - 1));
    const int32_t left = static_cast<int32_t>(std::floor(place));
    return {left, std::min(left + 1, whole - 1), place - left};
}

inline void scaleBothStepsReference(const uint32_t* source, int32_t sourcePitch, int32_t width,
                                    int32_t height, int32_t multiple, uint32_t* destination,
                                    int32_t destinationPitch, int32_t targetWidth,
                                    int32_t targetHeight) {
    const int32_t wholeWidth = width * multiple, wholeHeight = height * multiple;
    std::vector<uint32_t> whole(static_cast<size_t>(wholeWidth) * wholeHeight);
    expandByWholeMultipleWith(ScaleKernel::Scalar, reinterpret_cast<const uint8_t*>(source),
                              sourcePitch, reinterpret_cast<uint8_t*>(whole.data()), wholeWidth * 4,
                              width, height, 4, multiple);
    auto at = [&](int32_t x, int32_t y, int shift) {
        return static_cast<double>((whole[static_cast<size_t>(y) * wholeWidth + x] >> shift) & 255);
    };
    for (int32_t y = 0; y < targetHeight; ++y) {
        const ReferenceSample v = referenceSampleAt(y, wholeHeight, targetHeight);
        uint32_t* out =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                        static_cast<std::ptrdiff_t>(destinationPitch) * y);
        for (int32_t x = 0; x < targetWidth; ++x) {
            const ReferenceSample h = referenceSampleAt(x, wholeWidth, targetWidth);
            uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const double top = at(h.left, v.left, shift) * (1 - h.fraction) +
                                   at(h.right, v.left, shift) * h.fraction;
                const double bottom = at(h.left, v.right, shift) * (1 - h.fraction) +
                                      at(h.right, v.right, shift) * h.fraction;
                const double value = top * (1 - v.fraction) + bottom * v.fraction;
                pixel |= static_cast<uint32_t>(std::lround(value)) << shift;
            }
            out[x] = pixel;
        }
    }
}
