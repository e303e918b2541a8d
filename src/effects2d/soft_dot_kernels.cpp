// The soft-dot field's fast paths: what every dot loses from each pixel,
// precomputed as stamps for the current weights, and the loops that subtract
// them. The only file that knows how dots are grouped and vectorised; the
// field itself (disc, grid, sizes) is defined in soft_dots.cpp. Dots darken
// by clamped subtraction, so the order in which these loops draw them never
// shows: a pixel ends at its value less the sum of its losses, or 0.
#include "effects2d/soft_dot_kernels.h"

// Large dots are drawn by code built twice, with and without AVX2, and the
// loader picks one; small dots by kernels for three vector widths, of which
// the widest the processor runs is chosen at start-up.
// Windows executables have no ifunc to choose a clone by, so the base build there.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
#define DOT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DOT_VECTOR_CLONES
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DOT_X86_WINDOWS 1
#include "shared/wide_intrinsics.h"
#define TARGET_AVX2 __attribute__((target("avx2")))
#define TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#else
#define DOT_X86_WINDOWS 0
#endif
#define WINDOW_INLINE inline __attribute__((always_inline))
#define FLATTEN __attribute__((flatten))

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "shared/cpu_features.h"
#include "shared/framebuffer.h"

namespace {

// What a dot takes from each pixel, packed like a pixel so that many pixels
// darken with one bytewise subtraction: rows of losses at every column offset
// of a dot of one size.
bool hasWeights;               // false until the first dot
uint32_t currentWeights;       // red << 16 | green << 8 | blue
uint32_t lossOfLevel[256];     // ceil(weight x m / 256) per channel, for every disc value m
uint32_t stampGeneration = 1;  // moves on when the weights or the disc change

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

bool anyLoss(const uint32_t* losses, int32_t count) {
    return std::any_of(losses, losses + count, [](uint32_t loss) { return loss != 0; });
}

// ---- Small dots: 32 x 32 windows --------------------------------------------
// A dot up to 32 pixels wide fits a window of 32 x 32 pixels around its
// centre. The field's dots share their rows across the grid's columns and
// their column down each of them, so the field is darkened in bands of rows
// over which the same grid rows' dots are active, and within a band column by
// column: one load and one store per window row, whatever the number of dots
// that cover it, and between them every dot's losses subtracted in turn. The
// loops then take the same turns in every column of a band, which keeps them
// predictable.
constexpr int32_t SMALL_DOT_SIZE = SOFT_DISC_SIZE;  // the widest dot a window holds
constexpr int32_t WINDOW_PIXELS = SMALL_DOT_SIZE;   // columns, and rows
constexpr int32_t HALF_WINDOW = WINDOW_PIXELS / 2;
constexpr int32_t WINDOW_LAST_LEFT = SCREEN_WIDTH - WINDOW_PIXELS;

// Each small size's losses over its window, the dot's centre at row and
// column HALF_WINDOW, zeros around: a row is two cache lines. Sizes 0 and 1
// lose nothing and keep their zeros.
struct WindowStamps {
    uint32_t generation[SMALL_DOT_SIZE + 1];  // per size, equals stampGeneration while current
    // Per size, the window rows that lose anything; none for sizes 0 and 1.
    int32_t litBegin[SMALL_DOT_SIZE + 1];
    int32_t litEnd[SMALL_DOT_SIZE + 1];
    alignas(64) uint32_t loss[SMALL_DOT_SIZE + 1][WINDOW_PIXELS][WINDOW_PIXELS];
};
WindowStamps windowStamps;

// The stamp of a size from 2 to 32, built when first used with these weights.
void useWindowStamp(int32_t size) {
    if (windowStamps.generation[size] == stampGeneration) return;
    const int32_t step = DISC_SPAN / size;
    const int32_t firstOffset = size / 2 - HALF_WINDOW;  // the dot offset of window row or column 0
    int32_t litBegin = WINDOW_PIXELS, litEnd = 0;
    for (int32_t r = 0; r < WINDOW_PIXELS; ++r) {
        uint32_t* losses = windowStamps.loss[size][r];
        const int32_t j = firstOffset + r;
        if (j < 0 || j >= size) {
            std::fill(losses, losses + WINDOW_PIXELS, 0u);
            continue;
        }
        fillLosses(losses, (j * step) >> 8, size, firstOffset, firstOffset + WINDOW_PIXELS);
        if (anyLoss(losses, WINDOW_PIXELS)) {
            litBegin = std::min(litBegin, r);
            litEnd = r + 1;
        }
    }
    windowStamps.litBegin[size] = litBegin;
    windowStamps.litEnd[size] = litEnd;
    windowStamps.generation[size] = stampGeneration;
}

// A window's row held in registers while the dots covering it take their
// losses: load, lose once per dot (each byte less the loss's byte, stopping
// at 0), store. One kind per vector width; the portable one serves every
// processor.
struct PortableWindow {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    static constexpr int32_t PARTS = WINDOW_PIXELS * 4 / sizeof(Bytes);
    Bytes part[PARTS];

    WINDOW_INLINE void load(const uint32_t* pixels) { std::memcpy(part, pixels, sizeof part); }
    WINDOW_INLINE void lose(const uint32_t* losses) {
        for (int32_t n = 0; n < PARTS; ++n) {
            Bytes loss;
            std::memcpy(&loss, losses + n * 4, sizeof loss);
            part[n] -= part[n] < loss ? part[n] : loss;
        }
    }
    WINDOW_INLINE void store(uint32_t* pixels) const { std::memcpy(pixels, part, sizeof part); }
};

#if DOT_X86_WINDOWS
struct Avx2Window {
    static constexpr int32_t PARTS = WINDOW_PIXELS / 8;
    __m256i part[PARTS];

    TARGET_AVX2 inline void load(const uint32_t* pixels) {
        for (int32_t n = 0; n < PARTS; ++n)
            part[n] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 8 * n));
    }
    TARGET_AVX2 inline void lose(const uint32_t* losses) {
        for (int32_t n = 0; n < PARTS; ++n) {
            part[n] = _mm256_subs_epu8(
                part[n], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(losses + 8 * n)));
        }
    }
    TARGET_AVX2 inline void store(uint32_t* pixels) const {
        for (int32_t n = 0; n < PARTS; ++n)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 8 * n), part[n]);
    }
};

struct Avx512Window {
    static constexpr int32_t PARTS = WINDOW_PIXELS / 16;
    __m512i part[PARTS];

    TARGET_AVX512 inline void load(const uint32_t* pixels) {
        for (int32_t n = 0; n < PARTS; ++n)
            part[n] = _mm512_loadu_si512(pixels + 16 * n);
    }
    TARGET_AVX512 inline void lose(const uint32_t* losses) {
        for (int32_t n = 0; n < PARTS; ++n)
            part[n] = _mm512_subs_epu8(part[n], _mm512_loadu_si512(losses + 16 * n));
    }
    TARGET_AVX512 inline void store(uint32_t* pixels) const {
        for (int32_t n = 0; n < PARTS; ++n)
            _mm512_storeu_si512(pixels + 16 * n, part[n]);
    }
};
#endif

// Darkens `rows` window rows from `pixels` by one dot's stamp rows from `losses`.
template <class Window>
WINDOW_INLINE void darkenDot(uint32_t* pixels, const uint32_t* losses, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r, pixels += SCREEN_WIDTH, losses += WINDOW_PIXELS) {
        Window window;
        window.load(pixels);
        window.lose(losses);
        window.store(pixels);
    }
}

// The field's small dots as the bands draw them.
struct BandPlan {
    int32_t columnCount;
    int32_t windowLeft[GRID_COLUMNS];  // screen column of each grid column's windows
    // Size of the dot at each grid column and row of the run on the screen;
    // 0 where there is none. Only columns with a dot are kept, each with the
    // grid rows from its first dot to its last.
    uint8_t sizes[GRID_COLUMNS][GRID_ROWS];
    int32_t firstSized[GRID_COLUMNS], endSized[GRID_COLUMNS];
    int32_t dotRows[GRID_ROWS];  // screen row of each grid row of the run
    struct Band {
        int32_t begin, end;          // screen rows
        int32_t firstDot, dotCount;  // the grid rows whose windows cover all of it
    } bands[2 * GRID_ROWS];
    int32_t bandCount;
};

// Window rows by dots whose stamps start at `losses`: DOTS of them, or when
// that is 0, `count`.
template <class Window, int32_t DOTS>
WINDOW_INLINE void darkenRows(uint32_t* pixels, const uint32_t* const* losses, int32_t entries,
                              int32_t count = DOTS) {
    for (int32_t offset = 0; offset < entries; offset += WINDOW_PIXELS) {
        Window window;
        window.load(pixels);
        for (int32_t k = 0; k < (DOTS > 0 ? DOTS : count); ++k)
            window.lose(losses[k] + offset);
        window.store(pixels);
        pixels += SCREEN_WIDTH;
    }
}

// The grid's columns lie at least 256 / 31 columns apart, so the windows of
// columns four apart (or more, where empty ones are left out) never overlap.
constexpr int32_t COLUMN_STRIDE = 4;

template <class Window>
WINDOW_INLINE void darkenBands(uint32_t* frame, const BandPlan& plan) {
    for (int32_t b = 0; b < plan.bandCount; ++b) {
        const BandPlan::Band& band = plan.bands[b];
        // Where each dot's stamp starts on the band's first row.
        int32_t stampOffset[GRID_ROWS];
        for (int32_t k = 0; k < band.dotCount; ++k) {
            const int32_t stampRow = band.begin - plan.dotRows[band.firstDot + k] + HALF_WINDOW;
            stampOffset[k] = stampRow * WINDOW_PIXELS;
        }
        // Neighbouring columns' windows overlap, and a read of a row just
        // written for the column before would wait until the write reaches
        // the cache: take every fourth column, four times over.
        for (int32_t c = 0, phase = 0; phase < COLUMN_STRIDE; c = ++phase) {
            for (; c < plan.columnCount; c += COLUMN_STRIDE) {
                if (band.firstDot >= plan.endSized[c] ||
                    band.firstDot + band.dotCount <= plan.firstSized[c]) {
                    continue;
                }
                const uint8_t* sizes = plan.sizes[c] + band.firstDot;
                const uint32_t* losses[GRID_ROWS];
                int32_t lossCount = 0;
                for (int32_t k = 0; k < band.dotCount; ++k) {
                    losses[lossCount] = &windowStamps.loss[sizes[k]][0][0] + stampOffset[k];
                    lossCount += sizes[k] != 0;
                }
                if (lossCount == 0) continue;
                uint32_t* pixels = frame + band.begin * SCREEN_WIDTH + plan.windowLeft[c];
                const int32_t entries = (band.end - band.begin) * WINDOW_PIXELS;
                switch (lossCount) {
                    case 1:
                        darkenRows<Window, 1>(pixels, losses, entries);
                        break;
                    case 2:
                        darkenRows<Window, 2>(pixels, losses, entries);
                        break;
                    case 3:
                        darkenRows<Window, 3>(pixels, losses, entries);
                        break;
                    default:
                        darkenRows<Window, 0>(pixels, losses, entries, lossCount);
                        break;
                }
            }
        }
    }
}

// The kernels for each vector width.
struct WindowKernels {
    void (*darkenDot)(uint32_t* pixels, const uint32_t* losses, int32_t rows);
    void (*darkenBands)(uint32_t* frame, const BandPlan& plan);
};

void darkenDotPortable(uint32_t* pixels, const uint32_t* losses, int32_t rows) {
    darkenDot<PortableWindow>(pixels, losses, rows);
}
void darkenBandsPortable(uint32_t* frame, const BandPlan& plan) {
    darkenBands<PortableWindow>(frame, plan);
}

#if DOT_X86_WINDOWS
TARGET_AVX2 FLATTEN void darkenDotAvx2(uint32_t* pixels, const uint32_t* losses, int32_t rows) {
    darkenDot<Avx2Window>(pixels, losses, rows);
}
TARGET_AVX2 FLATTEN void darkenBandsAvx2(uint32_t* frame, const BandPlan& plan) {
    darkenBands<Avx2Window>(frame, plan);
}
TARGET_AVX512 FLATTEN void darkenDotAvx512(uint32_t* pixels, const uint32_t* losses, int32_t rows) {
    darkenDot<Avx512Window>(pixels, losses, rows);
}
TARGET_AVX512 FLATTEN void darkenBandsAvx512(uint32_t* frame, const BandPlan& plan) {
    darkenBands<Avx512Window>(frame, plan);
}
#endif

WindowKernels kernelsOf([[maybe_unused]] DotKernel kernel) {
#if DOT_X86_WINDOWS
    if (kernel == DotKernel::Avx2) return {darkenDotAvx2, darkenBandsAvx2};
    if (kernel == DotKernel::Avx512) return {darkenDotAvx512, darkenBandsAvx512};
#endif
    return {darkenDotPortable, darkenBandsPortable};
}

DotKernel selectedKernel = widestVectorWidth();
WindowKernels windowKernels = kernelsOf(selectedKernel);

// One small dot of size 2 to 32 on its own. Near the screen's sides the
// window is pushed inwards so that it stays on the screen row, and the stamp
// is moved over by as much into a copy.
void drawWindowDot(uint32_t* frame, int64_t x, int64_t y, int32_t size) {
    const int64_t left = x - size / 2, windowTop = y - HALF_WINDOW;
    if (left >= SCREEN_WIDTH || left + size <= 0) return;
    useWindowStamp(size);
    const int64_t begin = std::max<int64_t>(windowTop + windowStamps.litBegin[size], 0);
    const int64_t end = std::min<int64_t>(windowTop + windowStamps.litEnd[size], SCREEN_HEIGHT);
    if (begin >= end) return;
    const int32_t rows = static_cast<int32_t>(end - begin);
    const uint32_t* losses = windowStamps.loss[size][begin - windowTop];
    // x is within 16 columns of the screen, so these fit in 32 bits.
    const int32_t windowLeft =
        static_cast<int32_t>(std::clamp<int64_t>(x - HALF_WINDOW, 0, WINDOW_LAST_LEFT));
    const int32_t shift = windowLeft - static_cast<int32_t>(x - HALF_WINDOW);
    alignas(64) uint32_t shifted[WINDOW_PIXELS][WINDOW_PIXELS];
    if (shift != 0) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t lane = 0; lane < WINDOW_PIXELS; ++lane) {
                const int32_t entry = lane + shift;
                shifted[r][lane] =
                    entry >= 0 && entry < WINDOW_PIXELS ? losses[r * WINDOW_PIXELS + entry] : 0;
            }
        }
        losses = &shifted[0][0];
    }
    windowKernels.darkenDot(frame + begin * SCREEN_WIDTH + windowLeft, losses, rows);
}

// Cuts the rows into bands over which the same grid rows' windows are
// active: the windows of a dot row reach from reachBegin rows to reachEnd rows
// from it, which covers every lit row of the sizes drawn.
void planBands(BandPlan& plan, int32_t dotRowCount, int32_t reachBegin, int32_t reachEnd) {
    plan.bandCount = 0;
    // Band edges: where windows start and where they end, each rising.
    int32_t starts = 0, ends = 0, edge = 0;
    auto clampRow = [](int32_t row) { return std::clamp(row, 0, SCREEN_HEIGHT); };
    while (ends < dotRowCount) {
        const int32_t nextStart =
            starts < dotRowCount ? clampRow(plan.dotRows[starts] + reachBegin) : SCREEN_HEIGHT;
        const int32_t nextEnd = clampRow(plan.dotRows[ends] + reachEnd);
        const int32_t next = std::min(nextStart, nextEnd);
        if (next > edge && starts > ends) {
            plan.bands[plan.bandCount++] = {edge, next, ends, starts - ends};
        }
        edge = next;
        if (starts < dotRowCount && nextStart == next) ++starts;
        if (nextEnd == next) ++ends;
    }
}

// ---- Large dots: 8-pixel blocks ----------------------------------------------
// A dot wider than a window darkens its rows in whole blocks of 8 pixels from
// a stamp shared by all large sizes, which the field's size-by-size order
// rebuilds once per size.
constexpr int32_t BLOCK_PIXELS = 8;            // pixels darkened at once: 32 bytes
constexpr int32_t ROW_PAD = BLOCK_PIXELS - 1;  // zero losses either side of a row
constexpr int32_t MAX_STAMP_SIZE = 255;        // the largest dot the field can draw

struct LargeStamp {
    uint32_t generation;  // equals stampGeneration while the rows are current
    int32_t size;
    bool rowLit[SOFT_DISC_SIZE];  // whether the row loses anything at all
    // [disc row][ROW_PAD + column offset]; the pads lose nothing.
    uint32_t loss[SOFT_DISC_SIZE][ROW_PAD + MAX_STAMP_SIZE + ROW_PAD];
};
LargeStamp largeStamp;

void useLargeStamp(int32_t size) {
    if (largeStamp.generation == stampGeneration && largeStamp.size == size) return;
    const int32_t step = DISC_SPAN / size;
    // Disc rows are visited in rising order; build each one the dot uses once.
    int32_t built = -1;
    for (int32_t j = 0; j < size; ++j) {
        const int32_t row = (j * step) >> 8;
        if (row == built) continue;
        uint32_t* losses = largeStamp.loss[row];
        fillLosses(losses, row, size, -ROW_PAD, size + ROW_PAD);
        largeStamp.rowLit[row] = anyLoss(losses, ROW_PAD + size + ROW_PAD);
        built = row;
    }
    largeStamp.generation = stampGeneration;
    largeStamp.size = size;
}

// Each byte of the pixels loses the matching byte of the losses, stopping at
// 0; the loss of the unused top byte is 0.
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

DOT_VECTOR_CLONES void drawLargeDot(uint32_t* frame, int32_t x, int32_t y, int32_t size) {
    const int32_t step = DISC_SPAN / size;
    // 64 bits, so no centre and size can overflow the corner or the clip.
    const int64_t left = int64_t{x} - size / 2, top = int64_t{y} - size / 2;
    const int32_t iBegin = static_cast<int32_t>(std::clamp<int64_t>(-left, 0, size));
    const int32_t iEnd = static_cast<int32_t>(std::clamp<int64_t>(SCREEN_WIDTH - left, 0, size));
    const int32_t jBegin = static_cast<int32_t>(std::clamp<int64_t>(-top, 0, size));
    const int32_t jEnd = static_cast<int32_t>(std::clamp<int64_t>(SCREEN_HEIGHT - top, 0, size));
    if (iBegin >= iEnd || jBegin >= jEnd) return;

    const bool stamped = size <= MAX_STAMP_SIZE;
    if (stamped) useLargeStamp(size);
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
        if (stamped) {
            if (!largeStamp.rowLit[row]) continue;
            losses = &largeStamp.loss[row][ROW_PAD + firstOffset];
        } else {
            fillLosses(wideLosses, row, size, firstOffset,
                       firstOffset + static_cast<int32_t>(blocks) * BLOCK_PIXELS);
        }
        darkenBlocks(frame + ((top + j) * SCREEN_WIDTH + blockBegin), losses, blocks);
    }
}

// A large dot of the field, placed and waiting for the others of its size.
struct PlacedDot {
    int16_t x, y;
    uint8_t size;
};

// Draws the planned columns' small dots; the bands reach over every lit row
// of the sizes drawn.
void drawBands(uint32_t* frame, BandPlan& plan, int32_t dotRowCount, const bool sizeDrawn[]) {
    int32_t litBegin = WINDOW_PIXELS, litEnd = 0;
    for (int32_t size = 2; size <= SMALL_DOT_SIZE; ++size) {
        if (!sizeDrawn[size]) continue;
        useWindowStamp(size);
        litBegin = std::min(litBegin, windowStamps.litBegin[size]);
        litEnd = std::max(litEnd, windowStamps.litEnd[size]);
    }
    if (litBegin >= litEnd) return;
    planBands(plan, dotRowCount, litBegin - HALF_WINDOW, litEnd - HALF_WINDOW);
    windowKernels.darkenBands(frame, plan);
}

// Draws the large dots size by size (a counting sort), so that their shared
// stamp is built once per size.
void drawLargeDotsBySize(uint32_t* frame, const PlacedDot* large, int32_t count,
                         const int32_t dotsOfSize[]) {
    PlacedDot ordered[GRID_COLUMNS * GRID_ROWS];
    int32_t next[MAX_STAMP_SIZE + 1];
    for (int32_t size = 0, start = 0; size <= MAX_STAMP_SIZE; start += dotsOfSize[size++])
        next[size] = start;
    for (int32_t n = 0; n < count; ++n)
        ordered[next[large[n].size]++] = large[n];
    for (int32_t n = 0; n < count; ++n)
        drawLargeDot(frame, ordered[n].x, ordered[n].y, ordered[n].size);
}

}  // namespace

// Splits the grid's dots: small ones in columns whose windows stay on the
// screen go to the bands, the other small ones are drawn one by one, large
// ones are placed for drawing size by size.
void darkenDotGrid(uint32_t* frame, const DotGrid& grid) {
    BandPlan plan;
    std::copy(grid.rows, grid.rows + grid.rowCount, plan.dotRows);
    PlacedDot large[GRID_COLUMNS * GRID_ROWS];
    int32_t largeCount = 0;
    int32_t dotsOfSize[MAX_STAMP_SIZE + 1] = {};
    bool sizeDrawn[SMALL_DOT_SIZE + 1] = {};
    plan.columnCount = 0;
    for (int32_t c = 0; c < grid.columnCount; ++c) {
        const int32_t column = grid.columns[c];
        const int32_t windowLeft = column - HALF_WINDOW;
        const bool banded = windowLeft >= 0 && windowLeft <= WINDOW_LAST_LEFT;
        uint8_t* sizes = plan.sizes[plan.columnCount];
        int32_t firstSized = grid.rowCount, endSized = 0;
        for (int32_t n = 0; n < grid.rowCount; ++n) {
            const int32_t row = grid.rows[n];
            const int32_t size = grid.sizes[c][n];
            sizes[n] = static_cast<uint8_t>(banded && size <= SMALL_DOT_SIZE ? size : 0);
            if (size > SMALL_DOT_SIZE) {
                large[largeCount++] = {static_cast<int16_t>(column), static_cast<int16_t>(row),
                                       static_cast<uint8_t>(size)};
                ++dotsOfSize[size];
            } else if (!banded && size != 0) {
                drawWindowDot(frame, column, row, size);
            }
            sizeDrawn[sizes[n]] = true;
            if (sizes[n] != 0) {
                firstSized = std::min(firstSized, n);
                endSized = n + 1;
            }
        }
        if (firstSized < endSized) {
            plan.windowLeft[plan.columnCount] = windowLeft;
            plan.firstSized[plan.columnCount] = firstSized;
            plan.endSized[plan.columnCount++] = endSized;
        }
    }
    drawBands(frame, plan, grid.rowCount, sizeDrawn);
    drawLargeDotsBySize(frame, large, largeCount, dotsOfSize);
}

void useDotWeights(uint8_t redWeight, uint8_t greenWeight, uint8_t blueWeight) {
    useWeights(uint32_t{redWeight} << 16 | uint32_t{greenWeight} << 8 | blueWeight);
}

void forgetDotStamps() {
    ++stampGeneration;
}

void darkenDot(uint32_t* frame, int32_t x, int32_t y, int32_t size) {
    if (size > SMALL_DOT_SIZE) {
        drawLargeDot(frame, x, y, size);
    } else {
        drawWindowDot(frame, x, y, size);
    }
}

bool selectDotKernel(DotKernel kernel) {
    if (!processorRuns(kernel)) return false;
    selectedKernel = kernel;
    windowKernels = kernelsOf(kernel);
    return true;
}

DotKernel dotKernel() {
    return selectedKernel;
}
