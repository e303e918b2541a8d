// PNG output through libpng: its simplified interface for the build's own
// pictures, its row interface (with the compression chosen) for captured frames.
// Where there is no libpng (INTRO_PNG_OVER_ZLIB, the Windows build), the small
// writer over zlib does both.
#include "png_file.h"

#if defined(INTRO_PNG_OVER_ZLIB)
#include "png_over_zlib.h"
#else
#include <png.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#if !defined(INTRO_PNG_OVER_ZLIB)
bool writePngBytes(const char* path, const uint8_t* pixels, int width, int height, int channels) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    if (channels != 1 && channels != 3) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    const int written = png_image_write_to_file(&image, path, 0, pixels, 0, nullptr);
    png_image_free(&image);
    return written != 0;
}

#else
bool writePngBytes(const char* path, const uint8_t* pixels, int width, int height, int channels) {
    return writePngOverZlib(path, pixels, width, height, channels);
}
#endif

void toRgbBytes(const uint32_t* pixels, size_t count, uint8_t* rgb) {
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
}

bool writePng(const char* path, const uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    toRgbBytes(pixels, rgb.size() / 3, rgb.data());
    return writePngBytes(path, rgb.data(), width, height, 3);
}

#if !defined(INTRO_PNG_OVER_ZLIB)
namespace {

// libpng's output callback: appends to the vector, which encodePng sized for
// the worst case, so it never grows here (an allocation failing inside
// libpng's C frames could not unwind through them).
void appendBytes(png_structp write, png_bytep bytes, size_t count) {
    auto& png = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(write));
    if (png.capacity() - png.size() < count) png_error(write, "PNG larger than its bound");
    png.insert(png.end(), bytes, bytes + count);
}

void flushNothing(png_structp) {}

// Rows of RGB bytes through libpng's row interface; false after a libpng error.
bool encodeRows(png_structp write, png_infop info, const uint32_t* pixels, int width, int height,
                int level, uint8_t* row) {
    if (setjmp(png_jmpbuf(write))) return false;
    png_set_IHDR(write, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(write, level);
    // The left-neighbour filter alone costs one subtraction a byte and gives
    // most of what the adaptive choice gives on these pictures.
    png_set_filter(write, PNG_FILTER_TYPE_BASE,
                   level <= PNG_FAST_LEVEL ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
    png_write_info(write, info);
    for (int y = 0; y < height; ++y) {
        toRgbBytes(pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width), row);
        png_write_row(write, row);
    }
    png_write_end(write, nullptr);
    return true;
}

}  // namespace

bool encodePng(const uint32_t* pixels, int width, int height, int level,
               std::vector<uint8_t>& png) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    level = std::clamp(level, PNG_FAST_LEVEL, PNG_SMALLEST_LEVEL);
    const size_t raw = (static_cast<size_t>(width) * 3 + 1) * height;
    png.clear();
    png.reserve(raw + raw / 1000 * 2 + 4096);  // zlib's stored blocks, chunk headers
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = write == nullptr ? nullptr : png_create_info_struct(write);
    bool encoded = false;
    if (info != nullptr) {
        png_set_write_fn(write, &png, appendBytes, flushNothing);
        encoded = encodeRows(write, info, pixels, width, height, level, row.data());
    }
    png_destroy_write_struct(&write, &info);
    return encoded;
}

#else
bool encodePng(const uint32_t* pixels, int width, int height, int level,
               std::vector<uint8_t>& png) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    toRgbBytes(pixels, rgb.size() / 3, rgb.data());
    return encodePngOverZlib(rgb.data(), width, height, 3,
                             std::clamp(level, PNG_FAST_LEVEL, PNG_SMALLEST_LEVEL), png);
}
#endif

bool writePngFile(std::FILE* file, const uint32_t* pixels, int width, int height, int level) {
    static std::vector<uint8_t> png;  // kept from frame to frame: no allocation per frame
    if (file == nullptr || !encodePng(pixels, width, height, level, png)) return false;
    return std::fwrite(png.data(), 1, png.size(), file) == png.size();
}
