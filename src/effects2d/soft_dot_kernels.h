// Between the soft-dot field's definition (soft_dots.cpp) and its fast paths
// (soft_dot_kernels.cpp): the dots to draw, as the definition places them, and
// the choice of kernel that tests and benchmarks make to compare them.
#pragma once

#include <cstdint>

#include "effects2d/soft_disc.h"
#include "shared/cpu_features.h"

// A dot of size s reads the disc in steps of DISC_SPAN / s in 8.8 fixed
// point, so its s offsets sweep the table's 32 entries once: the disc scaled
// to the dot's size by nearest neighbour.
constexpr int32_t DISC_SPAN = SOFT_DISC_SIZE << 8;

// The grid: 60 columns by 22 rows of points.
constexpr int32_t GRID_COLUMNS = 60, GRID_ROWS = 22;

// The field's dots of one frame: every grid column on the screen crossed with
// every grid row on the screen.
struct DotGrid {
    int32_t columnCount, rowCount;
    int32_t columns[GRID_COLUMNS];           // screen columns, 0..511, in grid order
    int32_t rows[GRID_ROWS];                 // screen rows, 0..383, rising
    uint8_t sizes[GRID_COLUMNS][GRID_ROWS];  // size of each dot; 0 draws nothing
};

// What later dots take from each pixel: ceil(weight x m / 256) per channel
// for disc value m. Kept until other weights are asked for.
void useDotWeights(uint8_t redWeight, uint8_t greenWeight, uint8_t blueWeight);
// Drops every stamp built from softDisc, after the disc changes.
void forgetDotStamps();

// One dot of size 2 or more centred on (x, y), clipped to the screen.
void darkenDot(uint32_t* frame, int32_t x, int32_t y, int32_t size);
// Every dot of the grid.
void darkenDotGrid(uint32_t* frame, const DotGrid& grid);

// The inner loops that darken dots up to 32 pixels wide. All give the same
// pixels; the widest the processor offers is chosen at start, and tests and
// benchmarks may select another to compare them.
using DotKernel = VectorWidth;
// False, and nothing changes, when the processor lacks the kernel.
bool selectDotKernel(DotKernel kernel);
DotKernel dotKernel();
