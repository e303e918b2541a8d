// The vector widths that kernels chosen at run time are built for, and which
// of them this processor runs. The mixer and the dot field each pick the
// widest at start-up; tests and benchmarks may pick another to compare them.
#pragma once

enum class VectorWidth { Portable, Avx2, Avx512 };

// Whether this processor runs code built for the width; Portable always.
// AVX-512 here means the foundation with its byte/word, doubleword/quadword
// and 256-bit forms, which every AVX-512 kernel of ours may use.
bool processorRuns(VectorWidth width);
// The widest width processorRuns accepts.
VectorWidth widestVectorWidth();
