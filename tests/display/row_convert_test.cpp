/*
 * Checks the eight row converters, which turn 0x00RRGGBB pixels into the byte layouts a display
 * mode may use, and the function that picks one from bit count and masks. One table of layouts
 * drives all three tests. Fixed colours first pin down single-pixel results; whole rows are then
 * compared with those single-pixel conversions, and selection is checked against the same table.
 */
#include "display/row_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Layout {
    const char* name;
    RowConverter converter;
    uint32_t bitCount, redMask, greenMask, blueMask;
};

// The order matters: expected values in the colour test are matched to these entries by index.
const Layout LAYOUTS[] = {
    {"copyRow32", copyRow32, 32, 0xFF0000, 0x00FF00, 0x0000FF},
    {"swapRow32", swapRow32, 32, 0x0000FF, 0x00FF00, 0xFF0000},
    {"packRow24Rgb", packRow24Rgb, 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {"packRow24Bgr", packRow24Bgr, 24, 0x0000FF, 0x00FF00, 0xFF0000},
    {"packRow565Rgb", packRow565Rgb, 16, 0xF800, 0x07E0, 0x001F},
    {"packRow565Bgr", packRow565Bgr, 16, 0x001F, 0x07E0, 0xF800},
    {"packRow555Rgb", packRow555Rgb, 16, 0x7C00, 0x03E0, 0x001F},
    {"packRow555Bgr", packRow555Bgr, 16, 0x001F, 0x03E0, 0x7C00},
};

// Reads destination pixel i as a little-endian word of the layout's size.
uint32_t readPixel(const std::vector<uint8_t>& bytes, uint32_t bitCount, size_t i) {
    const size_t size = bitCount / 8;
    uint32_t value = 0;
    for (size_t b = 0; b < size; ++b)
        value |= uint32_t{bytes[i * size + b]} << (8 * b);
    return value;
}

uint32_t convertOne(const Layout& layout, uint32_t pixel) {
    // Eight bytes leave room beyond the widest pixel, which takes four.
    std::vector<uint8_t> out(8, 0xEE);
    layout.converter(&pixel, out.data(), 1);
    return readPixel(out, layout.bitCount, 0);
}

TEST(RowConvert, ColourCasesInEveryLayout) {
    struct Case {
        uint32_t source;
        uint32_t expected[8];  // in LAYOUTS order
    };
    // Channels are truncated, not rounded. For 0x123456 in 5-6-5, red 0x12 >> 3 = 2, green 0x34 >>
    // 2 = 13 and blue 0x56 >> 3 = 10, giving 0x1000 | 0x01A0 | 0x000A = 0x11AA. The Bgr form swaps
    // red and blue: 0x51A2.
    const Case cases[] = {
        {0x00FFFFFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0x7FFF}},
        {0x00FF0000, {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0xF800, 0x001F, 0x7C00, 0x001F}},
        {0x000000FF, {0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x001F, 0xF800, 0x001F, 0x7C00}},
        {0x0000FF00, {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x07E0, 0x07E0, 0x03E0, 0x03E0}},
        // Channels of 7 or less vanish at 5 bits; green 3 or less at 6 bits.
        {0x00070307, {0x070307, 0x070307, 0x070307, 0x070307, 0x0000, 0x0000, 0x0000, 0x0000}},
        {0x00070407, {0x070407, 0x070407, 0x070407, 0x070407, 0x0020, 0x0020, 0x0000, 0x0000}},
        {0x00123456, {0x123456, 0x563412, 0x123456, 0x563412, 0x11AA, 0x51A2, 0x08CA, 0x28C2}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(convertOne(LAYOUTS[i], c.source), c.expected[i])
                << LAYOUTS[i].name << " of 0x" << std::hex << c.source;
        }
    }
}

TEST(RowConvert, WritesExactlyCountPixelsAndKeepsEachSourcePixel) {
    // Lengths around the widths converted together (4 and 8 pixels) and a full row.
    std::vector<uint32_t> row(512);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (i * 2654435761u) & 0x00FFFFFF;
    for (const Layout& layout : LAYOUTS) {
        const size_t size = layout.bitCount / 8;
        // The odd lengths leave remainders after groups of 8 and 4: 13 is 8 + 4 + 1, and 7 is 4 +
        // 3. A count of 0 must write nothing.
        for (uint32_t count : {0u, 1u, 3u, 7u, 8u, 9u, 13u, 37u, 512u}) {
            // Even a full 32-bit row leaves 16 filler bytes to reveal an overrun.
            std::vector<uint8_t> out(4 * 512 + 16, 0xEE);
            layout.converter(row.data(), out.data(), count);
            for (size_t b = count * size; b < out.size(); ++b) {
                ASSERT_EQ(out[b], 0xEE) << layout.name << " count " << count << " wrote byte " << b;
            }
            for (size_t i = 0; i < count; ++i) {
                // Converting the pixel alone gives the reference, so its result may not depend on
                // its position or on the row's length.
                ASSERT_EQ(readPixel(out, layout.bitCount, i), convertOne(layout, row[i]))
                    << layout.name << " count " << count << " pixel " << i;
            }
        }
    }
}

TEST(RowConvert, SelectionAcceptsExactlyTheEightLayouts) {
    for (const Layout& layout : LAYOUTS) {
        EXPECT_EQ(
            selectRowConverter(layout.bitCount, layout.redMask, layout.greenMask, layout.blueMask),
            layout.converter)
            << layout.name;
    }
    struct Refused {
        uint32_t bitCount, red, green, blue;
    };
    // Masks have to match as a complete set with the bit count. In the first entry each mask is
    // valid in some 16-bit layout, but red 0x7C00 and green 0x07E0 share bit 0x0400. A null result
    // is how the selector reports an unsupported layout.
    const Refused refused[] = {
        {16, 0x7C00, 0x07E0, 0x001F},        // mixed 5-5-5 and 5-6-5 masks
        {15, 0x7C00, 0x03E0, 0x001F},        // 5-5-5 reports 16 bits, never 15
        {32, 0xFF0000, 0x00FF00, 0x0000FE},  // one bit short
        {32, 0x00FF00, 0xFF0000, 0x0000FF},  // masks combined differently
        {24, 0xF800, 0x07E0, 0x001F},       {8, 0xE0, 0x1C, 0x03},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(selectRowConverter(r.bitCount, r.red, r.green, r.blue), nullptr)
            << r.bitCount << " bits, red 0x" << std::hex << r.red;
    }
}

}  // namespace
