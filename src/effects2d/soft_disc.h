// The one shape every soft dot is cut from, shared by the field's definition
// (soft_dots.cpp fills it) and its fast paths (soft_dot_kernels.cpp read it).
#pragma once

#include <cstdint>

constexpr int32_t SOFT_DISC_SIZE = 32;  // the dot shape's table is 32 x 32

// The dot shape: a blurred disc with a darker rim, 0 on the border, symmetric
// about the diagonal. Row r, column c at SOFT_DISC_SIZE * r + c. Filled once by
// buildSoftDisc.
inline uint8_t softDisc[SOFT_DISC_SIZE * SOFT_DISC_SIZE];
