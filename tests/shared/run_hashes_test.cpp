// The run hashes pin whole runs, so the pixel hash must see every single-bit
// change anywhere in a frame, including the pixels past the last full lane.
#include "shared/run_hashes.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/framebuffer.h"

namespace {

std::vector<uint32_t> patternFrame(int32_t count) {
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        pixels[i] = static_cast<uint32_t>(i) * 2654435761u;
    return pixels;
}

TEST(RunHashes, EverySingleBitChangeChangesThePixelHash) {
    // 13 pixels: three full lane rounds of words and one pixel left over.
    for (const int32_t count : {PIXEL_COUNT, 13}) {
        std::vector<uint32_t> pixels = patternFrame(count);
        const uint64_t reference = hashPixels(pixels.data(), count);
        for (const int32_t at : {0, 1, 7, 8, count / 2, count - 2, count - 1}) {
            for (const int bit : {0, 9, 23, 31}) {
                pixels[at] ^= 1u << bit;
                EXPECT_NE(hashPixels(pixels.data(), count), reference)
                    << "pixel " << at << " bit " << bit << " of " << count;
                pixels[at] ^= 1u << bit;
            }
        }
        EXPECT_EQ(hashPixels(pixels.data(), count), reference);
    }
}

TEST(RunHashes, SwappedPixelsChangeThePixelHash) {
    std::vector<uint32_t> pixels = patternFrame(PIXEL_COUNT);
    const uint64_t reference = hashPixels(pixels.data(), PIXEL_COUNT);
    std::swap(pixels[0], pixels[2]);  // the same lane, another word
    EXPECT_NE(hashPixels(pixels.data(), PIXEL_COUNT), reference);
}

TEST(RunHashes, ByteHashIsFnv1a) {
    // Published FNV-1a 64 values.
    EXPECT_EQ(hashBytes(FNV_OFFSET_BASIS, "", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(hashBytes(FNV_OFFSET_BASIS, "a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hashBytes(FNV_OFFSET_BASIS, "foobar", 6), 0x85944171f73967e8ull);
}

}  // namespace
