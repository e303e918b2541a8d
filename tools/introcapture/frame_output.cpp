// PNG frames through the shared writer; Y4M written here: a text header, then
// per frame "FRAME" and the Y, Cb and Cr planes in studio range (BT.601).
#include "frame_output.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "png_file.h"
#include "shared/framebuffer.h"

namespace {

// The conversion is built for AVX2 and for the base target; the loader picks.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__)
#define PLANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PLANE_CLONES
#endif

// One plane's row of the 8.8 matrix and its offset.
struct PlaneWeights {
    int32_t red, green, blue, offset;
};

// The rows of toYcc, in plane order.
constexpr PlaneWeights Y_WEIGHTS{66, 129, 25, 16};
constexpr PlaneWeights CB_WEIGHTS{-38, -74, 112, 128};
constexpr PlaneWeights CR_WEIGHTS{112, -94, -18, 128};

// toYcc for one plane: one output per loop and pointers that cannot alias,
// so the compiler vectorises it (one pass writing three planes it cannot).
PLANE_CLONES void convertPlane(const uint32_t* __restrict pixels, int32_t count, PlaneWeights w,
                               uint8_t* __restrict plane) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = static_cast<int32_t>((pixels[i] >> 16) & 0xFF);
        const int32_t g = static_cast<int32_t>((pixels[i] >> 8) & 0xFF);
        const int32_t b = static_cast<int32_t>(pixels[i] & 0xFF);
        plane[i] =
            static_cast<uint8_t>(((w.red * r + w.green * g + w.blue * b + 128) >> 8) + w.offset);
    }
}

bool writeY4mFrame(std::FILE* stream, const uint32_t* pixels) {
    static std::vector<uint8_t> planes(3 * static_cast<size_t>(PIXEL_COUNT));
    toY4mPlanes(pixels, PIXEL_COUNT, planes.data());
    return std::fputs("FRAME\n", stream) >= 0 &&
           std::fwrite(planes.data(), 1, planes.size(), stream) == planes.size();
}

}  // namespace

// BT.601 studio-range conversion in 8.8 fixed point, as video tools expect
// from a Y4M stream without colour tags.
Ycc toYcc(uint32_t pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return {static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
            static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
            static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

void toY4mPlanes(const uint32_t* pixels, int32_t count, uint8_t* planes) {
    convertPlane(pixels, count, Y_WEIGHTS, planes);
    convertPlane(pixels, count, CB_WEIGHTS, planes + count);
    convertPlane(pixels, count, CR_WEIGHTS, planes + 2 * static_cast<size_t>(count));
}

bool openY4m(FrameOutput& output, const std::string& path, int32_t fps) {
    output.fps = fps;
    output.y4mIsStdout = path == "-";
    output.y4m = output.y4mIsStdout ? stdout : std::fopen(path.c_str(), "wb");
    if (output.y4m == nullptr) return false;
    return std::fprintf(output.y4m, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", SCREEN_WIDTH,
                        SCREEN_HEIGHT, fps) > 0;
}

bool openPngDirectory(FrameOutput& output, const std::string& directory) {
    output.pngDirectory = directory;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        errno = error.value();
        return false;
    }
    if (!std::filesystem::is_directory(directory)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool writeFrame(FrameOutput& output, const uint32_t* pixels, int64_t index) {
    if (output.y4m != nullptr) return writeY4mFrame(output.y4m, pixels);
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(index));
    return writePng((output.pngDirectory + name).c_str(), pixels, SCREEN_WIDTH, SCREEN_HEIGHT);
}

bool closeFrameOutput(FrameOutput& output) {
    if (output.y4m == nullptr) return true;
    bool ok = std::fflush(output.y4m) == 0 && std::ferror(output.y4m) == 0;
    if (!output.y4mIsStdout) ok = std::fclose(output.y4m) == 0 && ok;
    output.y4m = nullptr;
    return ok;
}
