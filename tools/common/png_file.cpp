// PNG output through libpng's simplified write interface, or through the
// small writer over zlib where there is no libpng (INTRO_PNG_OVER_ZLIB).
#include "png_file.h"

#if defined(INTRO_PNG_OVER_ZLIB)
#include "png_over_zlib.h"
#else
#include <png.h>
#endif

#include <cstring>
#include <vector>

#if defined(INTRO_PNG_OVER_ZLIB)
bool writePngBytes(const char* path, const uint8_t* pixels, int width, int height, int channels) {
    return writePngOverZlib(path, pixels, width, height, channels);
}
#else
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
#endif

bool writePng(const char* path, const uint32_t* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        rgb[3 * i + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return writePngBytes(path, rgb.data(), width, height, 3);
}
