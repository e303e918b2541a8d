#include "shared/cpu_features.h"

bool processorRuns(VectorWidth width) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Kernels are chosen during static initialisation, possibly before the
    // library has filled in what the processor supports.
    __builtin_cpu_init();
    if (width == VectorWidth::Avx2) return __builtin_cpu_supports("avx2");
    if (width == VectorWidth::Avx512) {
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }
#endif
    return width == VectorWidth::Portable;
}

VectorWidth widestVectorWidth() {
    if (processorRuns(VectorWidth::Avx512)) return VectorWidth::Avx512;
    return processorRuns(VectorWidth::Avx2) ? VectorWidth::Avx2 : VectorWidth::Portable;
}
