// The web edition's sinf and cosf against the desktop library's own, which
// they must equal to the bit (on this processor's build of that library).
#include "shared/float_sincos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The library picks its fused build on processors with FMA and AVX2.
SinCosRounding libraryRounding() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2")
               ? SinCosRounding::Fused
               : SinCosRounding::Separate;
}

uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Equal bits, or both NaN.
::testing::AssertionResult sameResults(float x, SinCosRounding rounding) {
    const float results[2][2] = {{std::sin(x), sineSingle(x, rounding)},
                                 {std::cos(x), cosineSingle(x, rounding)}};
    for (const auto& pair : results) {
        const bool bothNan = std::isnan(pair[0]) && std::isnan(pair[1]);
        if (!bothNan && bitsOf(pair[0]) != bitsOf(pair[1])) {
            return ::testing::AssertionFailure()
                   << "x = " << std::hexfloat << x << ": library " << pair[0] << ", ours "
                   << pair[1] << (&pair == &results[0] ? " (sine)" : " (cosine)");
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(FloatSinCos, EqualsTheLibraryAtEachBranchBoundary) {
    const SinCosRounding rounding = libraryRounding();
    const float inf = std::numeric_limits<float>::infinity();
    // Zeros, denormals, the tiny limit, pi/4, the fast-reduction limit, the
    // arguments where the library's fused and separate builds part (near
    // multiples of pi/2), huge values, infinities and NaN; each with its
    // neighbours and its negation.
    const float cases[] = {0.0f,
                           0x1p-149f,
                           0x1p-126f,
                           0x1p-12f,
                           0x1.921FB6p-1f,
                           1.0f,
                           0x1.921FB6p0f,
                           0x1.1475b6p+4f,
                           0x1.78edb2p+4f,
                           120.0f,
                           1000.0f,
                           0x1p+23f,
                           0x1p+64f,
                           0x1.fffffep+127f,
                           inf,
                           std::numeric_limits<float>::quiet_NaN()};
    for (float x : cases) {
        for (int step = -2; step <= 2; ++step) {
            const float near = std::isfinite(x) && x != 0.0f
                                   ? floatOf(bitsOf(x) + static_cast<uint32_t>(step))
                                   : x;
            EXPECT_TRUE(sameResults(near, rounding));
            EXPECT_TRUE(sameResults(-near, rounding));
        }
    }
}

TEST(FloatSinCos, EqualsTheLibraryOverEveryBitPatternSampled) {
    const SinCosRounding rounding = libraryRounding();
    // A prime stride visits every exponent and mantissa pattern region.
    constexpr uint64_t STRIDE = 4093;
    int failures = 0;
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32) && failures < 10; bits += STRIDE) {
        const auto result = sameResults(floatOf(static_cast<uint32_t>(bits)), rounding);
        if (!result) ++failures;
        EXPECT_TRUE(result);
    }
}

}  // namespace
