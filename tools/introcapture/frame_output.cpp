// PNG frames through the shared writer; Y4M written here: a text header, then
// per frame "FRAME" and the Y, Cb and Cr planes in studio range (BT.601).
#include "frame_output.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "png_file.h"
#include "shared/framebuffer.h"

namespace {

// The conversion is built for AVX2 and for the base target; the loader picks.
// Windows executables have no ifunc to choose a clone by, so the base build there.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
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

namespace {

std::string frameFileName(const FrameOutput& output, int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(index));
    return output.pngDirectory + name;
}

// The folders of the path that do not exist yet, outermost first.
std::vector<std::string> missingDirectories(const std::filesystem::path& directory) {
    std::vector<std::string> missing;
    std::error_code error;
    for (std::filesystem::path p = directory; !p.empty() && !std::filesystem::exists(p, error);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p.string());
        if (p == p.parent_path()) break;
    }
    return missing;
}

}  // namespace

bool openY4m(FrameOutput& output, const std::string& path, int32_t fps) {
    output.fps = fps;
    if (!openOutputFile(output.y4m, path)) return false;
    return std::fprintf(output.y4m.file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", SCREEN_WIDTH,
                        SCREEN_HEIGHT, fps) > 0;
}

bool openPngDirectory(FrameOutput& output, const std::string& directory) {
    output.pngDirectory = directory;
    output.createdDirectories =
        missingDirectories(std::filesystem::path(directory).lexically_normal());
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
    if (output.y4m.file != nullptr) return writeY4mFrame(output.y4m.file, pixels);
    errno = 0;
    const bool written =
        writePng(frameFileName(output, index).c_str(), pixels, SCREEN_WIDTH, SCREEN_HEIGHT);
    output.pngFrames = std::max(output.pngFrames, index + 1);
    if (!written && errno == 0) errno = EIO;
    return written;
}

bool closeFrameOutput(FrameOutput& output) {
    return closeOutputFile(output.y4m);
}

void discardFrameOutput(FrameOutput& output) {
    discardOutputFile(output.y4m);
    if (output.createdDirectories.empty()) return;
    std::error_code error;
    for (int64_t index = 0; index < output.pngFrames; ++index)
        std::filesystem::remove(frameFileName(output, index), error);
    // Innermost first; a folder that holds anything else stays.
    for (auto d = output.createdDirectories.rbegin(); d != output.createdDirectories.rend(); ++d)
        std::filesystem::remove(*d, error);
    output.createdDirectories.clear();
}
