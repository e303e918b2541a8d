// The C library's sinf, cosf and sincosf, replaced by those computed as the
// desktop's C library (GNU libc on x86-64) computes them, to the bit, so that
// the 3D scenes, which turn by them, draw the very frames the desktop draws.
// Built only into the editions whose own library rounds differently: the web
// edition and the Windows edition.
#include "shared/float_sincos.h"

#if defined(_WIN32)
#include <cmath>
#endif

namespace {

// GNU libc picks its fused build where the processor has FMA and AVX2; the
// Windows edition does the same, so it matches the desktop on the same
// machine. The web edition cannot ask, and matches the far more common
// processors with FMA.
SinCosRounding libraryRounding() {
#if defined(_WIN32) && defined(__x86_64__)
    static const SinCosRounding rounding =
        __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2") ? SinCosRounding::Fused
                                                                        : SinCosRounding::Separate;
    return rounding;
#else
    return SinCosRounding::Fused;
#endif
}

}  // namespace

extern "C" float sinf(float x) {
    return sineSingle(x, libraryRounding());
}

extern "C" float cosf(float x) {
    return cosineSingle(x, libraryRounding());
}

extern "C" void sincosf(float x, float* sine, float* cosine) {
    *sine = sineSingle(x, libraryRounding());
    *cosine = cosineSingle(x, libraryRounding());
}

#if defined(_WIN32)
// mingw keeps sincosf, sincos and sincosl in one object: defining one of them
// pulls in none of the three only when all three are defined here. This file
// is built with -fno-builtin, so these calls are not folded back into sincos.
extern "C" void sincos(double x, double* sine, double* cosine) {
    *sine = std::sin(x);
    *cosine = std::cos(x);
}

extern "C" void sincosl(long double x, long double* sine, long double* cosine) {
    *sine = std::sin(x);
    *cosine = std::cos(x);
}
#endif
