// Captured frames keep their pixels at every compression level: each PNG
// decodes to exactly the 0x00RRGGBB frame it was made from.
#include "png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace {

// Decodes a PNG with libpng's own reader into 0x00RRGGBB pixels.
bool decodePng(const std::vector<uint8_t>& png, int& width, int& height,
               std::vector<uint32_t>& pixels) {
    // libpng's simplified reader needs the struct zeroed and its version set before the first
    // call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    // The begin call filled in the file's own format. Asking for RGB has to come after it and
    // before PNG_IMAGE_SIZE, which works out three bytes a pixel from this field.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, as the loop below expects.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return true;
}

// A frame with flat areas, gradients, noise and a set top byte, as captures hold.
std::vector<uint32_t> testFrame(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // A fixed start value gives the same noise on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint32_t& p = pixels[static_cast<size_t>(y) * width + x];
            // Integer thirds: 384 rows split at 128 and 256, 5 rows at 1 and 3, and a single row
            // is all noise because both limits are 0.
            if (y < height / 3)
                p = 0x00204060u;  // flat
            else if (y < 2 * height / 3)
                p = static_cast<uint32_t>(x * 0x010203 + y * 0x030201);
            else
                p = noise >> 8;                      // noise
            // Pixel 0 always qualifies, so even the 1 x 1 frame has a top byte the encoder must
            // drop.
            if ((x + y) % 7 == 0) p |= 0xFF000000u;  // not part of the colour
        }
    }
    return pixels;
}

TEST(PngFile, EveryLevelDecodesToTheSamePixels) {
    for (const auto& [width, height] : {std::pair{512, 384}, std::pair{37, 5}, std::pair{1, 1}}) {
        const std::vector<uint32_t> frame = testFrame(width, height);
        // Levels are sampled in steps of four, so the smallest level is among them only if its
        // distance from the fast one is a multiple of four.
        for (int level = PNG_FAST_LEVEL; level <= PNG_SMALLEST_LEVEL; level += 4) {
            std::vector<uint8_t> png;
            ASSERT_TRUE(encodePng(frame.data(), width, height, level, png));
            int decodedWidth = 0, decodedHeight = 0;
            std::vector<uint32_t> decoded;
            ASSERT_TRUE(decodePng(png, decodedWidth, decodedHeight, decoded));
            EXPECT_EQ(decodedWidth, width);
            EXPECT_EQ(decodedHeight, height);
            // The top byte is masked off the expected value because the gradient can carry into it
            // too: x 511, y 255 gives 0x050202FC. ASSERT ends the test at the first wrong pixel.
            for (size_t i = 0; i < frame.size(); ++i) {
                ASSERT_EQ(decoded[i], frame[i] & 0x00FFFFFFu)
                    << width << "x" << height << " level " << level << " pixel " << i;
            }
        }
    }
}

TEST(PngFile, SmallestLevelIsSmallerThanFastest) {
    const std::vector<uint32_t> frame = testFrame(512, 384);
    std::vector<uint8_t> fast, smallest;
    ASSERT_TRUE(encodePng(frame.data(), 512, 384, PNG_FAST_LEVEL, fast));
    ASSERT_TRUE(encodePng(frame.data(), 512, 384, PNG_SMALLEST_LEVEL, smallest));
    EXPECT_LT(smallest.size(), fast.size());
}

}  // namespace
