// The mixer: adds each playing voice into the float block, one stretch at a
// time. A stretch runs up to the next event (loop boundary, end of a volume
// ramp, end of the call), counted before it starts, so the inner loops are a
// fixed count of loads, multiply-adds and stores with no end test.
#include "music/mixer.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Voice voices[VOICE_COUNT];
OutputTiming outputTiming = {REFERENCE_RATE, REFERENCE_RAMP_FRAMES,
                             1.0f / static_cast<float>(REFERENCE_RAMP_FRAMES)};

namespace {

constexpr float VOLUME_SCALE = 0.003921569f;     // 1/255 in single precision
constexpr double INTERPOLATION_SCALE = 0x1p-31;  // weight of one unit of fraction >> 1
constexpr uint64_t LOWEST_FRACTION_BIT = 1;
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
// or -1 when the boundary is out of that form's reach (too far, or a step
// whose 24.24 form is 0). A position at or past the boundary gives 0 whatever
// the step: a step too small for the 24.24 form must not play on past it, nor
// read anything of a sample without data.
int64_t framesToBoundary(uint64_t distance, uint64_t step) {
    if (distance == 0) return 0;
    if ((distance >> 32) >= FAR_DISTANCE_WHOLE) return -1;
    const uint64_t distance24 = distance >> 8;  // below 2^48
    const uint64_t step24 = step >> 8;          // below 2^32, step being at most MAX_STEP
    if (step24 == 0) return -1;
    return static_cast<int64_t>((distance24 + step24 - 1) / step24);
}

// Going backward, the most frames whose reads stay at or above sample 0. The
// truncated 24.24 count may overshoot a loop start of 0 by a hair; this keeps
// that overshoot from reading before the data.
int64_t framesAboveFirstSample(uint64_t position, uint64_t step) {
    if (step == 0) return INT64_MAX;
    // Frame 0 reads at the position; frame k >= 1 at cleared - step - (k - 1) x
    // evenStep, since every frame clears the lowest fraction bit before it
    // steps back (an odd step thus costs one unit more from the second on).
    const uint64_t cleared = position & ~LOWEST_FRACTION_BIT;
    if (cleared < step) return 1;
    const uint64_t evenStep = step + (step & LOWEST_FRACTION_BIT);
    return static_cast<int64_t>((cleared - step) / evenStep + 2);
}

float rampStep(uint8_t target, uint8_t current) {
    if (target == current) return 0.0f;
    const double change = static_cast<double>(static_cast<int32_t>(target) - current);
    return static_cast<float>(change * VOLUME_SCALE * outputTiming.rampScale);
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
    const bool moving = voice.rampLeftStep != 0.0f || voice.rampRightStep != 0.0f;
    voice.rampFramesLeft = moving ? outputTiming.RAMP_LENGTH : 0;
    return moving;
}

// A reached volume back on the 0..255 scale; rounding may land a hair outside,
// which must not wrap around in 8 bits.
uint8_t reachedVolume(double normalised) {
    const double rounded = std::nearbyint(normalised * 255.0);
    if (rounded <= 0.0) return 0;
    if (rounded >= 255.0) return 255;
    return static_cast<uint8_t>(rounded);
}

// The interpolated sample value at a 32.32 position, times 2^31, as an exact
// integer: s0 x 2^31 + (fraction >> 1) x (s1 - s0), below 2^47 in size. The
// value itself, s0 + (fraction >> 1) x 2^-31 x (s1 - s0), is exact in double
// too, so scaling either it or the gain by 2^-31 gives the same products.
inline int64_t scaledValueAt(const int16_t* data, uint64_t position) {
    const size_t whole = static_cast<size_t>(position >> 32);
    const int64_t s0 = data[whole];
    const int64_t s1 = data[whole + 1];
    const int64_t halfFraction = static_cast<uint32_t>(position) >> 1;
    return s0 * (int64_t{1} << 31) + halfFraction * (s1 - s0);
}

// delta is the step, or its negation going backward (64-bit wrap-around).
inline uint64_t advance(uint64_t position, uint64_t delta) {
    return (position & ~LOWEST_FRACTION_BIT) + delta;
}

// Gains for the left and the right side of a frame.
#if defined(__SSE2__)
using Gains = __m128d;
inline Gains makeGains(double left, double right) {
    return _mm_set_pd(right, left);
}
inline Gains addGains(Gains a, Gains b) {
    return _mm_add_pd(a, b);
}
inline double leftOf(Gains gains) {
    return _mm_cvtsd_f64(gains);
}
inline double rightOf(Gains gains) {
    return _mm_cvtsd_f64(_mm_unpackhi_pd(gains, gains));
}

// frame[side] := float(double(frame[side]) + value x gain), both sides at once.
inline void addToFrame(float* frame, double value, Gains gains) {
    const __m128 stored =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
    const __m128d sum = _mm_add_pd(_mm_cvtps_pd(stored), _mm_mul_pd(_mm_set1_pd(value), gains));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(_mm_cvtpd_ps(sum)));
}
#else
struct Gains {
    double left, right;
};
inline Gains makeGains(double left, double right) {
    return {left, right};
}
inline Gains addGains(Gains a, Gains b) {
    return {a.left + b.left, a.right + b.right};
}
inline double leftOf(Gains gains) {
    return gains.left;
}
inline double rightOf(Gains gains) {
    return gains.right;
}

inline void addToFrame(float* frame, double value, Gains gains) {
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + value * gains.left);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + value * gains.right);
}
#endif

uint64_t mixSteady(const int16_t* data, float* out, int32_t frames, uint64_t position,
                   uint64_t delta, float leftGain, float rightGain) {
    // The 2^-31 of the interpolation moves into the gains (exact: a power of 2).
    const Gains gains = makeGains(leftGain * INTERPOLATION_SCALE, rightGain * INTERPOLATION_SCALE);
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const double first = static_cast<double>(scaledValueAt(data, position));
        position = advance(position, delta);
        const double second = static_cast<double>(scaledValueAt(data, position));
        position = advance(position, delta);
        float* frame = out + 2 * static_cast<ptrdiff_t>(i);
        addToFrame(frame, first, gains);
        addToFrame(frame + 2, second, gains);
    }
    if (i < frames) {
        const double value = static_cast<double>(scaledValueAt(data, position));
        position = advance(position, delta);
        addToFrame(out + 2 * static_cast<ptrdiff_t>(i), value, gains);
    }
    return position;
}

uint64_t mixRamped(Voice& voice, const int16_t* data, float* out, int32_t frames, uint64_t position,
                   uint64_t delta) {
    Gains gains = makeGains(voice.currentLeft * static_cast<double>(VOLUME_SCALE),
                            voice.currentRight * static_cast<double>(VOLUME_SCALE));
    const Gains steps = makeGains(voice.rampLeftStep, voice.rampRightStep);
    for (int32_t i = 0; i < frames; ++i) {
        const double value =
            static_cast<double>(scaledValueAt(data, position)) * INTERPOLATION_SCALE;
        position = advance(position, delta);
        addToFrame(out + 2 * static_cast<ptrdiff_t>(i), value, gains);
        gains = addGains(gains, steps);
    }
    voice.currentLeft = reachedVolume(leftOf(gains));
    voice.currentRight = reachedVolume(rightOf(gains));
    voice.rampFramesLeft -= frames;
    return position;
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

void mixVoice(Voice& voice, float* out, int32_t frameCount) {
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
            framesToBoundary(boundaryDistance(sample, position, forward), step);
        if (boundaryFrames >= 0 && boundaryFrames <= frames) {
            frames = static_cast<int32_t>(boundaryFrames);
            endsAtBoundary = true;
        }
        if (!forward) {
            // Past this many frames the position would fall below sample 0,
            // and so below the loop start: that is the boundary too.
            const int64_t limit = framesAboveFirstSample(position, step);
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
        if (ramped) {
            position = mixRamped(voice, sample.data, out, frames, position, delta);
        } else {
            position = mixSteady(sample.data, out, frames, position, delta,
                                 voice.leftVolume * VOLUME_SCALE, voice.rightVolume * VOLUME_SCALE);
        }
        out += 2 * static_cast<ptrdiff_t>(frames);
        frameCount -= frames;
        if (endsAtBoundary && !crossBoundary(voice, position)) return;
        storePosition(voice, position);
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

void clearVoices() {
    for (Voice& voice : voices) {
        voice = Voice{};
        voice.stepWhole = 1;
    }
}

void mixVoices(float* destination, int32_t frameCount) {
    if (destination == nullptr || frameCount < 1) return;
    for (int i = 0; i < MIXED_VOICES; ++i) {
        if (voices[i].sample != nullptr) mixVoice(voices[i], destination, frameCount);
    }
}

void convertBlock(int16_t* destination, const float* source, int32_t frameCount) {
    if (destination == nullptr || source == nullptr || frameCount < 1) return;
    const ptrdiff_t valueCount = 2 * static_cast<ptrdiff_t>(frameCount);
    ptrdiff_t i = 0;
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
#endif
    for (; i < valueCount; ++i)
        destination[i] = clipToSample(source[i]);
}
