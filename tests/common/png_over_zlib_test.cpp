// The PNG writer over zlib: the file's chunks are whole and checked, the
// pixels read back are the ones written, and where libpng is built, its bytes
// are libpng's own at every level for a frame of the intro.
#include "png_over_zlib.h"

#include <gtest/gtest.h>
#include <zlib.h>

#if __has_include(<png.h>)
#include <png.h>
// Without the libpng header this stays undefined: the read-back and byte-equality tests drop out,
// and the zlib checks and the refusals still run.
#define HAVE_LIBPNG 1
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "compose/example_modules.h"
#include "compose/xm_writer.h"
#include "driver/driven_run.h"
#include "platform/memory/memory_video_device.h"
#include "png_file.h"
#include "shared/framebuffer.h"
#include "support/module_state.h"
#include "support/temporary_folder.h"

namespace {

// PNG stores its numbers most significant byte first, so 00 00 00 0D reads as 13. Each byte is
// widened to uint32_t before its shift, because a plain uint8_t promotes to int and a top byte of
// 0x80 or more would reach the sign bit. The caller makes sure four bytes can be read.
uint32_t bigEndian(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// A file that cannot be opened comes back empty, which chunksOf then reports as a bad signature.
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
    // The size test comes first so that a short file is never compared past its end.
    EXPECT_TRUE(file.size() >= 8 && std::equal(signature, signature + 8, file.begin()));
    size_t at = 8;
    // Twelve bytes are the smallest chunk: length, type and CRC at four bytes each around an empty
    // payload, as in IEND.
    while (at + 12 <= file.size()) {
        const uint32_t length = bigEndian(&file[at]);
        // The length comes from the file, so it is checked before anything is read through it.
        // Stopping here leaves at short of the file's size, and the check after the loop fails.
        if (at + 12 + length > file.size()) break;
        const uint8_t* type = &file[at + 4];
        // The CRC covers the type and the payload but not the length field, hence 4 + length bytes
        // from the type on.
        const uLong crc = crc32(0, type, 4 + length);
        EXPECT_EQ(bigEndian(type + 4 + length), static_cast<uint32_t>(crc)) << "chunk at " << at;
        chunks.push_back({std::string(type, type + 4), {type + 4, type + 4 + length}});
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return chunks;
}

std::vector<uint8_t> testPixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    // Since i * 37 alone repeats every 256 bytes, i / 7 shifts each repeat: byte 0 is 0 and byte
    // 256 is 36.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return pixels;
}

// The parameter is the channel count. It is part of the file name, so the grey and RGB instances
// do not write over each other.
class PngOverZlib : public ::testing::TestWithParam<int> {
protected:
    std::string path = (std::filesystem::temp_directory_path() /
                        ("png-over-zlib-" + std::to_string(GetParam()) + ".png"))
                           .string();
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_P(PngOverZlib, ChunksAreWholeAndTheRowsInflateToFilteredRows) {
    const int channels = GetParam(), width = 13, height = 5;  // odd sizes: no row padding
    const std::vector<uint8_t> pixels = testPixels(width, height, channels);
    ASSERT_TRUE(writePngOverZlib(path.c_str(), pixels.data(), width, height, channels));
    const std::vector<Chunk> chunks = chunksOf(readFile(path));
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    std::vector<uint8_t> stream;
    // The zlib stream may be split between IDAT chunks at any byte, so the payloads are joined in
    // file order before inflating.
    for (size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].type, "IDAT");
        stream.insert(stream.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    const std::vector<uint8_t>& header = chunks[0].data;
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(bigEndian(&header[0]), 13u);
    EXPECT_EQ(bigEndian(&header[4]), 5u);
    EXPECT_EQ(header[8], 8);                      // bits per channel
    EXPECT_EQ(header[9], channels == 1 ? 0 : 2);  // grey or truecolour
    // Each row carries one filter byte before its pixels: RGB takes (13 * 3 + 1) * 5 = 200 bytes,
    // grey 70.
    std::vector<uint8_t> rows(static_cast<size_t>(width * channels + 1) * height);
    // Holds the capacity going in and the inflated length coming out. A stream that is too long
    // fails uncompress, and one too short fails the size check after it.
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, stream.data(), stream.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int y = 0; y < height; ++y)
        EXPECT_LT(rows[static_cast<size_t>(y) * (width * channels + 1)], 5)
            << "filter of row " << y;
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
    // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 527 bytes for
    // grey, 1581 for RGB.
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
    EXPECT_EQ(read, pixels);
}
#endif

INSTANTIATE_TEST_SUITE_P(GreyAndRgb, PngOverZlib, ::testing::Values(1, 3));

#if defined(HAVE_LIBPNG)
// A frame of the intro as introcapture takes it, at seconds into the run.
std::vector<uint32_t> introFrame(int32_t seconds) {
    const std::filesystem::path folder = makeTemporaryFolder("png-frame");
    const std::string module = (folder / "floop.xm").string();
    const std::vector<uint8_t> bytes = writeXm(example_modules::rowMapModule());
    // The stream is a temporary, so the module is flushed and closed at the end of this statement,
    // before the run starts.
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    resetModuleState();
    constexpr int32_t FPS = 1;
    DrivenSetup setup{memoryVideoDevice(), FPS};
    setup.moduleFile = module.c_str();
    std::vector<uint32_t> frame;
    // When the run does not start, frame stays empty and the caller's size assertion fails; the
    // folder is removed either way.
    if (startDrivenRun(setup) == 0) {
        while (driveFrame() < int64_t{seconds} * FPS) {
        }
        // Copied out because the framebuffer is one global that the next run draws into again.
        frame.assign(framebuffer, framebuffer + PIXEL_COUNT);
        finishDrivenRun();
    }
    std::filesystem::remove_all(folder);
    return frame;
}

// What introcapture.exe writes is what the Linux build writes, level by level,
// for pictures of the intro's kinds (text on black, a 3D scene) and for a
// small picture, whose deflate window libpng narrows.
TEST(PngOverZlibBytes, AreLibpngsAtEveryLevel) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> pictures;
    for (const int32_t seconds : {3, 45, 100})
        pictures.emplace_back(std::to_string(seconds) + " s", introFrame(seconds));
    std::vector<uint32_t> small(31 * 17);
    // The multiplier is odd, so all 527 colours differ in their low 24 bits; pixel 1 becomes
    // 0x3779B1.
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    pictures.emplace_back("31x17", small);
    for (const auto& [name, pixels] : pictures) {
        const bool isSmall = pixels.size() == small.size();
        const int width = isSmall ? 31 : SCREEN_WIDTH, height = isSmall ? 17 : SCREEN_HEIGHT;
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height) << name;
        // A blank or nearly blank frame would make the byte comparison prove little.
        EXPECT_GT(std::set<uint32_t>(pixels.begin(), pixels.end()).size(), 16u) << name;
        std::vector<uint8_t> rgb(pixels.size() * 3);
        toRgbBytes(pixels.data(), pixels.size(), rgb.data());
        // The left-neighbour filter alone and the adaptive choice; zlib's fast
        // and lazy matching; the level of the build's own pictures.
        for (const int level : {PNG_FAST_LEVEL, 2, 6, PNG_SMALLEST_LEVEL}) {
            std::vector<uint8_t> byLibpng, overZlib;
            ASSERT_TRUE(encodePng(pixels.data(), width, height, level, byLibpng));
            ASSERT_TRUE(encodePngOverZlib(rgb.data(), width, height, 3, level, overZlib));
            EXPECT_EQ(overZlib.size(), byLibpng.size()) << name << " at level " << level;
            EXPECT_TRUE(overZlib == byLibpng) << name << " at level " << level;
        }
    }
}
#endif

TEST(PngOverZlibRefuses, WhatIsNotAPicture) {
    const uint8_t pixel[3] = {1, 2, 3};
    const std::string path = (std::filesystem::temp_directory_path() / "png-refused.png").string();
    EXPECT_FALSE(writePngOverZlib(path.c_str(), pixel, 1, 1, 2));  // two channels
    EXPECT_FALSE(writePngOverZlib(path.c_str(), pixel, 0, 1, 3));
    EXPECT_FALSE(writePngOverZlib(path.c_str(), nullptr, 1, 1, 3));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
