// The mixer's inner loops: one voice over one stretch of frames that holds no
// event (no loop boundary, no ramp end), so they run a fixed count. The
// one-frame arithmetic here is the reference; the wide kernels for x86
// processors (mix_kernels_x86.cpp) and for WebAssembly SIMD (below) must give
// the very same bits. Used only by the mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define MIX_HAS_X86_KERNELS 1
#else
#define MIX_HAS_X86_KERNELS 0
#endif

// Always inlined, so that the wide kernels take the one-frame code in compiled
// for their own target: calling legacy SSE code from them, with the upper
// halves of the wide registers in use, would slow every instruction after.
#define MIX_INLINE inline __attribute__((always_inline))

namespace mix_kernels {

constexpr uint64_t LOWEST_FRACTION_BIT = 1;
// The interpolation weight is (fraction >> 1) x 2^-31. The kernels leave this
// scale in the gains and work with values times 2^31: exact integers, and a
// power of 2 changes no rounding.
constexpr double INTERPOLATION_SCALE = 0x1p-31;

// One voice's stretch. Frame k reads at the position advanced k times and is
// weighted by gain + k x step on each side (steps 0 without a ramp).
// Gains are times INTERPOLATION_SCALE. A kernel mixes the frames, then leaves
// the position and the gains as they stand for the frame after the stretch.
struct Stretch {
    const int16_t* data;  // sample values, readable up to the guard room
    float* out;           // 2 x frames floats: left, right
    int32_t frames;       // 0 or more
    uint64_t position;    // 32.32
    uint64_t delta;       // the step, or its negation going backward (64-bit wrap-around)
    double leftGain, rightGain;
    double leftStep, rightStep;
};

// The interpolated value at a 32.32 position, times 2^31, as an exact integer:
// s0 x 2^31 + (fraction >> 1) x (s1 - s0), below 2^47 in size.
MIX_INLINE int64_t scaledValueAt(const int16_t* data, uint64_t position) {
    const size_t whole = static_cast<size_t>(position >> 32);
    const int64_t s0 = data[whole];
    const int64_t s1 = data[whole + 1];
    const int64_t halfFraction = static_cast<uint32_t>(position) >> 1;
    return s0 * (int64_t{1} << 31) + halfFraction * (s1 - s0);
}

// Every frame clears the lowest fraction bit before it steps.
MIX_INLINE uint64_t advance(uint64_t position, uint64_t delta) {
    return (position & ~LOWEST_FRACTION_BIT) + delta;
}

// frame[side] := float(double(frame[side]) + value x gain): the product and the
// sum each rounded to double, the sum then to single precision.
MIX_INLINE void addToFrame(float* frame, double value, double leftGain, double rightGain) {
#if defined(__SSE2__)
    const __m128 stored =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame)));
    const __m128d products = _mm_mul_pd(_mm_set1_pd(value), _mm_set_pd(rightGain, leftGain));
    const __m128d sum = _mm_add_pd(_mm_cvtps_pd(stored), products);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(_mm_cvtpd_ps(sum)));
#elif defined(__wasm_simd128__)
    // The same three roundings as below, on both sides at once.
    const v128_t stored = wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(frame));
    const v128_t products =
        wasm_f64x2_mul(wasm_f64x2_splat(value), wasm_f64x2_make(leftGain, rightGain));
    wasm_v128_store64_lane(frame, wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(stored, products)),
                           0);
#else
    frame[0] = static_cast<float>(static_cast<double>(frame[0]) + value * leftGain);
    frame[1] = static_cast<float>(static_cast<double>(frame[1]) + value * rightGain);
#endif
}

MIX_INLINE void mixFrame(Stretch& s, ptrdiff_t frame, double leftGain, double rightGain) {
    addToFrame(s.out + 2 * frame, static_cast<double>(scaledValueAt(s.data, s.position)), leftGain,
               rightGain);
    s.position = advance(s.position, s.delta);
}

#if defined(__wasm_simd128__)
// Frames i and i + 1 of a steady stretch in one load and one store of four
// floats, each rounded exactly as addToFrame rounds it.
MIX_INLINE void mixFramePair(Stretch& s, int32_t i, v128_t gains) {
    const double v0 = static_cast<double>(scaledValueAt(s.data, s.position));
    s.position = advance(s.position, s.delta);
    const double v1 = static_cast<double>(scaledValueAt(s.data, s.position));
    s.position = advance(s.position, s.delta);
    float* frames = s.out + 2 * static_cast<ptrdiff_t>(i);
    const v128_t stored = wasm_v128_load(frames);
    const v128_t first = wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(stored),
                                        wasm_f64x2_mul(wasm_f64x2_splat(v0), gains));
    const v128_t second =
        wasm_f64x2_add(wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(stored, stored, 1, 0)),
                       wasm_f64x2_mul(wasm_f64x2_splat(v1), gains));
    wasm_v128_store(frames, wasm_i64x2_shuffle(wasm_f32x4_demote_f64x2_zero(first),
                                               wasm_f32x4_demote_f64x2_zero(second), 0, 2));
}
#endif

// Without a ramp: two frames per iteration. (Each kernel works on a local
// copy of the stretch, which stays in registers: the vector stores may alias
// anything in memory.)
MIX_INLINE void mixSteadyPortable(Stretch& stretch) {
    Stretch s = stretch;
    int32_t i = 0;
#if defined(__wasm_simd128__)
    const v128_t gains = wasm_f64x2_make(s.leftGain, s.rightGain);
    for (; i + 2 <= s.frames; i += 2)
        mixFramePair(s, i, gains);
#else
    for (; i + 2 <= s.frames; i += 2) {
        mixFrame(s, i, s.leftGain, s.rightGain);
        mixFrame(s, i + 1, s.leftGain, s.rightGain);
    }
#endif
    if (i < s.frames) mixFrame(s, i, s.leftGain, s.rightGain);
    stretch = s;
}

// With a ramp: one frame per iteration, each gain the last one plus the step.
MIX_INLINE void mixRampedPortable(Stretch& stretch) {
    Stretch s = stretch;
    for (int32_t i = 0; i < s.frames; ++i) {
        mixFrame(s, i, s.leftGain, s.rightGain);
        s.leftGain += s.leftStep;
        s.rightGain += s.rightStep;
    }
    stretch = s;
}

// Frames first to first + count - 1, with the gains of frame k computed as
// gain + k x step; s.position is that of frame first. The wide kernels use it
// for the frames their vectors do not cover, and only where that equals the
// frame-by-frame sum (see the mixer). Leaves the gains alone.
MIX_INLINE void mixFramesDirect(Stretch& s, int32_t first, int32_t count) {
    for (int32_t k = first; k < first + count; ++k) {
        mixFrame(s, k, s.leftGain + k * s.leftStep, s.rightGain + k * s.rightStep);
    }
}

// Moves the position past the stretch's frames, exactly as mixing them would:
// after the first advance every position has the parity of delta, so each
// further advance adds delta & ~1.
MIX_INLINE void skipFrames(Stretch& s) {
    if (s.frames < 1) return;
    const uint64_t evenDelta = s.delta & ~LOWEST_FRACTION_BIT;
    s.position = advance(s.position, s.delta) + static_cast<uint64_t>(s.frames - 1) * evenDelta;
}

// Whether one of count floats is -0 or a NaN: the only values that adding a
// product of 0 changes (-0 + +0 is +0, and the trip through double makes a
// signalling NaN quiet).
MIX_INLINE bool holdsNegativeZeroOrNaN(const float* values, ptrdiff_t count) {
    uint32_t found = 0;  // no early exit, so that the loop vectorises
    for (ptrdiff_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        found |= static_cast<uint32_t>(bits == 0x80000000u) |
                 static_cast<uint32_t>((bits & 0x7FFFFFFFu) > 0x7F800000u);
    }
    return found != 0;
}

#if MIX_HAS_X86_KERNELS
// Wide kernels, for processors with AVX2 and with AVX-512 (F, BW, DQ, VL).
// Ramped stretches must satisfy the mixer's rampSumsAreExact.
void mixStretchAvx2(Stretch& s, bool ramped);
void mixStretchAvx512(Stretch& s, bool ramped);
// convertBlock's first values, sixteen at a time; returns how many it did.
ptrdiff_t convertAvx512(int16_t* destination, const float* source, ptrdiff_t valueCount);
#endif

}  // namespace mix_kernels
