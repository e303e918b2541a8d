// The two scaling steps from the picture to the screen.
#include "display/scale_steps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "shared/cpu_features.h"
#if defined(__x86_64__)
#include "shared/wide_intrinsics.h"
#endif

namespace {

// One row, every pixel repeated multiple times side by side. Whole words for
// the usual 32-bit pixels; byte by byte for the others.
void expandRow(const uint8_t* source, uint8_t* destination, int32_t width, int32_t bytesPerPixel,
               int32_t multiple) {
    if (bytesPerPixel == 4) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + 4 * x, 4);
            for (int32_t i = 0; i < multiple; ++i, destination += 4)
                std::memcpy(destination, &pixel, 4);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, source += bytesPerPixel) {
        for (int32_t i = 0; i < multiple; ++i, destination += bytesPerPixel)
            std::memcpy(destination, source, static_cast<size_t>(bytesPerPixel));
    }
}

// The largest rectangle of the picture's aspect ratio on the screen, centred.
// Widths and heights are rounded to the nearest pixel; the products stay in
// 64 bits so any screen size is safe.
ScaleRect letterbox(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                    int32_t pictureHeight) {
    const int64_t sw = screenWidth, sh = screenHeight, pw = pictureWidth, ph = pictureHeight;
    int64_t width = sw, height = sh;
    if (sw * ph > sh * pw) {
        width =
            (sh * pw * 2 + ph) / (ph * 2);  // screen wider than the picture: bars left and right
    } else {
        height = (sw * ph * 2 + pw) / (pw * 2);  // taller: bars above and below
    }
    return {static_cast<int32_t>((sw - width) / 2), static_cast<int32_t>((sh - height) / 2),
            static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

ScaleSteps planScaleSteps(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                          int32_t pictureHeight) {
    if (screenWidth <= 0 || screenHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return {1, pictureWidth, pictureHeight, {0, 0, 0, 0}};
    }
    const int32_t multiple =
        std::max(1, std::min(screenWidth / pictureWidth, screenHeight / pictureHeight));
    return {multiple, pictureWidth * multiple, pictureHeight * multiple,
            letterbox(screenWidth, screenHeight, pictureWidth, pictureHeight)};
}

bool wholeMultipleIsEnough(const ScaleSteps& steps) {
    return steps.target.width == steps.wholeWidth && steps.target.height == steps.wholeHeight;
}

void planScaleTaps(int32_t pictureSize, int32_t multiple, int32_t targetSize, ScaleTap* taps) {
    const int64_t whole = static_cast<int64_t>(pictureSize) * multiple;
    for (int32_t x = 0; x < targetSize; ++x) {
        // The sample's place on the blown-up picture, (x + 1/2) * whole /
        // targetSize - 1/2, in 1/256 of a pixel, rounded, clamped at the edges.
        const int64_t numerator = (2 * static_cast<int64_t>(x) + 1) * whole - targetSize;
        const int64_t place = std::clamp<int64_t>(
            (numerator * 256 + targetSize) / (2 * static_cast<int64_t>(targetSize)), 0,
            (whole - 1) * 256);
        const int64_t left = place >> 8;
        const int64_t right = std::min(left + 1, whole - 1);
        const int32_t first = static_cast<int32_t>(left / multiple);
        const int32_t second = static_cast<int32_t>(right / multiple);
        taps[x] = {first, second, first == second ? 0u : static_cast<uint32_t>(place & 255)};
    }
}

namespace {

// a + (b - a) * weight / 256 in each byte, rounded; weight 0 gives a exactly.
// Each byte is (a * (256 - weight) + b * weight + 128) >> 8, which never
// leaves 16 bits: the vector kernels compute exactly that per 16-bit lane.
inline uint32_t blendPixel(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t redBlue =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t alphaGreen =
        (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) &
        0xFF00FF00u;
    return redBlue | alphaGreen;
}

void scaleRowAcrossScalar(const uint32_t* source, const ScaleTap* columns, int32_t from,
                          int32_t targetWidth, uint32_t* out) {
    for (int32_t x = from; x < targetWidth; ++x) {
        const ScaleTap& tap = columns[x];
        out[x] = blendPixel(source[tap.first], source[tap.second], tap.weight);
    }
}

void blendRowsScalar(const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t from,
                     int32_t width, uint32_t* out) {
    for (int32_t x = from; x < width; ++x)
        out[x] = blendPixel(a[x], b[x], weight);
}

// The usual 32-bit pixels at a multiple of 2, the common screens' case.
void expandRowByTwoScalar(const uint32_t* source, int32_t from, int32_t width,
                          uint32_t* destination) {
    for (int32_t x = from; x < width; ++x)
        destination[2 * x] = destination[2 * x + 1] = source[x];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SCALE_VECTOR_KERNELS 1
#define TARGET_AVX2 __attribute__((target("avx2")))

// Per-pixel weights (each below 256) spread to the four 16-bit lanes of
// their pixel after an unpack of bytes: low pixels 0-1, high 2-3 (per
// 128-bit half in the AVX2 form).
struct Weights128 {
    __m128i low, high;
};

inline Weights128 spreadWeights(__m128i weights) {
    const __m128i packed = _mm_packs_epi32(weights, weights);  // w0 w1 w2 w3 w0 w1 w2 w3
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);  // w0 w0 w1 w1 w2 w2 w3 w3
    return {_mm_unpacklo_epi32(pairs, pairs), _mm_unpackhi_epi32(pairs, pairs)};
}

inline __m128i blendHalf(__m128i a, __m128i b, __m128i weight) {
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), weight);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, weight));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}

inline __m128i blendFour(__m128i a, __m128i b, const Weights128& weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        blendHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), weights.low);
    const __m128i high =
        blendHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), weights.high);
    return _mm_packus_epi16(low, high);
}

inline __m128i loadPixels(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void storePixels(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Picture pixels first and first + 1 of four taps, as a and b. One 64-bit
// load fetches both pixels of a tap: where the tap blends, second is first +
// 1; where it does not (weight 0), b is not heard in the blend, whatever it is.
struct TapPixels {
    __m128i a, b;
};

inline TapPixels loadTapPixels(const uint32_t* source, const ScaleTap* t) {
    auto pair = [&](int i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + t[i].first));
    };
    const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));   // a0 b0 a1 b1
    const __m128 high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));  // a2 b2 a3 b3
    return {_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)))};
}

inline __m128i loadTapWeights(const ScaleTap* t) {
    return _mm_setr_epi32(static_cast<int>(t[0].weight), static_cast<int>(t[1].weight),
                          static_cast<int>(t[2].weight), static_cast<int>(t[3].weight));
}

// Columns from x on whose pairs stay inside the row: the last tap's second
// pixel is the last one any tap reads.
inline bool pairsInside(const ScaleTap* columns, int32_t x, int32_t last, int32_t lastPixel) {
    return columns[x + last].first < lastPixel;
}

void scaleRowAcrossSse2(const uint32_t* source, const ScaleTap* columns, int32_t targetWidth,
                        uint32_t* out) {
    const int32_t lastPixel = targetWidth > 0 ? columns[targetWidth - 1].second : 0;
    int32_t x = 0;
    for (; x + 4 <= targetWidth && pairsInside(columns, x, 3, lastPixel); x += 4) {
        const TapPixels pixels = loadTapPixels(source, columns + x);
        storePixels(out + x,
                    blendFour(pixels.a, pixels.b, spreadWeights(loadTapWeights(columns + x))));
    }
    scaleRowAcrossScalar(source, columns, x, targetWidth, out);
}

void blendRowsSse2(const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t width,
                   uint32_t* out) {
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    const Weights128 weights = {w, w};
    int32_t x = 0;
    for (; x + 4 <= width; x += 4)
        storePixels(out + x, blendFour(loadPixels(a + x), loadPixels(b + x), weights));
    blendRowsScalar(a, b, weight, x, width, out);
}

void expandRowByTwoSse2(const uint32_t* source, int32_t width, uint32_t* destination) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i v = loadPixels(source + x);
        storePixels(destination + 2 * x, _mm_unpacklo_epi32(v, v));
        storePixels(destination + 2 * x + 4, _mm_unpackhi_epi32(v, v));
    }
    expandRowByTwoScalar(source, x, width, destination);
}

// The AVX2 forms: the same lanes, two 128-bit halves at a time.
struct Weights256 {
    __m256i low, high;
};

TARGET_AVX2 inline Weights256 spreadWeights(__m256i weights) {
    const __m256i packed = _mm256_packs_epi32(weights, weights);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    return {_mm256_unpacklo_epi32(pairs, pairs), _mm256_unpackhi_epi32(pairs, pairs)};
}

TARGET_AVX2 inline __m256i blendHalf(__m256i a, __m256i b, __m256i weight) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(a, keep), _mm256_mullo_epi16(b, weight));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

TARGET_AVX2 inline __m256i blendEight(__m256i a, __m256i b, const Weights256& weights) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low =
        blendHalf(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), weights.low);
    const __m256i high =
        blendHalf(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), weights.high);
    return _mm256_packus_epi16(low, high);
}

TARGET_AVX2 inline __m256i loadEight(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TARGET_AVX2 inline void storeEight(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Eight taps as two groups of four, fetched as the SSE2 form does.
TARGET_AVX2 void scaleRowAcrossAvx2(const uint32_t* source, const ScaleTap* columns,
                                    int32_t targetWidth, uint32_t* out) {
    const int32_t lastPixel = targetWidth > 0 ? columns[targetWidth - 1].second : 0;
    int32_t x = 0;
    for (; x + 8 <= targetWidth && pairsInside(columns, x, 7, lastPixel); x += 8) {
        const TapPixels low = loadTapPixels(source, columns + x);
        const TapPixels high = loadTapPixels(source, columns + x + 4);
        const __m256i weights =
            _mm256_set_m128i(loadTapWeights(columns + x + 4), loadTapWeights(columns + x));
        storeEight(out + x, blendEight(_mm256_set_m128i(high.a, low.a),
                                       _mm256_set_m128i(high.b, low.b), spreadWeights(weights)));
    }
    scaleRowAcrossScalar(source, columns, x, targetWidth, out);
}

TARGET_AVX2 void blendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t width,
                               uint32_t* out) {
    const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
    const Weights256 weights = {w, w};
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        storeEight(out + x, blendEight(loadEight(a + x), loadEight(b + x), weights));
    blendRowsScalar(a, b, weight, x, width, out);
}

TARGET_AVX2 void expandRowByTwoAvx2(const uint32_t* source, int32_t width, uint32_t* destination) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        // Pixels 0-3 and 4-7 in the low and high halves, each doubled.
        const __m256i v = _mm256_permute4x64_epi64(loadEight(source + x), 0xD8);
        storeEight(destination + 2 * x, _mm256_unpacklo_epi32(v, v));
        storeEight(destination + 2 * x + 8, _mm256_unpackhi_epi32(v, v));
    }
    expandRowByTwoScalar(source, x, width, destination);
}
#endif

// One kernel's three row operations.
struct RowKernels {
    void (*scaleRowAcross)(const uint32_t* source, const ScaleTap* columns, int32_t targetWidth,
                           uint32_t* out);
    void (*blendRows)(const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t width,
                      uint32_t* out);
    void (*expandRowByTwo)(const uint32_t* source, int32_t width, uint32_t* destination);
};

RowKernels rowKernels(ScaleKernel kernel) {
#if SCALE_VECTOR_KERNELS
    if (kernel == ScaleKernel::Avx2) return {scaleRowAcrossAvx2, blendRowsAvx2, expandRowByTwoAvx2};
    if (kernel == ScaleKernel::Sse2) return {scaleRowAcrossSse2, blendRowsSse2, expandRowByTwoSse2};
#else
    (void)kernel;
#endif
    return {
        [](const uint32_t* source, const ScaleTap* columns, int32_t targetWidth, uint32_t* out) {
            scaleRowAcrossScalar(source, columns, 0, targetWidth, out);
        },
        [](const uint32_t* a, const uint32_t* b, uint32_t weight, int32_t width, uint32_t* out) {
            blendRowsScalar(a, b, weight, 0, width, out);
        },
        [](const uint32_t* source, int32_t width, uint32_t* destination) {
            expandRowByTwoScalar(source, 0, width, destination);
        },
    };
}

const ScaleKernel FASTEST_KERNEL = processorRunsScaleKernel(ScaleKernel::Avx2) ? ScaleKernel::Avx2
                                   : processorRunsScaleKernel(ScaleKernel::Sse2)
                                       ? ScaleKernel::Sse2
                                       : ScaleKernel::Scalar;

const uint32_t* rowAt(const uint32_t* pixels, int32_t pitch, int32_t row) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                             static_cast<std::ptrdiff_t>(pitch) * row);
}

}  // namespace

bool processorRunsScaleKernel(ScaleKernel kernel) {
#if SCALE_VECTOR_KERNELS
    if (kernel == ScaleKernel::Sse2) return true;
    if (kernel == ScaleKernel::Avx2) return processorRuns(VectorWidth::Avx2);
#endif
    return kernel == ScaleKernel::Scalar;
}

ScaleKernel fastestScaleKernel() {
    return FASTEST_KERNEL;
}

void expandByWholeMultipleWith(ScaleKernel kernel, const uint8_t* source, int32_t sourcePitch,
                               uint8_t* destination, int32_t destinationPitch, int32_t width,
                               int32_t height, int32_t bytesPerPixel, int32_t multiple) {
    const RowKernels kernels = rowKernels(kernel);
    // The scalar form stays the plain copy of every pixel, as it is the reference.
    const bool byTwo = kernel != ScaleKernel::Scalar && bytesPerPixel == 4 && multiple == 2 &&
                       sourcePitch % 4 == 0 && reinterpret_cast<uintptr_t>(source) % 4 == 0 &&
                       reinterpret_cast<uintptr_t>(destination) % 4 == 0;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel * multiple;
    for (int32_t y = 0; y < height; ++y, source += sourcePitch) {
        uint8_t* first = destination;
        if (byTwo) {
            kernels.expandRowByTwo(reinterpret_cast<const uint32_t*>(source), width,
                                   reinterpret_cast<uint32_t*>(first));
        } else {
            expandRow(source, first, width, bytesPerPixel, multiple);
        }
        destination += destinationPitch;
        for (int32_t i = 1; i < multiple; ++i, destination += destinationPitch)
            std::memcpy(destination, first, rowBytes);
    }
}

void expandByWholeMultiple(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                           int32_t destinationPitch, int32_t width, int32_t height,
                           int32_t bytesPerPixel, int32_t multiple) {
    expandByWholeMultipleWith(FASTEST_KERNEL, source, sourcePitch, destination, destinationPitch,
                              width, height, bytesPerPixel, multiple);
}

void scaleBothStepsWith(ScaleKernel kernel, const uint32_t* source, int32_t sourcePitch,
                        const ScaleTap* columns, int32_t targetWidth, const ScaleTap* rows,
                        int32_t targetHeight, uint32_t* destination, int32_t destinationPitch,
                        uint32_t* rowCache) {
    const RowKernels kernels = rowKernels(kernel);
    // Neighbouring picture rows have different parities, so a row's parity
    // is its place in the cache.
    int32_t cached[2] = {-1, -1};
    auto scaledRow = [&](int32_t row) {
        uint32_t* slot = rowCache + static_cast<std::ptrdiff_t>(row & 1) * targetWidth;
        if (cached[row & 1] != row) {
            kernels.scaleRowAcross(rowAt(source, sourcePitch, row), columns, targetWidth, slot);
            cached[row & 1] = row;
        }
        return slot;
    };
    const size_t rowBytes = static_cast<size_t>(targetWidth) * 4;
    for (int32_t y = 0; y < targetHeight; ++y) {
        uint32_t* out = const_cast<uint32_t*>(rowAt(destination, destinationPitch, y));
        const ScaleTap& tap = rows[y];
        if (tap.weight == 0) {
            std::memcpy(out, scaledRow(tap.first), rowBytes);
        } else {
            const uint32_t* first = scaledRow(tap.first);
            kernels.blendRows(first, scaledRow(tap.second), tap.weight, targetWidth, out);
        }
    }
}

void scaleBothSteps(const uint32_t* source, int32_t sourcePitch, const ScaleTap* columns,
                    int32_t targetWidth, const ScaleTap* rows, int32_t targetHeight,
                    uint32_t* destination, int32_t destinationPitch, uint32_t* rowCache) {
    scaleBothStepsWith(FASTEST_KERNEL, source, sourcePitch, columns, targetWidth, rows,
                       targetHeight, destination, destinationPitch, rowCache);
}
