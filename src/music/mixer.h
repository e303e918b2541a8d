// The software mixer: the voice pool, the mixing of voices into single-precision
// stereo frames, and the conversion of those frames to clipped 16-bit stereo.
// With its kernels (mix_kernels.h), the code that reads sample data while it
// plays and advances play positions; a trigger sets a voice's start position
// (voice_update.cpp) and the loader decodes the data (xm_loader.cpp).
#pragma once

#include <cstdint>

#include "music/song.h"
#include "shared/cpu_features.h"

constexpr int VOICE_COUNT = 256;
// Only the first voices are ever mixed, one per possible song channel.
constexpr int MIXED_VOICES = 32;

constexpr int32_t DIRECTION_FORWARD = 1;
constexpr int32_t DIRECTION_BACKWARD = 2;  // every value other than 1 counts as backward

// Output rate for which the ramps were last sized; the intro runs at this one.
constexpr int32_t REFERENCE_RATE = 44100;
// Frames of a volume ramp at REFERENCE_RATE (2.9 ms).
constexpr int32_t REFERENCE_RAMP_FRAMES = 128;

// Steps are 32.32 fixed point, and the boundary arithmetic keeps only 8 bits of
// the whole part: the mixer plays any larger step as this one (just below 256).
constexpr uint64_t MAX_STEP = (uint64_t{256} << 32) - 1;

struct Voice {
    // Written by the voice update.
    int32_t volume;        // final channel volume, 0..255 scale (0..127 in practice)
    int32_t panning;       // final panning 0..255
    int32_t startOffset;   // sample position at which the next trigger starts
    const Sample* sample;  // the sample playing; nullptr = silent, skipped
    uint8_t leftVolume;    // target volume 0..255 of the left output channel
    uint8_t rightVolume;   // target volume 0..255 of the right output channel
    // Play position and step, 32.32 fixed point (whole + fraction / 2^32).
    uint32_t positionWhole;     // samples from the start of data
    uint32_t positionFraction;  // units of 2^-32 sample
    uint32_t stepFraction;      // advance per output frame, units of 2^-32 sample
    uint32_t stepWhole;         // advance per output frame, whole samples
    int32_t direction;          // DIRECTION_FORWARD, or backward on a ping-pong's return leg
    // Volume ramp, owned by the mixer; carries over from one mixVoices call to the next.
    uint8_t rampLeftTarget;   // the leftVolume the running ramp heads for
    uint8_t rampRightTarget;  // the rightVolume the running ramp heads for
    uint8_t currentLeft;      // left volume 0..255 reached at the end of the last stretch
    uint8_t currentRight;     // right volume 0..255 reached at the end of the last stretch
    float rampLeftStep;       // per-frame change of the normalised (0..1) left volume
    float rampRightStep;      // per-frame change of the normalised right volume
    int32_t rampFramesLeft;   // frames left in the running ramp; 0 = none
    // The normalised gains the running ramp has reached, unrounded, so that a
    // ramp cut into stretches goes on exactly where it stopped.
    double rampLeftGain;
    double rampRightGain;
};

// Everything the mixer and the voice update take from the output rate. Set by
// setOutputRate when the output opens; until then it holds the values for
// REFERENCE_RATE, so nothing ever divides by a zero rate.
struct OutputTiming {
    int32_t rate;         // output frames per second, at least 1
    int32_t RAMP_LENGTH;  // frames of a volume ramp: trunc(rate x 128 / 44100), at least 1
    float rampScale;      // 1 / RAMP_LENGTH in single precision
};

extern Voice voices[VOICE_COUNT];
extern OutputTiming outputTiming;

// Called when the output opens: sizes the ramps for the rate (rates below 1
// are taken as 1).
void setOutputRate(int32_t rate);

// Called when the output opens: every voice silent and zero, with a step of 1.0.
void clearVoices();

// The inner loops that mix stretches and convert blocks. All kernels give the
// same bits; the widest the processor offers is chosen at start, and tests and
// benchmarks may select another to compare them. Not for use while a block is
// being mixed on another thread.
using MixKernel = VectorWidth;
// False, and nothing changes, when the processor lacks the kernel.
bool selectMixKernel(MixKernel kernel);
MixKernel mixKernel();

// Adds voices 0 to MIXED_VOICES - 1 into frameCount stereo frames (left, right
// floats, full scale 32767). Does not clear the destination.
void mixVoices(float* destination, int32_t frameCount);

// Sets frameCount stereo frames to 0, then adds the voices as mixVoices does:
// the same bits as clearing and calling mixVoices, without first looking for
// the few destination values that a silent voice would change.
void mixVoicesIntoSilence(float* destination, int32_t frameCount);

// Writes 2 x frameCount 16-bit values: nearest integer, ties to even, clipped.
void convertBlock(int16_t* destination, const float* source, int32_t frameCount);
