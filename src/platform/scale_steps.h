// How the picture is scaled up to fill a screen of any size: first by the
// largest whole multiple that fits, so every source pixel becomes an even
// block, then smoothly to the largest size of the picture's own aspect ratio
// that fits, centred between black bars. Pure arithmetic and copying, no
// platform.
#pragma once

#include <cstdint>

struct ScaleRect {
    int32_t x, y;           // top-left corner on the screen, pixels
    int32_t width, height;  // pixels; 0 when the screen has no area
};

struct ScaleSteps {
    int32_t multiple;                 // whole factor of the first step, at least 1
    int32_t wholeWidth, wholeHeight;  // the picture after the first step
    ScaleRect target;                 // where the second step puts it
};

// For a picture of pictureWidth x pictureHeight (both above 0) on a screen of
// screenWidth x screenHeight.
ScaleSteps planScaleSteps(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                          int32_t pictureHeight);

// True when the first step lands exactly on the screen's target, so the
// second has nothing to smooth.
bool wholeMultipleIsEnough(const ScaleSteps& steps);

// The first step: copies a picture of width x height pixels, bytesPerPixel
// bytes each, into one multiple times as wide and high, every pixel becoming
// a multiple x multiple block. Pitches are bytes from row to row; bytes past
// each destination row's end are left alone.
void expandByWholeMultiple(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                           int32_t destinationPitch, int32_t width, int32_t height,
                           int32_t bytesPerPixel, int32_t multiple);
