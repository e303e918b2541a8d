// The mixer: adds each playing voice into the float block, one stretch at a
// time. A stretch runs up to the next event (loop boundary, end of a volume
// ramp, end of the call), counted before it starts, so the inner loops
// (mix_kernels.h, and wider ones for the processor at hand) are a fixed count
// of loads, multiply-adds and stores with no end test.
#include "music/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "music/mix_kernels.h"

Voice voices[VOICE_COUNT];
OutputTiming outputTiming = {REFERENCE_RATE, REFERENCE_RAMP_FRAMES,
                             1.0f / static_cast<float>(REFERENCE_RAMP_FRAMES)};

namespace {

using mix_kernels::INTERPOLATION_SCALE;
using mix_kernels::LOWEST_FRACTION_BIT;
using mix_kernels::Stretch;

constexpr float SIDE_VOLUME_TO_GAIN = 0.003921569f;  // 1/255 in single precision
// Boundary distances from 2^24 samples on do not fit the 24.24 frame count.
constexpr uint64_t FAR_DISTANCE_WHOLE = uint64_t{1} << 24;
// Longest stretch. Even at MAX_STEP it moves less than 2^24 samples, so it
// cannot run past a boundary too far for the frame count to see; and the
// truncated frame count overshoots a boundary by at most 2^8 units per frame,
// so the overshoot stays below 1/256 sample, within the data's room.
constexpr int32_t MAX_STRETCH_FRAMES = 1 << 16;
// Position arithmetic treats whole parts as signed 32-bit values.
constexpr uint32_t MAX_LOOP_END = 0x7FFFFFFF;

uint64_t positionOf(const Voice& voice) {
    return (uint64_t{voice.positionWhole} << 32) | voice.positionFraction;
}

void storePosition(Voice& voice, uint64_t position) {
    voice.positionWhole = static_cast<uint32_t>(position >> 32);
    voice.positionFraction = static_cast<uint32_t>(position);
}

uint64_t stepOf(const Voice& voice) {
    const uint64_t step = (uint64_t{voice.stepWhole} << 32) | voice.stepFraction;
    return step < MAX_STEP ? step : MAX_STEP;
}

uint32_t loopEndOf(const Sample& sample) {
    return sample.loopStart + sample.loopLength;
}

// The loader never makes a sample whose loop lies outside its data; one made
// by hand is refused here rather than read out of bounds.
bool loopFitsData(const Sample& sample) {
    const uint64_t loopEnd = uint64_t{sample.loopStart} + sample.loopLength;
    return sample.data != nullptr && sample.loopLength != 0 && loopEnd <= sample.length &&
           loopEnd <= MAX_LOOP_END;
}

void stopVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.positionWhole = 0;
    voice.positionFraction = 0;
}

// Distance from the position to the boundary in the direction of travel, 32.32;
// 0 when the position is at or past it, and always 0 on a sample without data.
uint64_t boundaryDistance(const Sample& sample, uint64_t position, bool forward) {
    if (sample.length == 0) return 0;
    if (forward) {
        const uint64_t loopEnd = uint64_t{loopEndOf(sample)} << 32;
        return position < loopEnd ? loopEnd - position : 0;
    }
    const uint64_t loopStart = uint64_t{sample.loopStart} << 32;
    return position > loopStart ? position - loopStart : 0;
}

// Frames until the boundary is reached, counted in 24.24 form as ceil(D' / S'),
// when that is at most frames; otherwise, or when the boundary is out of that
// form's reach (too far, or a step whose 24.24 form is 0), -1. A position at
// or past the boundary gives 0 whatever the step: a step too small for the
// 24.24 form must not play on past it, nor read anything of a sample without
// data. A boundary beyond the stretch needs no division: ceil(D' / S') <=
// frames exactly when D' <= S' x frames.
int64_t framesToBoundary(uint64_t distance, uint64_t step, int32_t frames) {
    if (distance == 0) return 0;
    if ((distance >> 32) >= FAR_DISTANCE_WHOLE) return -1;
    const uint64_t distance24 = distance >> 8;  // below 2^48
    const uint64_t step24 = step >> 8;          // below 2^32, step being at most MAX_STEP
    if (step24 == 0 || distance24 > step24 * static_cast<uint64_t>(frames)) return -1;
    return static_cast<int64_t>((distance24 + step24 - 1) / step24);
}

// Going backward, the most frames whose reads stay at or above sample 0, when
// that is at most frames (else INT64_MAX). The truncated 24.24 count may
// overshoot a loop start of 0 by a hair; this keeps that overshoot from
// reading before the data.
int64_t framesAboveFirstSample(uint64_t position, uint64_t step, int32_t frames) {
    if (step == 0) return INT64_MAX;
    // Frame 0 reads at the position; frame k >= 1 at cleared - step - (k - 1) x
    // evenStep, since every frame clears the lowest fraction bit before it
    // steps back (an odd step thus costs one unit more from the second on).
    const uint64_t cleared = position & ~LOWEST_FRACTION_BIT;
    if (cleared < step) return 1;
    const uint64_t evenStep = step + (step & LOWEST_FRACTION_BIT);
    // (cleared - step) / evenStep + 2 <= frames, without dividing.
    if (frames < 2 || cleared - step >= evenStep * static_cast<uint64_t>(frames - 1)) {
        return INT64_MAX;
    }
    return static_cast<int64_t>((cleared - step) / evenStep + 2);
}

float rampStep(uint8_t target, uint8_t current) {
    if (target == current) return 0.0f;
    const double change = static_cast<double>(static_cast<int32_t>(target) - current);
    return static_cast<float>(change * SIDE_VOLUME_TO_GAIN * outputTiming.rampScale);
}

// Goes on with the running ramp if its targets still hold, else sets up a
// fresh one from the volumes reached. True while a ramp runs.
bool prepareRamp(Voice& voice) {
    if (voice.rampFramesLeft != 0 && voice.leftVolume == voice.rampLeftTarget &&
        voice.rightVolume == voice.rampRightTarget) {
        return true;
    }
    voice.rampLeftTarget = voice.leftVolume;
    voice.rampRightTarget = voice.rightVolume;
    voice.rampLeftStep = rampStep(voice.leftVolume, voice.currentLeft);
    voice.rampRightStep = rampStep(voice.rightVolume, voice.currentRight);
    voice.rampLeftGain = voice.currentLeft * static_cast<double>(SIDE_VOLUME_TO_GAIN);
    voice.rampRightGain = voice.currentRight * static_cast<double>(SIDE_VOLUME_TO_GAIN);
    const bool moving = voice.rampLeftStep != 0.0f || voice.rampRightStep != 0.0f;
    voice.rampFramesLeft = moving ? outputTiming.RAMP_LENGTH : 0;
    return moving;
}

// A reached volume back on the 0..255 scale; rounding may land a hair outside,
// which must not wrap around in 8 bits.
uint8_t reachedVolume(double normalised) {
    // Adding and removing 1.5 x 2^52 rounds to the nearest integer, ties to
    // even (as nearbyint does in the default rounding mode, without a call).
    constexpr double ROUNDING_BIAS = 0x1.8p52;
    const double rounded = (normalised * 255.0 + ROUNDING_BIAS) - ROUNDING_BIAS;
    if (rounded <= 0.0) return 0;
    if (rounded >= 255.0) return 255;
    return static_cast<uint8_t>(rounded);
}

// After a ramped stretch: the gains go on from where the stretch left them,
// and the volumes reached are those gains rounded, until the ramp's frames run
// out: then it has landed on its targets. (Rounded volumes alone would not do:
// a ramp restarted from them after every short stretch, as a short loop at a
// high pitch makes, might never move at all.)
void advanceRamp(Voice& voice, const mix_kernels::Stretch& stretch) {
    voice.rampLeftGain = stretch.leftGain / INTERPOLATION_SCALE;
    voice.rampRightGain = stretch.rightGain / INTERPOLATION_SCALE;
    voice.rampFramesLeft -= stretch.frames;
    if (voice.rampFramesLeft > 0) {
        voice.currentLeft = reachedVolume(voice.rampLeftGain);
        voice.currentRight = reachedVolume(voice.rampRightGain);
    } else {
        voice.currentLeft = voice.rampLeftTarget;
        voice.currentRight = voice.rampRightTarget;
    }
}

// Kernels this build has and this processor runs.
bool kernelSupported(MixKernel kernel) {
    return kernel == MixKernel::Portable || (MIX_HAS_X86_KERNELS && processorRuns(kernel));
}

MixKernel widestKernel() {
    if (kernelSupported(MixKernel::Avx512)) return MixKernel::Avx512;
    return kernelSupported(MixKernel::Avx2) ? MixKernel::Avx2 : MixKernel::Portable;
}

MixKernel selectedKernel = widestKernel();

// Frame by frame, a ramp's gain is a running sum, rounded to double at every
// frame. The wide kernels compute the gain of frame k directly as start + k x
// step, which gives the very same doubles when every partial sum is exact: a
// ramp starts from a volume times the single-precision 1/255, a multiple of
// 2^-31 (and a stretch later in the ramp from that plus whole steps); a
// step of 2^-20 or more in size is a float, so a multiple of 2^-43; and a sum
// of such multiples below 2^9 in size needs no more than 52 bits. With ramps
// of up to 4096 frames (output rates up to 1.4 MHz) every step but 0 is that
// large. Gains here carry the interpolation scale, which changes none of this.
bool rampSumsAreExact(double start, double step, int32_t frames) {
    if (step == 0.0) return true;
    constexpr double SMALLEST_STEP = 0x1p-20 * INTERPOLATION_SCALE;
    constexpr double LARGEST_SUM = 0x1p9 * INTERPOLATION_SCALE;
    return std::fabs(step) >= SMALLEST_STEP &&
           std::fabs(start) + frames * std::fabs(step) < LARGEST_SUM;
}

// The block a mixVoices call adds into. A silent voice (a steady stretch at
// volume 0) adds value x 0 = +-0 to each float, which changes none of them but
// -0 (to which +0 adds up to +0) and NaN (which the trip through double makes
// quiet): if the block holds neither, the voice need only move on. Mixing
// never makes either: sums of floats and of products of 16-bit values and
// gains are multiples of 2^-149, so a sum not exactly 0 rounds to a float
// other than 0, and an exact 0 is +0. So one look at the whole block, taken
// when the first silent stretch comes, holds for the call.
struct Block {
    float* frames;
    int32_t frameCount;
    int8_t silenceCanSkip;  // -1 until looked at, then 0 or 1
};

bool silenceCanSkip(Block& block) {
    if (block.silenceCanSkip < 0) {
        const ptrdiff_t values = 2 * static_cast<ptrdiff_t>(block.frameCount);
        block.silenceCanSkip = !mix_kernels::holdsNegativeZeroOrNaN(block.frames, values);
    }
    return block.silenceCanSkip != 0;
}

void mixStretch(Stretch& stretch, bool ramped, Block& block) {
    const bool silent = !ramped && stretch.leftGain == 0.0 && stretch.rightGain == 0.0;
    if (silent && silenceCanSkip(block)) {
        mix_kernels::skipFrames(stretch);
        return;
    }
    MixKernel kernel = selectedKernel;
    if (ramped && !(rampSumsAreExact(stretch.leftGain, stretch.leftStep, stretch.frames) &&
                    rampSumsAreExact(stretch.rightGain, stretch.rightStep, stretch.frames))) {
        kernel = MixKernel::Portable;
    }
    switch (kernel) {
#if MIX_HAS_X86_KERNELS
        case MixKernel::Avx512:
            mix_kernels::mixStretchAvx512(stretch, ramped);
            return;
        case MixKernel::Avx2:
            mix_kernels::mixStretchAvx2(stretch, ramped);
            return;
#endif
        default:
            break;
    }
    if (ramped) {
        mix_kernels::mixRampedPortable(stretch);
    } else {
        mix_kernels::mixSteadyPortable(stretch);
    }
}

// Mixes frames frames of the voice from position into out and returns the
// position after them. With a ramp, the gains run from the volumes reached
// and the volumes reached at the end are kept.
uint64_t mixVoiceFrames(Voice& voice, float* out, int32_t frames, uint64_t position, uint64_t delta,
                        bool ramped, Block& block) {
    Stretch stretch{voice.sample->data, out, frames, position, delta, 0.0, 0.0, 0.0, 0.0};
    if (ramped) {
        stretch.leftGain = voice.rampLeftGain * INTERPOLATION_SCALE;
        stretch.rightGain = voice.rampRightGain * INTERPOLATION_SCALE;
        stretch.leftStep = voice.rampLeftStep * INTERPOLATION_SCALE;
        stretch.rightStep = voice.rampRightStep * INTERPOLATION_SCALE;
    } else {
        // Single-precision gains, fixed for the stretch.
        stretch.leftGain = voice.leftVolume * SIDE_VOLUME_TO_GAIN * INTERPOLATION_SCALE;
        stretch.rightGain = voice.rightVolume * SIDE_VOLUME_TO_GAIN * INTERPOLATION_SCALE;
    }
    mixStretch(stretch, ramped, block);
    if (ramped) advanceRamp(voice, stretch);
    return stretch.position;
}

// Subtracting the loop length until the position is back before the loop end,
// done as one remainder.
uint64_t wrapForward(const Sample& sample, uint64_t position) {
    const uint64_t loopEnd = uint64_t{loopEndOf(sample)} << 32;
    const uint64_t loopLength = uint64_t{sample.loopLength} << 32;
    if (position < loopEnd) return position - loopLength;  // stretch ended a hair short
    return loopEnd - loopLength + (position - loopEnd) % loopLength;
}

// Reflects at the loop end and the loop start in turn, in exact 32.32
// arithmetic, until the position lies inside the loop. Whole parts compare as
// signed values: a reflection at a loop start of 0 may go below it.
uint64_t reflectPingPong(Voice& voice, const Sample& sample, uint64_t position) {
    const uint64_t loopStart = uint64_t{sample.loopStart} << 32;
    const uint64_t loopEnd = uint64_t{loopEndOf(sample)} << 32;
    const int32_t start = static_cast<int32_t>(sample.loopStart);
    const int32_t end = static_cast<int32_t>(loopEndOf(sample));
    bool forward = voice.direction == DIRECTION_FORWARD;
    // A reflection at each end moves the position by two loop lengths without
    // turning it. Whole pairs are taken at once, so a large step over a short
    // loop costs no more than the last two or three reflections.
    const uint64_t twoLengths = uint64_t{sample.loopLength} << 33;
    if (forward && position >= loopEnd) {
        position -= (position - loopEnd) / twoLengths * twoLengths;
    } else if (!forward) {
        const int64_t belowStart = static_cast<int64_t>(loopStart - position);
        if (belowStart > 0) position += static_cast<uint64_t>(belowStart) / twoLengths * twoLengths;
    }
    for (;;) {
        if (forward) {
            position = 2 * loopEnd - position - 1;
            forward = false;
            if (static_cast<int32_t>(position >> 32) >= start) break;
        } else {
            position = 2 * loopStart - position - 1;
            forward = true;
            if (static_cast<int32_t>(position >> 32) < end) break;
        }
    }
    voice.direction = forward ? DIRECTION_FORWARD : DIRECTION_BACKWARD;
    return position;
}

// The loop type's action at the boundary; false when the voice stopped.
bool crossBoundary(Voice& voice, uint64_t& position) {
    const Sample& sample = *voice.sample;
    if (sample.length == 0 || sample.loopLength == 0 ||
        (sample.loopType != LOOP_FORWARD && sample.loopType != LOOP_PINGPONG)) {
        stopVoice(voice);
        return false;
    }
    if (sample.loopType == LOOP_PINGPONG) {
        position = reflectPingPong(voice, sample, position);
    } else if (voice.direction == DIRECTION_FORWARD) {
        position = wrapForward(sample, position);
    } else {
        // Only a voice set up by hand runs backward through a forward loop;
        // at the loop start it turns, as wrapping there would go nowhere.
        voice.direction = DIRECTION_FORWARD;
    }
    // A stretch that ended a hair short of a boundary at sample 0 lands just
    // below it; play on from the first sample instead.
    if (static_cast<int32_t>(position >> 32) < 0) position = 0;
    return true;
}

void mixVoice(Voice& voice, Block& block) {
    float* out = block.frames;
    int32_t frameCount = block.frameCount;
    while (frameCount > 0 && voice.sample != nullptr) {
        const Sample& sample = *voice.sample;
        if (sample.length != 0 && !loopFitsData(sample)) {
            stopVoice(voice);
            return;
        }
        uint64_t position = positionOf(voice);
        const uint64_t step = stepOf(voice);
        const bool forward = voice.direction == DIRECTION_FORWARD;
        if (!forward && (position >> 32) > loopEndOf(sample)) {
            // Only a voice set up by hand runs backward from beyond its loop,
            // where it would read past the data: turn it, and the boundary
            // action follows at once.
            voice.direction = DIRECTION_FORWARD;
            continue;
        }

        int32_t frames = frameCount < MAX_STRETCH_FRAMES ? frameCount : MAX_STRETCH_FRAMES;
        bool endsAtBoundary = false;
        const int64_t boundaryFrames =
            framesToBoundary(boundaryDistance(sample, position, forward), step, frames);
        if (boundaryFrames >= 0 && boundaryFrames <= frames) {
            frames = static_cast<int32_t>(boundaryFrames);
            endsAtBoundary = true;
        }
        if (!forward) {
            // Past this many frames the position would fall below sample 0,
            // and so below the loop start: that is the boundary too.
            const int64_t limit = framesAboveFirstSample(position, step, frames);
            if (limit <= frames) {
                frames = static_cast<int32_t>(limit);
                endsAtBoundary = true;
            }
        }

        const bool ramped = prepareRamp(voice);
        if (ramped && voice.rampFramesLeft < frames) {
            frames = voice.rampFramesLeft;
            endsAtBoundary = false;
        }

        const uint64_t delta = forward ? step : 0 - step;
        position = mixVoiceFrames(voice, out, frames, position, delta, ramped, block);
        out += 2 * static_cast<ptrdiff_t>(frames);
        frameCount -= frames;
        if (endsAtBoundary && !crossBoundary(voice, position)) return;
        storePosition(voice, position);
    }
}

void mixBlock(Block& block) {
    for (int i = 0; i < MIXED_VOICES; ++i) {
        if (voices[i].sample != nullptr) mixVoice(voices[i], block);
    }
}

int16_t clipToSample(float value) {
    // Written so that NaN, should it ever come, clips to the lower limit.
    value = value > -32768.0f ? value : -32768.0f;
    value = value < 32767.0f ? value : 32767.0f;
    // Adding and removing 1.5 x 2^23 rounds to the nearest integer, ties to
    // even, in the default rounding mode; exact for anything within 2^22.
    constexpr float ROUNDING_BIAS = 0x1.8p23f;
    const float rounded = (value + ROUNDING_BIAS) - ROUNDING_BIAS;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

}  // namespace

void setOutputRate(int32_t rate) {
    if (rate < 1) rate = 1;
    int64_t rampLength = int64_t{rate} * REFERENCE_RAMP_FRAMES / REFERENCE_RATE;
    // Below 345 Hz the formula gives 0; a ramp of one frame is a plain jump.
    if (rampLength < 1) rampLength = 1;
    outputTiming.rate = rate;
    outputTiming.RAMP_LENGTH = static_cast<int32_t>(rampLength);
    outputTiming.rampScale = 1.0f / static_cast<float>(rampLength);
}

bool selectMixKernel(MixKernel kernel) {
    if (!kernelSupported(kernel)) return false;
    selectedKernel = kernel;
    return true;
}

MixKernel mixKernel() {
    return selectedKernel;
}

void clearVoices() {
    for (Voice& voice : voices) {
        voice = Voice{};
        voice.stepWhole = 1;
    }
}

void mixVoices(float* destination, int32_t frameCount) {
    if (destination == nullptr || frameCount < 1) return;
    Block block{destination, frameCount, -1};
    mixBlock(block);
}

void mixVoicesIntoSilence(float* destination, int32_t frameCount) {
    if (destination == nullptr || frameCount < 1) return;
    std::fill(destination, destination + 2 * static_cast<ptrdiff_t>(frameCount), 0.0f);
    Block block{destination, frameCount, 1};  // all +0: silent voices need only move on
    mixBlock(block);
}

void convertBlock(int16_t* destination, const float* source, int32_t frameCount) {
    if (destination == nullptr || source == nullptr || frameCount < 1) return;
    const ptrdiff_t valueCount = 2 * static_cast<ptrdiff_t>(frameCount);
    ptrdiff_t i = 0;
#if MIX_HAS_X86_KERNELS
    if (selectedKernel == MixKernel::Avx512)
        i = mix_kernels::convertAvx512(destination, source, valueCount);
#endif
#if defined(__SSE2__)
    // Eight values at a time: the same clip, then the conversion rounds to
    // nearest, ties to even, in the default rounding mode.
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    for (; i + 8 <= valueCount; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), low), high);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), low), high);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
    }
#elif defined(__wasm_simd128__)
    // Eight values at a time: pmax(low, v) is low < v ? v : low and pmin(high,
    // v) is v < high ? v : high, the clip above with NaN to the lower limit;
    // then to the nearest integer, ties to even.
    const v128_t low = wasm_f32x4_splat(-32768.0f);
    const v128_t high = wasm_f32x4_splat(32767.0f);
    for (; i + 8 <= valueCount; i += 8) {
        const v128_t a = wasm_f32x4_pmin(high, wasm_f32x4_pmax(low, wasm_v128_load(source + i)));
        const v128_t b =
            wasm_f32x4_pmin(high, wasm_f32x4_pmax(low, wasm_v128_load(source + i + 4)));
        const v128_t packed =
            wasm_i16x8_narrow_i32x4(wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(a)),
                                    wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_nearest(b)));
        wasm_v128_store(destination + i, packed);
    }
#endif
    for (; i < valueCount; ++i)
        destination[i] = clipToSample(source[i]);
}
