// PNG frames through the shared writer; Y4M written here: a text header, then
// per frame "FRAME" and the Y, Cb and Cr planes in studio range (BT.601); raw
// RGB as the bytes of each frame and nothing else.
#include "frame_output.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "png_file.h"
#include "shared/framebuffer.h"
#include "utf8_path.h"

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

// A stream frame as its bytes: Y4M's "FRAME" line and three planes, or RGB.
void encodeStreamFrame(const FrameOutput& output, const uint32_t* pixels,
                       std::vector<uint8_t>& bytes) {
    constexpr char FRAME_LINE[] = "FRAME\n";
    const size_t line = output.rawRgb ? 0 : sizeof FRAME_LINE - 1;
    bytes.resize(line + 3 * static_cast<size_t>(PIXEL_COUNT));
    std::copy(FRAME_LINE, FRAME_LINE + line, bytes.begin());
    if (output.rawRgb) {
        toRgbBytes(pixels, PIXEL_COUNT, bytes.data());
    } else {
        toY4mPlanes(pixels, PIXEL_COUNT, bytes.data() + line);
    }
}

bool writeBytes(FrameOutput& output, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), output.stream.file) == bytes.size();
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

std::string frameName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
    return name;
}

std::string frameFileName(const std::string& directory, int64_t index) {
    return directory + "/" + frameName(index);
}

std::string frameFileName(const FrameOutput& output, int64_t index) {
    return frameFileName(output.pngDirectory, index);
}

// The index of a file named as frameName names it; false for any other name.
bool frameIndex(const std::string& name, int64_t& index) {
    constexpr size_t DIGITS_AT = 6;  // after "frame_"
    if (name.size() < DIGITS_AT + 6 || name.size() > 32) return false;
    index = 0;
    for (size_t i = DIGITS_AT; i < name.size() - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        index = 10 * index + (name[i] - '0');
    }
    return frameName(index) == name;
}

// The folders of the path that do not exist yet, outermost first. A name
// held by anything, a symbolic link that leads nowhere or in a loop included,
// or one that cannot be looked at, is not missing: it is never removed.
std::vector<std::string> missingDirectories(const std::filesystem::path& directory) {
    std::vector<std::string> missing;
    for (std::filesystem::path p = directory; !p.empty(); p = p.parent_path()) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(p, error);
        if (status.type() != std::filesystem::file_type::not_found) break;
        missing.insert(missing.begin(), utf8FromPath(p));
        if (p == p.parent_path()) break;
    }
    return missing;
}

}  // namespace

namespace {

bool writeStreamFrame(FrameOutput& output, const uint32_t* pixels) {
    static std::vector<uint8_t> bytes;
    encodeStreamFrame(output, pixels, bytes);
    return writeBytes(output, bytes);
}

bool writeOldestHeldFrame(FrameOutput& output) {
    const bool written = writeBytes(output, output.heldFrames.front());
    output.heldFrames.pop_front();
    return written;
}

// One frame through a temporary file renamed over the old frame, so the
// folder holds either the old frame or a complete new one.
bool writePngFrame(const std::string& path, const uint32_t* pixels, int32_t level) {
    OutputFile frame;
    if (!openOutputFile(frame, path)) return false;
    errno = 0;
    bool written = writePngFile(frame.file, pixels, SCREEN_WIDTH, SCREEN_HEIGHT, level);
    if (!written && errno == 0) errno = EIO;
    written = written && closeOutputFile(frame) && keepOutputFile(frame);
    if (!written) discardOutputFile(frame);
    return written;
}

}  // namespace

std::string findFrameClash(const std::string& directory, int64_t frameCount,
                           const std::vector<NamedPath>& paths) {
    int64_t index = 0;
    // What is in the folder already (files, symbolic and hard links) is known
    // by the file it leads to.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(directory), error)) {
        if (!frameIndex(utf8FromPath(entry.path().filename()), index) || index >= frameCount)
            continue;
        const NamedPath frame = namePath("--png", utf8FromPath(entry.path()));
        for (const NamedPath& path : paths) {
            if (sameFile(frame.identity, path.identity)) return clashMessage(path, frame);
        }
    }
    // A path that names nothing yet may name a frame still to be made.
    for (const NamedPath& path : paths) {
        if (path.identity.missing.empty()) continue;  // it exists: found above if it is a frame
        const std::string name = utf8FromPath(pathFromUtf8(path.path).filename());
        if (!frameIndex(name, index) || index >= frameCount) continue;
        const NamedPath frame = namePath("--png", frameFileName(directory, index));
        if (sameFile(frame.identity, path.identity)) return clashMessage(path, frame);
    }
    return "";
}

bool openY4m(FrameOutput& output, const std::string& path, int32_t fps) {
    output.fps = fps;
    if (!openOutputFile(output.stream, path)) return false;
    return std::fprintf(output.stream.file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", SCREEN_WIDTH,
                        SCREEN_HEIGHT, fps) > 0;
}

bool openRgb(FrameOutput& output, const std::string& path) {
    output.rawRgb = true;
    return openOutputFile(output.stream, path);
}

bool openPngDirectory(FrameOutput& output, const std::string& directory, int32_t level) {
    output.pngDirectory = directory;
    output.pngLevel = level;
    output.createdDirectories = missingDirectories(pathFromUtf8(directory).lexically_normal());
    std::error_code error;
    std::filesystem::create_directories(pathFromUtf8(directory), error);
    if (error) {
        errno = error.value();
        return false;
    }
    if (!std::filesystem::is_directory(pathFromUtf8(directory))) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool writeFrame(FrameOutput& output, const uint32_t* pixels, int64_t index) {
    if (output.stream.file != nullptr) {
        if (output.lagFrames == 0) return writeStreamFrame(output, pixels);
        output.heldFrames.emplace_back();
        encodeStreamFrame(output, pixels, output.heldFrames.back());
        if (static_cast<int32_t>(output.heldFrames.size()) <= output.lagFrames) return true;
        return writeOldestHeldFrame(output);
    }
    output.pngFrames = std::max(output.pngFrames, index + 1);
    return writePngFrame(frameFileName(output, index), pixels, output.pngLevel);
}

bool closeFrameOutput(FrameOutput& output) {
    while (!output.heldFrames.empty()) {
        if (!writeOldestHeldFrame(output)) return false;  // discardFrameOutput closes it
    }
    return closeOutputFile(output.stream);
}

void discardFrameOutput(FrameOutput& output) {
    discardOutputFile(output.stream);
    if (output.createdDirectories.empty()) return;
    std::error_code error;
    for (int64_t index = 0; index < output.pngFrames; ++index)
        std::filesystem::remove(pathFromUtf8(frameFileName(output, index)), error);
    // Innermost first; a folder that holds anything else stays.
    for (auto d = output.createdDirectories.rbegin(); d != output.createdDirectories.rend(); ++d)
        std::filesystem::remove(pathFromUtf8(*d), error);
    output.createdDirectories.clear();
}
