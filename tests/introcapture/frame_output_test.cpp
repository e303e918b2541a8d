// The Y4M planes come from a vectorised pass per plane; each byte must be what
// the one-pixel reference gives, for every colour and at every tail length.
#include "frame_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t COLOUR_COUNT = 1u << 24;

TEST(Y4mPlanes, EveryColourConvertsAsTheReference) {
    // An odd chunk length, so the vector loops end in a partial tail each time;
    // the unused top byte is set in half the pixels and must not matter.
    constexpr int32_t CHUNK = 4093;
    std::vector<uint32_t> pixels(CHUNK);
    std::vector<uint8_t> planes(3 * CHUNK);
    for (uint32_t first = 0; first < COLOUR_COUNT; first += CHUNK) {
        const int32_t count = static_cast<int32_t>(std::min<uint32_t>(CHUNK, COLOUR_COUNT - first));
        for (int32_t i = 0; i < count; ++i)
            pixels[i] = (first + i) | ((i & 1) ? 0xA5000000u : 0u);
        toY4mPlanes(pixels.data(), count, planes.data());
        for (int32_t i = 0; i < count; ++i) {
            const Ycc expected = toYcc(pixels[i]);
            const uint8_t got[3] = {planes[i], planes[count + i], planes[2 * count + i]};
            if (got[0] != expected.y || got[1] != expected.cb || got[2] != expected.cr) {
                FAIL() << std::hex << "colour 0x" << pixels[i] << ": Y Cb Cr " << int{got[0]} << " "
                       << int{got[1]} << " " << int{got[2]} << ", expected " << int{expected.y}
                       << " " << int{expected.cb} << " " << int{expected.cr};
            }
        }
    }
}

TEST(Y4mPlanes, ShortFramesFillOnlyTheirPlanes) {
    // Lengths around the vector widths; the byte past the third plane stays.
    for (const int32_t count : {1, 7, 15, 16, 17, 31, 32, 33, 65}) {
        std::vector<uint32_t> pixels(count);
        for (int32_t i = 0; i < count; ++i)
            pixels[i] = static_cast<uint32_t>(i) * 0x010305u + 0x00FF8000u * (i & 1);
        std::vector<uint8_t> planes(3 * count + 1, 0xEE);
        toY4mPlanes(pixels.data(), count, planes.data());
        for (int32_t i = 0; i < count; ++i) {
            const Ycc expected = toYcc(pixels[i]);
            EXPECT_EQ(planes[i], expected.y) << "count " << count << " pixel " << i;
            EXPECT_EQ(planes[count + i], expected.cb) << "count " << count << " pixel " << i;
            EXPECT_EQ(planes[2 * count + i], expected.cr) << "count " << count << " pixel " << i;
        }
        EXPECT_EQ(planes[3 * count], 0xEE) << "count " << count;
    }
}

}  // namespace
