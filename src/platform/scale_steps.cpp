// The two scaling steps from the picture to the screen.
#include "platform/scale_steps.h"

#include <algorithm>

namespace {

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
