// The two scaling steps from the picture to the screen.
#include "platform/scale_steps.h"

#include <algorithm>
#include <cstring>

namespace {

// One row, every pixel repeated multiple times side by side. Whole words for
// the usual 32-bit pixels; byte by byte for the others.
void expandRow(const uint8_t* source, uint8_t* destination, int32_t width, int32_t bytesPerPixel,
               int32_t multiple) {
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
    if (sw * ph > sh * pw) {
        width =
            (sh * pw * 2 + ph) / (ph * 2);  // screen wider than the picture: bars left and right
    } else {
        height = (sw * ph * 2 + pw) / (pw * 2);  // taller: bars above and below
    }
    return {static_cast<int32_t>((sw - width) / 2), static_cast<int32_t>((sh - height) / 2),
            static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

ScaleSteps planScaleSteps(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                          int32_t pictureHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return {1, pictureWidth, pictureHeight, {0, 0, 0, 0}};
    }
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
        uint8_t* first = destination;
        expandRow(source, first, width, bytesPerPixel, multiple);
        destination += destinationPitch;
        for (int32_t i = 1; i < multiple; ++i, destination += destinationPitch)
            std::memcpy(destination, first, rowBytes);
    }
}
