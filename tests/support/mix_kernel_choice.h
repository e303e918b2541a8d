// Running a test under every mixing kernel the processor has: they must all
// give the same bits.
#pragma once

#include <vector>

#include "music/mixer.h"

inline std::vector<MixKernel> runnableKernels() {
    const MixKernel chosen = mixKernel();
    std::vector<MixKernel> kernels;
    for (const MixKernel kernel : {MixKernel::Portable, MixKernel::Avx2, MixKernel::Avx512}) {
        if (selectMixKernel(kernel)) kernels.push_back(kernel);
    }
    selectMixKernel(chosen);
    return kernels;
}

// Selects again, when it goes, the kernel chosen when it was made.
class KernelGuard {
public:
    KernelGuard() : chosen_(mixKernel()) {}
    ~KernelGuard() { selectMixKernel(chosen_); }
    KernelGuard(const KernelGuard&) = delete;
    KernelGuard& operator=(const KernelGuard&) = delete;

private:
    MixKernel chosen_;
};
