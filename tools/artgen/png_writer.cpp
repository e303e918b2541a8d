// PNG output through libpng.
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

// Once the file is open, success and failure share one path through the cleanup: libpng writes
// header, rows and trailer in that order, the result turns true only after the trailer, and
// closing the file can still revoke it.
bool writePng(const std::string& path, const uint8_t* pixels, int width, int height, int channels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;  // read again after a jump back from libpng
    // libpng reports its errors by jumping back here.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            // Rows are packed without padding: at 512 RGB pixels, row 2 starts at byte 3072.
            // Casting y first makes the whole product size_t.
            png_write_row(png, pixels + static_cast<size_t>(y) * width * channels);
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at this point, so a failed close means a failed
    // write.
    if (std::fclose(file) != 0) written = false;
    if (!written) std::fprintf(stderr, "artgen: writing %s failed\n", path.c_str());
    return written;
}
