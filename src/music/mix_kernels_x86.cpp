// Wide mixing kernels for x86 processors with AVX2 or AVX-512, compiled for
// those targets here and chosen at run time by the mixer, so the build needs
// no machine-specific flags. They give the same bits as the one-frame code in
// mix_kernels.h, for these reasons:
// - Positions: every advance clears the lowest fraction bit, so from the
//   second frame on the position has the parity of delta and each advance adds
//   exactly delta & ~1. Frames 1, 2, 3, ... lie in an arithmetic progression
//   that the 64-bit lanes step through; frame 0 keeps its own position.
// - Values: s0 x 2^31 + (fraction >> 1) x (s1 - s0) is an integer below 2^47,
//   exact in double whichever way it is computed.
// - Each side's product with its gain and its sum with the stored float are
//   rounded to double once each, then to single precision, as frame by frame.
//   Nothing may fuse the multiply and the add (the build compiles this file
//   with -ffp-contract=off).
// - Ramp gains are computed as gain + k x step, which the mixer allows only
//   where that is exactly the frame-by-frame sum.
#include "music/mix_kernels.h"

#if MIX_HAS_X86_KERNELS

#include <cstring>

#include "shared/wide_intrinsics.h"

#define TARGET_AVX2 __attribute__((target("avx2")))
#define TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace mix_kernels {
namespace {

// data[whole] and data[whole + 1], the low and the high half of one 32-bit read.
MIX_INLINE int32_t pairAt(const int16_t* data, uint64_t position) {
    int32_t pair;
    std::memcpy(&pair, data + (position >> 32), sizeof pair);
    return pair;
}

// ---- AVX2: four frames per iteration ----------------------------------------
// The lanes hold frames 0, 2, 1, 3 of each four, so that duplicating the even
// and the odd lanes (in-lane shuffles) gives left and right values of frames
// 0, 1 and of frames 2, 3 in the order the destination holds them.
constexpr int AVX2_LANE_FRAME[4] = {0, 2, 1, 3};

// Exact doubles from 16-bit values in the low bits of 64-bit lanes: the value
// plus 2^15 placed in the mantissa of 2^52, then 2^52 + 2^15 taken away.
TARGET_AVX2 MIX_INLINE __m256d lowWordsToDouble(__m256i lanes) {
    const __m256i bits = _mm256_xor_si256(_mm256_and_si256(lanes, _mm256_set1_epi64x(0xFFFF)),
                                          _mm256_set1_epi64x(0x4330000000008000ll));
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), _mm256_set1_pd(0x1p52 + 0x1p15));
}

// Values times 2^31 at the four lanes' positions; first is the position of the
// first of the four frames.
TARGET_AVX2 MIX_INLINE __m256d scaledValuesAt(const int16_t* data, __m256i positions,
                                              uint64_t first, uint64_t evenDelta) {
    __m256i pairs = _mm256_set1_epi32(pairAt(data, first));
    pairs = _mm256_blend_epi32(pairs, _mm256_set1_epi32(pairAt(data, first + 2 * evenDelta)), 0x0C);
    pairs = _mm256_blend_epi32(pairs, _mm256_set1_epi32(pairAt(data, first + evenDelta)), 0x30);
    pairs = _mm256_blend_epi32(pairs, _mm256_set1_epi32(pairAt(data, first + 3 * evenDelta)), 0xC0);
    const __m256d s0 = lowWordsToDouble(pairs);
    const __m256d s1 = lowWordsToDouble(_mm256_srli_epi64(pairs, 16));
    // fraction >> 1, exactly: the even fraction in the mantissa of 2^51 (whose
    // last place is worth 1/2), less 2^51.
    const __m256i evenFraction = _mm256_and_si256(positions, _mm256_set1_epi64x(0xFFFFFFFEll));
    const __m256d halfFraction =
        _mm256_sub_pd(_mm256_castsi256_pd(
                          _mm256_or_si256(evenFraction, _mm256_set1_epi64x(0x4320000000000000ll))),
                      _mm256_set1_pd(0x1p51));
    return _mm256_add_pd(_mm256_mul_pd(s0, _mm256_set1_pd(0x1p31)),
                         _mm256_mul_pd(halfFraction, _mm256_sub_pd(s1, s0)));
}

// Two frames: the four floats at out each get value x gain added.
TARGET_AVX2 MIX_INLINE void addToTwoFrames(float* out, __m256d values, __m256d gains) {
    const __m256d sum =
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(values, gains));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(sum));
}

template <bool RAMPED>
TARGET_AVX2 void mixAvx2(Stretch& stretch) {
    Stretch s = stretch;  // a local copy stays in registers: no store may alias it
    constexpr int32_t LANES = 4;
    const int32_t frames = s.frames;
    int32_t done = frames <= LANES ? frames : 1;
    mixFramesDirect(s, 0, done);
    const uint64_t evenDelta = s.delta & ~LOWEST_FRACTION_BIT;
    uint64_t lanePositions[LANES];
    for (int lane = 0; lane < LANES; ++lane)
        lanePositions[lane] = s.position + (AVX2_LANE_FRAME[lane] * evenDelta);
    __m256i positions = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanePositions));
    const __m256i stepOfFour = _mm256_set1_epi64x(static_cast<int64_t>(LANES * evenDelta));
    const __m256d startGains = _mm256_set_pd(s.rightGain, s.leftGain, s.rightGain, s.leftGain);
    const __m256d gainSteps = _mm256_set_pd(s.rightStep, s.leftStep, s.rightStep, s.leftStep);
    // Frame numbers of the first pair of frames, side by side.
    __m256d frameNumbers = _mm256_set_pd(done + 1, done + 1, done, done);
    for (; done + LANES <= frames; done += LANES) {
        const __m256d values = scaledValuesAt(s.data, positions, s.position, evenDelta);
        positions = _mm256_add_epi64(positions, stepOfFour);
        s.position += LANES * evenDelta;
        __m256d firstGains = startGains, secondGains = startGains;
        if constexpr (RAMPED) {
            firstGains = _mm256_add_pd(startGains, _mm256_mul_pd(frameNumbers, gainSteps));
            const __m256d later = _mm256_add_pd(frameNumbers, _mm256_set1_pd(2.0));
            secondGains = _mm256_add_pd(startGains, _mm256_mul_pd(later, gainSteps));
            frameNumbers = _mm256_add_pd(frameNumbers, _mm256_set1_pd(LANES));
        }
        float* out = s.out + 2 * static_cast<ptrdiff_t>(done);
        addToTwoFrames(out, _mm256_movedup_pd(values), firstGains);
        addToTwoFrames(out + 4, _mm256_unpackhi_pd(values, values), secondGains);
    }
    mixFramesDirect(s, done, frames - done);
    stretch = s;
}

// ---- AVX-512: eight frames per iteration --------------------------------------
// The lanes hold frames 0, 4, 1, 5, 2, 6, 3, 7 of each eight, for the same
// reason as above. Masks cover a last group of fewer than eight frames, and
// the first frame, whose position lies off the progression, gets its own.
constexpr int AVX512_LANE_FRAME[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// Lanes whose frame is below count, for count 0 to 8: a table, as computing
// the mask at run time costs more than a short group.
struct LaneMasks {
    uint8_t below[9];
};
constexpr LaneMasks lanesBelow() {
    LaneMasks masks{};
    for (int count = 0; count <= 8; ++count) {
        for (int lane = 0; lane < 8; ++lane) {
            if (AVX512_LANE_FRAME[lane] < count) masks.below[count] |= uint8_t(1u << lane);
        }
    }
    return masks;
}
constexpr LaneMasks LANES_BELOW = lanesBelow();

TARGET_AVX512 MIX_INLINE __m512d scaledValuesAt(const int16_t* data, __m512i positions,
                                                __mmask8 lanes) {
    // One 64-bit read per lane: data[whole] to data[whole + 3], within the
    // guard room. The 16-bit words s0 and s1 are the lowest two.
    const __m512i words = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), lanes,
                                                      _mm512_srli_epi64(positions, 32), data, 2);
    const __m512i s0Scaled = _mm512_srai_epi64(_mm512_slli_epi64(words, 48), 48 - 31);
    // s1 - s0 in the low 32 bits: the words times -1 and 1, summed.
    const __m512i difference = _mm512_madd_epi16(words, _mm512_set1_epi64(0x1FFFF));
    const __m512i halfFraction = _mm512_srli_epi32(positions, 1);  // in the low 32 bits
    return _mm512_cvtepi64_pd(
        _mm512_add_epi64(s0Scaled, _mm512_mul_epi32(halfFraction, difference)));
}

// Four frames: the eight floats at out, of which count are the stretch's,
// each get value x gain added.
TARGET_AVX512 MIX_INLINE void addToFourFrames(float* out, __m512d values, __m512d gains,
                                              int32_t count) {
    if (count >= 4) {
        const __m512d sum =
            _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out)), _mm512_mul_pd(values, gains));
        _mm256_storeu_ps(out, _mm512_cvtpd_ps(sum));
    } else if (count > 0) {
        const auto floats = static_cast<__mmask8>((1u << (2 * count)) - 1);
        const __m512d stored = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(floats, out));
        const __m512d sum = _mm512_add_pd(stored, _mm512_mul_pd(values, gains));
        _mm256_mask_storeu_ps(out, floats, _mm512_cvtpd_ps(sum));
    }
}

// The gains of one group of eight frames.
struct Avx512Gains {
    __m512d start, steps;
    __m512d frameNumbers;  // of the group's first four frames, each twice (left, right)

    // The gains of the group's frames, four at a time: start + k x step.
    template <bool RAMPED>
    TARGET_AVX512 MIX_INLINE __m512d ofFrames(int32_t fromFirst) const {
        if constexpr (!RAMPED) return start;
        const __m512d numbers = _mm512_add_pd(frameNumbers, _mm512_set1_pd(fromFirst));
        return _mm512_add_pd(start, _mm512_mul_pd(numbers, steps));
    }
};

// Frames first to first + count - 1 (count up to 8) at the lanes' positions.
template <bool RAMPED>
TARGET_AVX512 MIX_INLINE void mixEight(const Stretch& s, __m512i positions, int32_t first,
                                       int32_t count, const Avx512Gains& gains) {
    const __m512d values = scaledValuesAt(s.data, positions, LANES_BELOW.below[count]);
    float* out = s.out + 2 * static_cast<ptrdiff_t>(first);
    addToFourFrames(out, _mm512_movedup_pd(values), gains.ofFrames<RAMPED>(0), count);
    addToFourFrames(out + 8, _mm512_unpackhi_pd(values, values), gains.ofFrames<RAMPED>(4),
                    count - 4);
}

template <bool RAMPED>
TARGET_AVX512 void mixAvx512(Stretch& stretch) {
    constexpr int32_t LANES = 8;
    Stretch s = stretch;  // a local copy stays in registers: no store may alias it
    if (s.frames < 1) return;
    const uint64_t evenDelta = s.delta & ~LOWEST_FRACTION_BIT;
    // Frame k >= 1 lies at second + (k - 1) x evenDelta.
    const uint64_t second = advance(s.position, s.delta);
    // second - evenDelta plus the lane's frame number times evenDelta, the
    // number's bits taken one at a time (lanes 0, 4, 1, 5, 2, 6, 3, 7).
    const __m512i one = _mm512_set1_epi64(static_cast<int64_t>(evenDelta));
    __m512i positions = _mm512_set1_epi64(static_cast<int64_t>(second - evenDelta));
    positions = _mm512_mask_add_epi64(positions, 0xCC, positions, one);
    positions = _mm512_mask_add_epi64(positions, 0xF0, positions, _mm512_add_epi64(one, one));
    positions = _mm512_mask_add_epi64(positions, 0xAA, positions, _mm512_slli_epi64(one, 2));
    const __m512i stepOfEight = _mm512_set1_epi64(static_cast<int64_t>(LANES * evenDelta));
    Avx512Gains gains{_mm512_set_pd(s.rightGain, s.leftGain, s.rightGain, s.leftGain, s.rightGain,
                                    s.leftGain, s.rightGain, s.leftGain),
                      _mm512_set_pd(s.rightStep, s.leftStep, s.rightStep, s.leftStep, s.rightStep,
                                    s.leftStep, s.rightStep, s.leftStep),
                      _mm512_set_pd(3, 3, 2, 2, 1, 1, 0, 0)};
    const __m512d eightFrames = _mm512_set1_pd(LANES);
    const __m512i firstPositions =
        _mm512_mask_set1_epi64(positions, 1, static_cast<int64_t>(s.position));
    // Full groups are mixed by code for exactly eight frames, without masks.
    if (s.frames >= LANES) {
        mixEight<RAMPED>(s, firstPositions, 0, LANES, gains);
    } else {
        mixEight<RAMPED>(s, firstPositions, 0, s.frames, gains);
    }
    int32_t done = LANES;
    for (; done + LANES <= s.frames; done += LANES) {
        positions = _mm512_add_epi64(positions, stepOfEight);
        gains.frameNumbers = _mm512_add_pd(gains.frameNumbers, eightFrames);
        mixEight<RAMPED>(s, positions, done, LANES, gains);
    }
    if (done < s.frames) {
        positions = _mm512_add_epi64(positions, stepOfEight);
        gains.frameNumbers = _mm512_add_pd(gains.frameNumbers, eightFrames);
        mixEight<RAMPED>(s, positions, done, s.frames - done, gains);
    }
    s.position = second + static_cast<uint64_t>(s.frames - 1) * evenDelta;
    stretch = s;
}

// After a ramped stretch the gains are those of the frame after it.
MIX_INLINE void moveGainsPast(Stretch& s) {
    s.leftGain += s.frames * s.leftStep;
    s.rightGain += s.frames * s.rightStep;
}

}  // namespace

TARGET_AVX512 ptrdiff_t convertAvx512(int16_t* destination, const float* source,
                                      ptrdiff_t valueCount) {
    // The portable conversion's clip, operands in the same order (so that NaN
    // clips to the lower limit), and its rounding to nearest, ties to even.
    const __m512 low = _mm512_set1_ps(-32768.0f);
    const __m512 high = _mm512_set1_ps(32767.0f);
    ptrdiff_t i = 0;
    for (; i + 16 <= valueCount; i += 16) {
        const __m512 clipped = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(source + i), low), high);
        const __m256i values = _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(clipped));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), values);
    }
    return i;
}

TARGET_AVX2 void mixStretchAvx2(Stretch& s, bool ramped) {
    if (ramped) {
        mixAvx2<true>(s);
        moveGainsPast(s);
    } else {
        mixAvx2<false>(s);
    }
}

TARGET_AVX512 void mixStretchAvx512(Stretch& s, bool ramped) {
    if (ramped) {
        mixAvx512<true>(s);
        moveGainsPast(s);
    } else {
        mixAvx512<false>(s);
    }
}

}  // namespace mix_kernels

#endif
