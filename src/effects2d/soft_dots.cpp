// Owns softDisc and the dot field's two angles. Dots darken by clamped
// subtraction, so the order in which they are drawn never shows.
//
// Constants are single precision; the arithmetic around sin and cos runs in
// double and only what the field keeps or hands on (angles, zoom, grid column)
// is stored as float.
#include "effects2d/soft_dots.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define DOT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DOT_VECTOR_CLONES
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "effects2d/prepared_pictures.h"
#include "shared/framebuffer.h"

uint8_t softDisc[SOFT_DISC_SIZE * SOFT_DISC_SIZE];
float dotZoomAngle;
float dotDriftAngle;

namespace {

constexpr float TWO_PI = 6.2831855f;

// The hard disc before blurring, centred on (16, 16): a body and a darker rim.
constexpr int32_t DISC_CENTRE = 16;
constexpr uint8_t DISC_BODY = 191;  // distance below 14
constexpr uint8_t DISC_RIM = 127;   // distance 14 to just under 16

// A dot of size s reads the table in steps of DISC_SPAN / s in 8.8 fixed
// point, so its s offsets sweep the table's 32 entries once.
constexpr int32_t DISC_SPAN = SOFT_DISC_SIZE << 8;

// The grid: 60 columns by 22 rows of points, centred on the screen.
constexpr int32_t GRID_FIRST_COLUMN = -30, GRID_COLUMNS = 60;
constexpr int32_t GRID_FIRST_ROW = -11, GRID_ROWS = 22;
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

// What a dot takes from each pixel, packed like a pixel so that a block of
// pixels darkens with one bytewise subtraction: for each disc row, the loss
// at every column offset of a dot of one size. Small sizes, which the densest
// zooms draw by the hundred, keep a stamp each; larger ones share one, which
// the field's size-by-size order rebuilds once per size.
constexpr int32_t BLOCK_PIXELS = 8;                 // pixels darkened at once: 32 bytes
constexpr int32_t ROW_PAD = BLOCK_PIXELS - 1;       // zero losses either side of a row
constexpr int32_t SMALL_DOT_SIZE = SOFT_DISC_SIZE;  // sizes with a stamp of their own
constexpr int32_t MAX_STAMP_SIZE = 255;             // the largest dot the field can draw

template <int32_t MAX_SIZE>
struct Stamp {
    uint32_t generation;  // equals stampGeneration while the rows are current
    int32_t size;
    bool rowLit[SOFT_DISC_SIZE];  // whether the row loses anything at all
    // [disc row][ROW_PAD + column offset]; the pads lose nothing.
    uint32_t loss[SOFT_DISC_SIZE][ROW_PAD + MAX_SIZE + ROW_PAD];
};

// A stamp of either kind, as the drawing reads it.
struct StampView {
    const uint32_t* loss;  // disc row r starts at loss + r x rowWidth
    int32_t rowWidth;
    const bool* rowLit;
};

bool hasWeights;               // false until the first dot
uint32_t currentWeights;       // red << 16 | green << 8 | blue
uint32_t lossOfLevel[256];     // ceil(weight x m / 256) per channel, for every disc value m
uint32_t stampGeneration = 1;  // moves on when the weights or the disc change
Stamp<SMALL_DOT_SIZE> smallStamps[SMALL_DOT_SIZE + 1];  // by size
Stamp<MAX_STAMP_SIZE> largeStamp;

void useWeights(uint32_t weights) {
    if (hasWeights && currentWeights == weights) return;
    for (uint32_t m = 0; m < 256; ++m) {
        uint32_t loss = 0;
        for (int32_t shift : {16, 8, 0})
            loss |= (((weights >> shift & 0xFF) * m + 255) >> 8) << shift;
        lossOfLevel[m] = loss;
    }
    hasWeights = true;
    currentWeights = weights;
    ++stampGeneration;
}

// The losses of disc row `row` at the column offsets first to end - 1 of a
// dot of this size; offsets outside the dot lose nothing.
void fillLosses(uint32_t* losses, int32_t row, int32_t size, int32_t first, int32_t end) {
    const int32_t step = DISC_SPAN / size;
    const uint8_t* discRow = softDisc + SOFT_DISC_SIZE * row;
    const int32_t insideBegin = std::clamp(first, 0, size), insideEnd = std::clamp(end, 0, size);
    int32_t offset = first;
    for (; offset < insideBegin; ++offset)
        *losses++ = 0;
    for (; offset < insideEnd; ++offset)
        *losses++ = lossOfLevel[discRow[(offset * step) >> 8]];
    for (; offset < end; ++offset)
        *losses++ = 0;
}

template <int32_t MAX_SIZE>
StampView useStamp(Stamp<MAX_SIZE>& stamp, int32_t size) {
    constexpr int32_t ROW_WIDTH = ROW_PAD + MAX_SIZE + ROW_PAD;
    if (stamp.generation != stampGeneration || stamp.size != size) {
        const int32_t step = DISC_SPAN / size;
        // Disc rows are visited in rising order; build each one the dot uses once.
        int32_t built = -1;
        for (int32_t j = 0; j < size; ++j) {
            const int32_t row = (j * step) >> 8;
            if (row == built) continue;
            uint32_t* losses = stamp.loss[row];
            fillLosses(losses, row, size, -ROW_PAD, size + ROW_PAD);
            stamp.rowLit[row] = std::any_of(losses, losses + ROW_PAD + size + ROW_PAD,
                                            [](uint32_t loss) { return loss != 0; });
            built = row;
        }
        stamp.generation = stampGeneration;
        stamp.size = size;
    }
    return {&stamp.loss[0][0], ROW_WIDTH, stamp.rowLit};
}

// Each byte of the pixels loses the matching byte of the losses, stopping at
// 0; the loss of the unused top byte is 0. Where the processor has 32-byte
// vectors a block is one operation, elsewhere two; the dot drawing is built
// both ways and the loader picks one.
using PixelBytes = uint8_t __attribute__((vector_size(BLOCK_PIXELS * 4)));

void darkenBlocks(uint32_t* pixels, const uint32_t* losses, int64_t blocks) {
    for (int64_t n = 0; n < blocks; ++n, pixels += BLOCK_PIXELS, losses += BLOCK_PIXELS) {
        PixelBytes p, l;
        std::memcpy(&p, pixels, sizeof p);
        std::memcpy(&l, losses, sizeof l);
        p -= p < l ? p : l;
        std::memcpy(pixels, &p, sizeof p);
    }
}

// Small dots keep their grid order (key 0); large ones are grouped by size.
int32_t drawOrderKey(int32_t size) {
    return size > SMALL_DOT_SIZE ? size : 0;
}

// One dot of the field, placed and waiting to be drawn.
struct PlacedDot {
    int16_t x, y;
    uint8_t size;
};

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
    ++stampGeneration;  // the stamps were read from the old table
}

DOT_VECTOR_CLONES void drawSoftDot(uint32_t* frame, int32_t x, int32_t y, int32_t size,
                                   uint8_t redWeight, uint8_t greenWeight, uint8_t blueWeight) {
    if (frame == nullptr || size < 1) return;  // size 0 has no step through the table
    const int32_t step = DISC_SPAN / size;
    // 64 bits, so no centre and size can overflow the corner or the clip.
    const int64_t left = int64_t{x} - size / 2, top = int64_t{y} - size / 2;
    const int32_t iBegin = static_cast<int32_t>(std::clamp<int64_t>(-left, 0, size));
    const int32_t iEnd = static_cast<int32_t>(std::clamp<int64_t>(SCREEN_WIDTH - left, 0, size));
    const int32_t jBegin = static_cast<int32_t>(std::clamp<int64_t>(-top, 0, size));
    const int32_t jEnd = static_cast<int32_t>(std::clamp<int64_t>(SCREEN_HEIGHT - top, 0, size));
    if (iBegin >= iEnd || jBegin >= jEnd) return;

    useWeights(uint32_t{redWeight} << 16 | uint32_t{greenWeight} << 8 | blueWeight);
    StampView stamp{};
    if (size <= SMALL_DOT_SIZE) {
        stamp = useStamp(smallStamps[size], size);
    } else if (size <= MAX_STAMP_SIZE) {
        stamp = useStamp(largeStamp, size);
    }
    // Every row runs in the same whole blocks, from a column that is a
    // multiple of BLOCK_PIXELS: overlapping dots meet on the same blocks, and
    // the loop's length is the same from row to row. The few pixels this adds
    // at either end lie on the screen row and lose nothing.
    const int64_t blockBegin = (left + iBegin) & -BLOCK_PIXELS;
    const int64_t blockEnd = (left + iEnd + BLOCK_PIXELS - 1) & -BLOCK_PIXELS;
    const int64_t blocks = (blockEnd - blockBegin) / BLOCK_PIXELS;
    const int32_t firstOffset =
        static_cast<int32_t>(blockBegin - left);            // iBegin - ROW_PAD or more
    uint32_t wideLosses[ROW_PAD + SCREEN_WIDTH + ROW_PAD];  // a row of a dot too large to stamp
    for (int32_t j = jBegin; j < jEnd; ++j) {
        // Pixel (i, j) takes the disc at row (i step) >> 8, column (j step) >> 8;
        // the disc is symmetric, so read it along row (j step) >> 8 instead,
        // which runs the same way as the screen row.
        const int32_t row = (j * step) >> 8;
        const uint32_t* losses = wideLosses;
        if (stamp.loss != nullptr) {
            if (!stamp.rowLit[row]) continue;
            losses = stamp.loss + row * stamp.rowWidth + ROW_PAD + firstOffset;
        } else {
            fillLosses(wideLosses, row, size, firstOffset,
                       firstOffset + static_cast<int32_t>(blocks) * BLOCK_PIXELS);
        }
        darkenBlocks(frame + ((top + j) * SCREEN_WIDTH + blockBegin), losses, blocks);
    }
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

    // Every column of the grid shares its rows; find them once.
    int32_t rows[GRID_ROWS];
    for (int32_t n = 0; n < GRID_ROWS; ++n) {
        const int32_t ey = GRID_FIRST_ROW + n;
        rows[n] = static_cast<int32_t>(
            driftY + (ey / static_cast<double>(zoom) * GRID_HALF_HEIGHT + GRID_HALF_HEIGHT));
    }
    // Place the dots, then draw them: the small ones in grid order and the
    // large ones size by size, so that the shared stamp is built once per
    // size. The clamped subtractions make the order invisible.
    PlacedDot placed[GRID_COLUMNS * GRID_ROWS];
    int32_t placedCount = 0;
    int32_t dotsOfKey[MAX_STAMP_SIZE + 1] = {};
    for (int32_t ex = GRID_FIRST_COLUMN; ex < GRID_FIRST_COLUMN + GRID_COLUMNS; ++ex) {
        const float gx =
            static_cast<float>(ex / static_cast<double>(zoom) * GRID_HALF_WIDTH + GRID_HALF_WIDTH);
        const int32_t column = static_cast<int32_t>(driftX + gx);
        if (column < 0 || column >= SCREEN_WIDTH) continue;
        for (const int32_t row : rows) {
            if (row < 0 || row >= SCREEN_HEIGHT) continue;
            const int32_t level = dotMask[row * SCREEN_WIDTH + column];
            if (level == 0) continue;
            // Only the size's low 8 bits count: very large products wrap.
            const double product =
                level * level * static_cast<double>(SIZE_PER_SQUARED_LEVEL) * spacingShare;
            const int32_t size = static_cast<int32_t>(product) & 0xFF;
            if (size == 0) continue;
            placed[placedCount++] = {static_cast<int16_t>(column), static_cast<int16_t>(row),
                                     static_cast<uint8_t>(size)};
            ++dotsOfKey[drawOrderKey(size)];
        }
    }
    // A stable counting sort by key.
    PlacedDot ordered[GRID_COLUMNS * GRID_ROWS];
    int32_t next[MAX_STAMP_SIZE + 1];
    for (int32_t key = 0, start = 0; key <= MAX_STAMP_SIZE; start += dotsOfKey[key++])
        next[key] = start;
    for (int32_t n = 0; n < placedCount; ++n)
        ordered[next[drawOrderKey(placed[n].size)]++] = placed[n];
    for (int32_t n = 0; n < placedCount; ++n) {
        drawSoftDot(framebuffer, ordered[n].x, ordered[n].y, ordered[n].size, DOT_RED_WEIGHT,
                    DOT_GREEN_WEIGHT, DOT_BLUE_WEIGHT);
    }
}
