// How the picture is scaled up to fill a screen of any size: first by the
// largest whole multiple that fits, so every source pixel becomes an even
// block, then smoothly to the largest size of the picture's own aspect ratio
// that fits, centred between black bars. Pure arithmetic and copying, no
// platform: a renderer may do the smooth step, or the processor both, in
// scalar code or with vector kernels that give the same bytes.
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

// The ways the processor runs the copies and blends below: the plain scalar
// form, which the others are tested against, and vector forms that give
// identical bytes. SSE2 is the x86-64 baseline; AVX2 where the processor has it.
enum class ScaleKernel : uint8_t { Scalar, Sse2, Avx2 };

// Whether this build and processor run the kernel; Scalar always.
bool processorRunsScaleKernel(ScaleKernel kernel);
// The fastest kernel processorRunsScaleKernel accepts; the one the
// functions without a kernel argument use.
ScaleKernel fastestScaleKernel();

// The first step: copies a picture of width x height pixels, bytesPerPixel
// bytes each, into one multiple times as wide and high, every pixel becoming
// a multiple x multiple block. Pitches are bytes from row to row; bytes past
// each destination row's end are left alone.
void expandByWholeMultiple(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                           int32_t destinationPitch, int32_t width, int32_t height,
                           int32_t bytesPerPixel, int32_t multiple);
void expandByWholeMultipleWith(ScaleKernel kernel, const uint8_t* source, int32_t sourcePitch,
                               uint8_t* destination, int32_t destinationPitch, int32_t width,
                               int32_t height, int32_t bytesPerPixel, int32_t multiple);

// Where one target pixel takes its colour from along one axis after both
// steps: picture pixel `first`, blended towards picture pixel `second` by
// weight / 256. Inside a block both are the same pixel and weight is 0; only
// target pixels that straddle two blocks blend.
struct ScaleTap {
    int32_t first, second;
    uint32_t weight;  // 0 to 255
};

// The taps of one axis: a picture pictureSize pixels long, blown up by
// multiple, then sampled linearly at the centres of targetSize pixels (the
// edges clamp). taps holds targetSize entries.
void planScaleTaps(int32_t pictureSize, int32_t multiple, int32_t targetSize, ScaleTap* taps);

// Both steps on the processor for 0x00RRGGBB pixels, as the taps of each axis
// say. rowCache holds two target rows: each picture row is scaled across once
// and then copied or blended into the target rows it covers. Pitches are
// bytes from row to row.
void scaleBothSteps(const uint32_t* source, int32_t sourcePitch, const ScaleTap* columns,
                    int32_t targetWidth, const ScaleTap* rows, int32_t targetHeight,
                    uint32_t* destination, int32_t destinationPitch, uint32_t* rowCache);
void scaleBothStepsWith(ScaleKernel kernel, const uint32_t* source, int32_t sourcePitch,
                        const ScaleTap* columns, int32_t targetWidth, const ScaleTap* rows,
                        int32_t targetHeight, uint32_t* destination, int32_t destinationPitch,
                        uint32_t* rowCache);
