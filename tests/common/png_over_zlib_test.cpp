// The PNG writer over zlib: the file's chunks are whole and checked, and the
// pixels read back are the ones written (through libpng where it is built).
#include "png_over_zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#if __has_include(<png.h>)
#include <png.h>
// Set only where the header is found; without it the libpng test drops out and the zlib tests
// still run.
#define HAVE_LIBPNG 1
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// PNG stores numbers with the highest byte first: 0, 0, 0, 13 reads as 13. Each byte is widened
// before its shift, as one of 0x80 or more shifted by 24 would not fit an int. The caller must
// have four bytes there.
uint32_t bigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Binary mode keeps line-end bytes as they are. A file that cannot be opened reads as empty, which
// chunksOf then reports as a bad signature.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Splits the file into chunks, failing the test on a bad signature or CRC.
std::vector<Chunk> chunksOf(const std::vector<uint8_t>& file) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    EXPECT_TRUE(file.size() >= 8 && std::equal(signature, signature + 8, file.begin()));
    size_t at = 8;
    // A chunk takes at least 12 bytes: four each for length, type and CRC. One that claims more
    // data than remains breaks off the loop, and the check after it fails because at is short of
    // the file size.
    while (at + 12 <= file.size()) {
        const uint32_t length = bigEndian(&file[at]);
        if (at + 12 + length > file.size()) break;
        const uint8_t* type = &file[at + 4];
        // The CRC covers the type and the data but not the length, hence 4 + length bytes from
        // type. For an empty IEND that is just the four letters.
        const uLong crc = crc32(0, type, 4 + length);
        EXPECT_EQ(bigEndian(type + 4 + length), static_cast<uint32_t>(crc)) << "chunk at " << at;
        chunks.push_back({std::string(type, type + 4), {type + 4, type + 4 + length}});
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return chunks;
}

// i * 37 alone would repeat every 256 bytes; i / 7 breaks that up, so misplaced rows show. Byte 7
// is 259 + 1 = 260, stored as 4.
std::vector<uint8_t> testPixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return pixels;
}

// The parameter is the channel count: 1 for grey, 3 for RGB.
class PngOverZlib : public ::testing::TestWithParam<int> {
protected:
    // The channel count in the name keeps the grey and RGB runs from sharing a file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("png-over-zlib-" + std::to_string(GetParam()) + ".png"))
                           .string();
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_P(PngOverZlib, ChunksAreWholeAndTheRowsInflateToThePixels) {
    const int channels = GetParam(), width = 13, height = 5;  // odd sizes: no row padding
    const std::vector<uint8_t> pixels = testPixels(width, height, channels);
    ASSERT_TRUE(writePngOverZlib(path.c_str(), pixels.data(), width, height, channels));
    const std::vector<Chunk> chunks = chunksOf(readFile(path));
    // Exactly one IDAT is required, which lets its data be inflated by itself below.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    const std::vector<uint8_t>& header = chunks[0].data;
    ASSERT_EQ(header.size(), 13u);
    // This 13 is the picture's width, not the header's size checked above.
    EXPECT_EQ(bigEndian(&header[0]), 13u);
    EXPECT_EQ(bigEndian(&header[4]), 5u);
    EXPECT_EQ(header[8], 8);                      // bits per channel
    EXPECT_EQ(header[9], channels == 1 ? 0 : 2);  // grey or truecolour
    // Each row has a filter byte in front: 13 grey pixels make 14 bytes a row and 70 in all, 13
    // RGB pixels 40 and 200.
    std::vector<uint8_t> rows(static_cast<size_t>(width * channels + 1) * height);
    // Goes in as the room in rows and comes back as the bytes inflated, so too much data fails the
    // call and too little fails the size check.
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, chunks[1].data.data(), chunks[1].data.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &rows[static_cast<size_t>(y) * (width * channels + 1)];
        // Filter 0 stores bytes unchanged, so the row compares directly with the pixels.
        EXPECT_EQ(row[0], 0) << "filter of row " << y;
        EXPECT_TRUE(std::equal(row + 1, row + 1 + width * channels,
                               pixels.begin() + static_cast<ptrdiff_t>(y) * width * channels))
            << "row " << y;
    }
}

#if defined(HAVE_LIBPNG)
TEST_P(PngOverZlib, LibpngReadsBackThePixels) {
    const int channels = GetParam(), width = 31, height = 17;
    const std::vector<uint8_t> pixels = testPixels(width, height, channels);
    ASSERT_TRUE(writePngOverZlib(path.c_str(), pixels.data(), width, height, channels));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
    // Chosen after the begin call, which sets the file's own format, and before the buffer is
    // sized from it.
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
    EXPECT_EQ(read, pixels);
}
#endif

INSTANTIATE_TEST_SUITE_P(GreyAndRgb, PngOverZlib, ::testing::Values(1, 3));

TEST(PngOverZlibRefuses, WhatIsNotAPicture) {
    const uint8_t pixel[3] = {1, 2, 3};
    const std::string path = (std::filesystem::temp_directory_path() / "png-refused.png").string();
    // Three bytes are enough for one pixel of up to three channels, so each call has a single
    // thing wrong.
    EXPECT_FALSE(writePngOverZlib(path.c_str(), pixel, 1, 1, 2));  // two channels
    EXPECT_FALSE(writePngOverZlib(path.c_str(), pixel, 0, 1, 3));
    EXPECT_FALSE(writePngOverZlib(path.c_str(), nullptr, 1, 1, 3));
    // All three calls share the path, so a file left by any of them fails here.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
