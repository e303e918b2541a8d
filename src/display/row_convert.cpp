// The eight row converters and the table that picks one from a pixel format.
// Each is one branch-free pass over the row. The 16- and 32-bit layouts work on
// four or eight pixels at a time with SSE2 (part of every x86-64 processor) and
// finish the row pixel by pixel; memcpy stores keep unaligned rows legal. The
// exchange of red and blue, the web page's own layout, is one byte swizzle
// per four pixels in WebAssembly SIMD.
#include "display/row_convert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

inline uint32_t exchangeRedBlue(uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

inline uint32_t pack565(uint32_t p) {
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

inline uint32_t pack555(uint32_t p) {
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}

// The same fields taken from the other ends of the pixel: blue moves up, red down.
inline uint32_t pack565Bgr(uint32_t p) {
    return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F);
}

inline uint32_t pack555Bgr(uint32_t p) {
    return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F);
}

// 0x00RRGGBB becomes 0x00BBGGRR, whose low three bytes run R, G, B in memory.
inline uint32_t reverseChannels(uint32_t p) {
    return __builtin_bswap32(p) >> 8;
}

inline void store16(uint8_t* destination, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(destination, &word, sizeof word);
}

inline void store32(uint8_t* destination, uint32_t value) {
    std::memcpy(destination, &value, sizeof value);
}

#if defined(__SSE2__)

inline __m128i mask(uint32_t bits) {
    return _mm_set1_epi32(static_cast<int>(bits));
}

inline __m128i exchangeRedBlue4(__m128i p) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, mask(0xFF)), 16),
                                     _mm_and_si128(p, mask(0xFF00))),
                        _mm_and_si128(_mm_srli_epi32(p, 16), mask(0xFF)));
}

inline __m128i pack565x4(__m128i p) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), mask(0xF800)),
                                     _mm_and_si128(_mm_srli_epi32(p, 5), mask(0x07E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 3), mask(0x001F)));
}

inline __m128i pack555x4(__m128i p) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), mask(0x7C00)),
                                     _mm_and_si128(_mm_srli_epi32(p, 6), mask(0x03E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 3), mask(0x001F)));
}

inline __m128i pack565Bgr4(__m128i p) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 8), mask(0xF800)),
                                     _mm_and_si128(_mm_srli_epi32(p, 5), mask(0x07E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 19), mask(0x001F)));
}

inline __m128i pack555Bgr4(__m128i p) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 7), mask(0x7C00)),
                                     _mm_and_si128(_mm_srli_epi32(p, 6), mask(0x03E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 19), mask(0x001F)));
}

// Eight 32-bit lanes holding 16-bit values become eight 16-bit words. The
// sign extension makes the saturating pack exact for values up to 0xFFFF.
inline __m128i narrowTo16(__m128i low, __m128i high) {
    low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
    high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    return _mm_packs_epi32(low, high);
}

inline __m128i load4(const uint32_t* source) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

template <uint32_t (*PACK)(uint32_t), __m128i (*PACK4)(__m128i)>
void packRow16(const uint32_t* source, uint8_t* destination, uint32_t count) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = narrowTo16(PACK4(load4(source + i)), PACK4(load4(source + i + 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * static_cast<size_t>(i)),
                         words);
    }
    for (; i < count; ++i)
        store16(destination + 2 * static_cast<size_t>(i), PACK(source[i]));
}

#else

template <uint32_t (*PACK)(uint32_t), int>
void packRow16(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        store16(destination + 2 * static_cast<size_t>(i), PACK(source[i]));
}

#endif

// Four pixels become three little-endian words whose bytes run B, G, R, B, G,
// R, ...: the low 24 bits of each 0x00RRGGBB pixel, back to back.
inline void packFour24(const uint32_t p[4], uint8_t* destination) {
    store32(destination, (p[0] & 0xFFFFFF) | (p[1] << 24));
    store32(destination + 4, ((p[1] >> 8) & 0xFFFF) | (p[2] << 16));
    store32(destination + 8, ((p[2] >> 16) & 0xFF) | (p[3] << 8));
}

inline void packOne24(uint32_t p, uint8_t* destination) {
    destination[0] = static_cast<uint8_t>(p);
    destination[1] = static_cast<uint8_t>(p >> 8);
    destination[2] = static_cast<uint8_t>(p >> 16);
}

#if defined(__SSE2__)

// With SSSE3 one byte shuffle both orders and packs four pixels. Processors
// without it (rare among x86-64 machines) pack pixel by pixel.
const bool HAS_SSSE3 = __builtin_cpu_supports("ssse3");

// Byte selectors for the shuffle: the three colour bytes of each pixel in
// memory order, then four bytes that the next store overwrites.
const __m128i RGB_BYTES = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
const __m128i BGR_BYTES = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);

__attribute__((target("ssse3"))) uint32_t shuffleRow24(const uint32_t* source, uint8_t* destination,
                                                       uint32_t count, __m128i selectors) {
    uint32_t i = 0;
    // Each store writes 16 bytes of which 12 are pixels; stop while the other
    // four still fall inside the row.
    for (; i + 8 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 3 * static_cast<size_t>(i)),
                         _mm_shuffle_epi8(load4(source + i), selectors));
    }
    return i;
}

#endif

template <uint32_t (*ORDER)(uint32_t), bool REVERSED>
void packRow24(const uint32_t* source, uint8_t* destination, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    if (HAS_SSSE3) i = shuffleRow24(source, destination, count, REVERSED ? BGR_BYTES : RGB_BYTES);
#endif
    for (; i + 4 <= count; i += 4) {
        const uint32_t four[4] = {ORDER(source[i]), ORDER(source[i + 1]), ORDER(source[i + 2]),
                                  ORDER(source[i + 3])};
        packFour24(four, destination + 3 * static_cast<size_t>(i));
    }
    for (; i < count; ++i)
        packOne24(ORDER(source[i]), destination + 3 * static_cast<size_t>(i));
}

inline uint32_t keepOrder(uint32_t p) {
    return p;
}

}  // namespace

void copyRow32(const uint32_t* source, uint8_t* destination, uint32_t count) {
    std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

void swapRow32(const uint32_t* source, uint8_t* destination, uint32_t count) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * static_cast<size_t>(i)),
                         exchangeRedBlue4(load4(source + i)));
    }
#elif defined(__wasm_simd128__)
    // Bytes B, G, R, X of each pixel become R, G, B, 0: a selector beyond 15
    // gives a zero byte. (A swizzle by a selector vector: the browser turns a
    // shuffle with a zero vector into several instructions.) Sixteen pixels
    // per turn, as the browser's compiler does not unroll.
    const v128_t order =
        wasm_i8x16_make(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
    const auto exchange4 = [&](uint32_t at) {
        const v128_t p = wasm_v128_load(source + at);
        wasm_v128_store(destination + 4 * static_cast<size_t>(at), wasm_i8x16_swizzle(p, order));
    };
    for (; i + 16 <= count; i += 16) {
        exchange4(i);
        exchange4(i + 4);
        exchange4(i + 8);
        exchange4(i + 12);
    }
    for (; i + 4 <= count; i += 4)
        exchange4(i);
#else
    // Two pixels per 64-bit word: the same masks and shifts, each pixel's
    // fields staying inside its own half.
    constexpr uint64_t LOW_BYTES = 0x000000FF000000FFull;
    constexpr uint64_t GREEN_BYTES = 0x0000FF000000FF00ull;
    for (; i + 2 <= count; i += 2) {
        uint64_t pair;
        std::memcpy(&pair, source + i, sizeof pair);
        pair = ((pair & LOW_BYTES) << 16) | (pair & GREEN_BYTES) | ((pair >> 16) & LOW_BYTES);
        std::memcpy(destination + 4 * static_cast<size_t>(i), &pair, sizeof pair);
    }
#endif
    for (; i < count; ++i)
        store32(destination + 4 * static_cast<size_t>(i), exchangeRedBlue(source[i]));
}

#if defined(__SSE2__)
#define VECTOR(f) f
#else
#define VECTOR(f) 0
#endif

void packRow24Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow24<keepOrder, false>(source, destination, count);
}

void packRow24Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow24<reverseChannels, true>(source, destination, count);
}

void packRow565Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow16<pack565, VECTOR(pack565x4)>(source, destination, count);
}

void packRow565Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow16<pack565Bgr, VECTOR(pack565Bgr4)>(source, destination, count);
}

void packRow555Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow16<pack555, VECTOR(pack555x4)>(source, destination, count);
}

void packRow555Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    packRow16<pack555Bgr, VECTOR(pack555Bgr4)>(source, destination, count);
}

#undef VECTOR

namespace {

struct ConverterRow {
    uint32_t bitCount, redMask, greenMask, blueMask;
    RowConverter converter;
};

// The accepted layouts, in the order they are compared (32, 24, then 16 bits).
constexpr ConverterRow CONVERTERS[] = {
    {32, 0xFF0000, 0x00FF00, 0x0000FF, copyRow32},
    {32, 0x0000FF, 0x00FF00, 0xFF0000, swapRow32},
    {24, 0xFF0000, 0x00FF00, 0x0000FF, packRow24Rgb},
    {24, 0x0000FF, 0x00FF00, 0xFF0000, packRow24Bgr},
    {16, 0xF800, 0x07E0, 0x001F, packRow565Rgb},
    {16, 0x001F, 0x07E0, 0xF800, packRow565Bgr},
    {16, 0x7C00, 0x03E0, 0x001F, packRow555Rgb},
    {16, 0x001F, 0x03E0, 0x7C00, packRow555Bgr},
};

}  // namespace

RowConverter selectRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask,
                                uint32_t blueMask) {
    for (const ConverterRow& row : CONVERTERS) {
        if (row.bitCount == bitCount && row.redMask == redMask && row.greenMask == greenMask &&
            row.blueMask == blueMask) {
            return row.converter;
        }
    }
    return nullptr;
}
