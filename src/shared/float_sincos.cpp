// The algorithm: below pi/4 a polynomial in double precision; up to 120 a
// reduction by pi/2 in double precision; beyond, an exact integer reduction
// with 4/pi to 192 bits. The coefficients and the order of every operation
// are those of that library, since they decide the last bit of the result.
#include "shared/float_sincos.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The coefficients for one half of the circle; the second set gives -cos, so
// quadrants 2 and 3 need no negation of their own.
struct SinCosTable {
    double sign[4];        // of the reduced argument, by quadrant
    double halfPiInverse;  // 2/pi, scaled by 2^24 so the quadrant lands in bits 24..31
    double halfPi;
    double c0, c1, c2, c3, c4;  // cosine: c0 + c1 x^2 + ... + c4 x^8
    double s1, s2, s3;          // sine: x + s1 x^3 + s2 x^5 + s3 x^7
};

constexpr SinCosTable TABLES[2] = {
    {{1.0, -1.0, -1.0, 1.0},
     0x1.45F306DC9C883p+23,
     0x1.921FB54442D18p0,
     0x1p0,
     -0x1.ffffffd0c621cp-2,
     0x1.55553e1068f19p-5,
     -0x1.6c087e89a359dp-10,
     0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7,
     -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0},
     0x1.45F306DC9C883p+23,
     0x1.921FB54442D18p0,
     -0x1p0,
     0x1.ffffffd0c621cp-2,
     -0x1.55553e1068f19p-5,
     0x1.6c087e89a359dp-10,
     -0x1.99343027bf8c3p-16,
     -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7,
     -0x1.994eb3774cf24p-13},
};

// The bits of 4/pi, 32 at a time but advancing 8 bits per entry, so that any
// 96-bit window starts at a whole entry.
constexpr uint32_t FOUR_OVER_PI_BITS[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};
constexpr double PI_TIMES_2_POW_MINUS_62 = 0x1.921FB54442D18p-62;

constexpr float PI_OVER_4 = 0x1.921FB6p-1f;
constexpr float TINY = 0x1p-12f;      // below it sin x is x and cos x is 1 in single precision
constexpr float FAST_LIMIT = 120.0f;  // up to here the double reduction is exact enough

uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Exponent and top mantissa bits without the sign: compares magnitudes.
uint32_t magnitudeTop12(float x) {
    return (bitsOf(x) >> 20) & 0x7ff;
}

// a + b x c: rounded once where the library's build fuses it, twice elsewhere.
template <bool FUSED>
double multiplyAdd(double a, double b, double c) {
    if constexpr (FUSED) {
        return std::fma(b, c, a);
    } else {
        return a + b * c;
    }
}

// The polynomial for the quadrant's parity: sine for even n, cosine for odd.
template <bool FUSED>
float evaluate(double x, double x2, const SinCosTable& t, int n) {
    if ((n & 1) == 0) {
        const double x3 = x * x2;
        const double s1 = multiplyAdd<FUSED>(t.s2, x2, t.s3);
        const double x7 = x3 * x2;
        const double s = multiplyAdd<FUSED>(x, x3, t.s1);
        return static_cast<float>(multiplyAdd<FUSED>(s, x7, s1));
    }
    const double x4 = x2 * x2;
    const double c2 = multiplyAdd<FUSED>(t.c3, x2, t.c4);
    const double c1 = multiplyAdd<FUSED>(t.c0, x2, t.c1);
    const double x6 = x4 * x2;
    const double c = multiplyAdd<FUSED>(c1, x4, t.c2);
    return static_cast<float>(multiplyAdd<FUSED>(c, x6, c2));
}

// x minus the nearest multiple n of pi/2, with n.
template <bool FUSED>
double reduceFast(double x, int* n) {
    const double r = x * TABLES[0].halfPiInverse;
    *n = (static_cast<int32_t>(r) + 0x800000) >> 24;
    return multiplyAdd<FUSED>(x, -static_cast<double>(*n), TABLES[0].halfPi);
}

// The same for large arguments, exactly: the mantissa times the 96 bits of
// 4/pi that matter at its exponent, in fixed point.
double reduceLarge(uint32_t bits, int* n) {
    const uint32_t* window = &FOUR_OVER_PI_BITS[(bits >> 26) & 15];
    const int shift = (bits >> 23) & 7;
    const uint32_t mantissa = ((bits & 0xffffff) | 0x800000) << shift;
    uint64_t high = static_cast<uint32_t>(mantissa * window[0]);
    const uint64_t middle = static_cast<uint64_t>(mantissa) * window[4];
    const uint64_t low = static_cast<uint64_t>(mantissa) * window[8];
    high = (low >> 32) | (high << 32);
    high += middle;
    const uint64_t quadrant = (high + (1ULL << 61)) >> 62;
    high -= quadrant << 62;
    *n = static_cast<int>(quadrant);
    return static_cast<double>(static_cast<int64_t>(high)) * PI_TIMES_2_POW_MINUS_62;
}

// Sine (cosineOffset 0) or cosine (1) of a finite argument past pi/4.
template <bool FUSED>
float evaluateReduced(float y, int cosineOffset) {
    int n;
    int signQuadrant;
    double x;
    if (magnitudeTop12(y) < magnitudeTop12(FAST_LIMIT)) {
        x = reduceFast<FUSED>(y, &n);
        signQuadrant = n;
    } else {
        const uint32_t bits = bitsOf(y);
        x = reduceLarge(bits, &n);
        signQuadrant = n + static_cast<int>(bits >> 31);  // the argument's own sign
    }
    const SinCosTable& t = TABLES[(signQuadrant & 2) != 0 ? 1 : 0];
    const double s = t.sign[signQuadrant & 3];
    return evaluate<FUSED>(x * s, x * x, t, n ^ cosineOffset);
}

bool isFinite(float y) {
    return magnitudeTop12(y) < magnitudeTop12(std::numeric_limits<float>::infinity());
}

template <bool FUSED>
float sine(float y) {
    const double x = y;
    if (magnitudeTop12(y) < magnitudeTop12(PI_OVER_4)) {
        if (magnitudeTop12(y) < magnitudeTop12(TINY)) return y;
        return evaluate<FUSED>(x, x * x, TABLES[0], 0);
    }
    if (!isFinite(y)) return (y - y) / (y - y);
    return evaluateReduced<FUSED>(y, 0);
}

template <bool FUSED>
float cosine(float y) {
    const double x = y;
    if (magnitudeTop12(y) < magnitudeTop12(PI_OVER_4)) {
        if (magnitudeTop12(y) < magnitudeTop12(TINY)) return 1.0f;
        return evaluate<FUSED>(x, x * x, TABLES[0], 1);
    }
    if (!isFinite(y)) return (y - y) / (y - y);
    return evaluateReduced<FUSED>(y, 1);
}

}  // namespace

float sineSingle(float y, SinCosRounding rounding) {
    return rounding == SinCosRounding::Fused ? sine<true>(y) : sine<false>(y);
}

float cosineSingle(float y, SinCosRounding rounding) {
    return rounding == SinCosRounding::Fused ? cosine<true>(y) : cosine<false>(y);
}
