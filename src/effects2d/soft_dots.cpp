// The soft-dot field: the disc every dot is cut from, the breathing and
// drifting grid, and each dot's size from the mask under it. Fills softDisc and
// owns the field's two angles; the loops that darken the pixels are in
// soft_dot_kernels.cpp.
//
// Constants are single precision; the arithmetic around sin and cos runs in
// double and only what the field keeps or hands on (angles, zoom, grid column)
// is stored as float.
#include "effects2d/soft_dots.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "effects2d/prepared_pictures.h"
#include "effects2d/soft_dot_kernels.h"
#include "shared/angles.h"
#include "shared/framebuffer.h"

float dotZoomAngle;
float dotDriftAngle;

namespace {


// The hard disc before blurring, centred on (16, 16): a body and a darker rim.
constexpr int32_t DISC_CENTRE = 16;
constexpr uint8_t DISC_BODY = 191;  // distance below 14
constexpr uint8_t DISC_RIM = 127;   // distance 14 to just under 16

// The grid's points, centred on the screen.
constexpr int32_t GRID_FIRST_COLUMN = -GRID_COLUMNS / 2, GRID_FIRST_ROW = -GRID_ROWS / 2;
constexpr double GRID_HALF_WIDTH = SCREEN_WIDTH / 2;
constexpr double GRID_HALF_HEIGHT = SCREEN_HEIGHT / 2;
constexpr double DRIFT_RADIUS = 16.0;  // pixels

constexpr float ZOOM_SPEED = 0.005673635f;  // radians per unit of frameDelta: a breath in 11 s
constexpr float DRIFT_SPEED = 0.004f;       // a circle in 15.7 s
constexpr double ZOOM_SWING = 15.0, ZOOM_MIDDLE = 16.0;  // zoom d runs from 1 to 31
// Dot size = w^2 x SIZE_PER_SQUARED_LEVEL x (2 / d + SIZE_FLOOR): it grows with
// the grid's spacing, and the floor keeps dots visible at the closest zoom.
constexpr float SIZE_PER_SQUARED_LEVEL = 0.005235602f;
constexpr float SIZE_FLOOR = 0.071428575f;

constexpr uint8_t DOT_RED_WEIGHT = 191, DOT_GREEN_WEIGHT = 127, DOT_BLUE_WEIGHT = 160;

uint8_t hardDisc(int32_t row, int32_t column) {
    const int32_t dr = row - DISC_CENTRE, dc = column - DISC_CENTRE;
    const double distance = std::sqrt(static_cast<double>(dr * dr + dc * dc));
    const int32_t whole = static_cast<int32_t>(distance);
    if (whole == 14 || whole == 15) return DISC_RIM;
    return distance <= 15.0 ? DISC_BODY : 0;
}

float advanceAngle(float angle, float frameDelta, float speed) {
    angle = static_cast<float>(static_cast<double>(angle) +
                               static_cast<double>(frameDelta) * static_cast<double>(speed));
    if (angle > TWO_PI) angle -= TWO_PI;
    return angle;
}

// Every mask level's dot size, only its low 8 bits counting: very large
// products wrap. Sizes 1 and 0 draw nothing and become 0.
void findSizesOfLevels(uint8_t sizeOfLevel[256], double spacingShare) {
    for (int32_t level = 0; level < 256; ++level) {
        const double product =
            level * level * static_cast<double>(SIZE_PER_SQUARED_LEVEL) * spacingShare;
        const int32_t size = static_cast<int32_t>(product) & 0xFF;
        sizeOfLevel[level] = static_cast<uint8_t>(size < 2 ? 0 : size);
    }
}

}  // namespace

void buildSoftDisc() {
    uint8_t hard[SOFT_DISC_SIZE][SOFT_DISC_SIZE];
    for (int32_t r = 0; r < SOFT_DISC_SIZE; ++r) {
        for (int32_t c = 0; c < SOFT_DISC_SIZE; ++c)
            hard[r][c] = hardDisc(r, c);
    }
    // A five-point cross blur softens the edge; the border stays 0.
    std::fill(std::begin(softDisc), std::end(softDisc), uint8_t{0});
    for (int32_t r = 1; r < SOFT_DISC_SIZE - 1; ++r) {
        for (int32_t c = 1; c < SOFT_DISC_SIZE - 1; ++c) {
            const int32_t sum =
                hard[r - 1][c] + hard[r][c - 1] + hard[r][c] + hard[r][c + 1] + hard[r + 1][c];
            softDisc[SOFT_DISC_SIZE * r + c] = static_cast<uint8_t>(sum / 5);
        }
    }
    forgetDotStamps();  // the stamps were read from the old table
}

void drawSoftDot(uint32_t* frame, int32_t x, int32_t y, int32_t size, uint8_t redWeight,
                 uint8_t greenWeight, uint8_t blueWeight) {
    if (frame == nullptr || size < 2) return;  // size 1 reads only the table's corner, 0
    useDotWeights(redWeight, greenWeight, blueWeight);
    darkenDot(frame, x, y, size);
}

void drawDotField(float frameDelta) {
    dotZoomAngle = advanceAngle(dotZoomAngle, frameDelta, ZOOM_SPEED);
    dotDriftAngle = advanceAngle(dotDriftAngle, frameDelta, DRIFT_SPEED);
    const float zoom =
        static_cast<float>(std::sin(static_cast<double>(dotZoomAngle)) * ZOOM_SWING + ZOOM_MIDDLE);
    const double driftX = std::cos(static_cast<double>(dotDriftAngle)) * DRIFT_RADIUS;
    const double driftY = std::sin(static_cast<double>(dotDriftAngle)) * DRIFT_RADIUS;
    double spacingShare = 1.0 / zoom * 2.0 + static_cast<double>(SIZE_FLOOR);
    if (spacingShare < 0.0) spacingShare = 0.0;
    uint8_t sizeOfLevel[256];
    findSizesOfLevels(sizeOfLevel, spacingShare);

    // Grid points off the screen draw nothing; those on it are a run of rows
    // crossed with a run of columns.
    DotGrid grid;
    grid.rowCount = 0;
    for (int32_t ey = GRID_FIRST_ROW; ey < GRID_FIRST_ROW + GRID_ROWS; ++ey) {
        const int32_t row = static_cast<int32_t>(
            driftY + (ey / static_cast<double>(zoom) * GRID_HALF_HEIGHT + GRID_HALF_HEIGHT));
        if (row >= 0 && row < SCREEN_HEIGHT) grid.rows[grid.rowCount++] = row;
    }
    grid.columnCount = 0;
    for (int32_t ex = GRID_FIRST_COLUMN; ex < GRID_FIRST_COLUMN + GRID_COLUMNS; ++ex) {
        const float gx =
            static_cast<float>(ex / static_cast<double>(zoom) * GRID_HALF_WIDTH + GRID_HALF_WIDTH);
        const int32_t column = static_cast<int32_t>(driftX + gx);
        if (column < 0 || column >= SCREEN_WIDTH) continue;
        for (int32_t n = 0; n < grid.rowCount; ++n) {
            const uint8_t level = dotMask[grid.rows[n] * SCREEN_WIDTH + column];
            grid.sizes[grid.columnCount][n] = sizeOfLevel[level];
        }
        grid.columns[grid.columnCount++] = column;
    }
    useDotWeights(DOT_RED_WEIGHT, DOT_GREEN_WEIGHT, DOT_BLUE_WEIGHT);
    darkenDotGrid(framebuffer, grid);
}
