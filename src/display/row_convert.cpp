// The eight row converters and the table that picks one from a pixel format.
// Each is one branch-free pass; memcpy stores keep unaligned destinations legal
// and compile to plain moves.
#include "display/row_convert.h"

#include <cstring>

namespace {

inline void store16(uint8_t* destination, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(destination, &word, sizeof word);
}

inline uint32_t exchangeRedBlue(uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

inline uint32_t pack565(uint32_t p) {
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

inline uint32_t pack555(uint32_t p) {
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}

}  // namespace

void copyRow32(const uint32_t* source, uint8_t* destination, uint32_t count) {
    std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

void swapRow32(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = exchangeRedBlue(source[i]);
        std::memcpy(destination + 4 * static_cast<size_t>(i), &word, 4);
    }
}

void packRow24Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        destination[0] = static_cast<uint8_t>(p);
        destination[1] = static_cast<uint8_t>(p >> 8);
        destination[2] = static_cast<uint8_t>(p >> 16);
        destination += 3;
    }
}

void packRow24Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        destination[0] = static_cast<uint8_t>(p >> 16);
        destination[1] = static_cast<uint8_t>(p >> 8);
        destination[2] = static_cast<uint8_t>(p);
        destination += 3;
    }
}

void packRow565Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) store16(destination + 2 * static_cast<size_t>(i), pack565(source[i]));
}

void packRow565Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        store16(destination + 2 * static_cast<size_t>(i), pack565(exchangeRedBlue(source[i])));
    }
}

void packRow555Rgb(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) store16(destination + 2 * static_cast<size_t>(i), pack555(source[i]));
}

void packRow555Bgr(const uint32_t* source, uint8_t* destination, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        store16(destination + 2 * static_cast<size_t>(i), pack555(exchangeRedBlue(source[i])));
    }
}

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
