// <immintrin.h> for the files whose kernels are built for AVX2 or AVX-512 and
// chosen at run time. GCC 12 warns about the intentionally undefined vectors
// inside its AVX-512 intrinsics once they are inlined (its bug 105593).
#pragma once

#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
