// The PNG pass of introcapture: encoding the intro's own frames (a sample
// spread over one pass) at the fast level captures use by default and at the
// smallest, beside libpng's simplified writer at its default compression and
// with its PNG_IMAGE_FLAG_FAST, which introcapture used before. bytes_per_frame
// is the file size; the pixels are the same in every form (tests/common).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "driver/driven_run.h"
#include "frame_memcpy.h"
#include "platform/memory/memory_video_device.h"
#include "png_file.h"
#include "shared/framebuffer.h"

namespace {

constexpr int32_t SAMPLE_FPS = 5;            // a pass in about 830 frames
constexpr int64_t SAMPLE_EVERY_FRAMES = 64;  // 13 frames from title to closing

// The sampled frames, drawn once per program; empty when floop.xm is not built.
const std::vector<std::vector<uint32_t>>& sampleFrames() {
    static std::vector<std::vector<uint32_t>> frames;
    static bool drawn = false;
    if (drawn) return frames;
    drawn = true;
    const std::filesystem::path module = std::filesystem::path(INTRO_BUILD_DIR) / "floop.xm";
    if (!std::filesystem::exists(module)) return frames;
    resetMemoryVideo();
    DrivenSetup setup{memoryVideoDevice(), SAMPLE_FPS};
    setup.moduleFile = module.c_str();
    if (startDrivenRun(setup) != 0) return frames;
    const int64_t passFrames = static_cast<int64_t>(TIMELINE_PASS_SECONDS * SAMPLE_FPS);
    for (int64_t frame = 0; frame < passFrames; ++frame) {
        driveFrame();
        if (frame % SAMPLE_EVERY_FRAMES == SAMPLE_EVERY_FRAMES / 2)
            frames.emplace_back(framebuffer, framebuffer + PIXEL_COUNT);
    }
    finishDrivenRun();
    return frames;
}

// libpng's simplified writer into memory, as introcapture wrote frames before.
size_t encodeSimplified(const std::vector<uint32_t>& frame, int flags, std::vector<uint8_t>& rgb,
                        std::vector<uint8_t>& png) {
    toRgbBytes(frame.data(), frame.size(), rgb.data());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = SCREEN_WIDTH;
    image.height = SCREEN_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    image.flags = static_cast<png_uint_32>(flags);
    png_alloc_size_t size = png.size();
    const bool written =
        png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written ? size : 0;
}

template <typename Encode>
void encodeSample(benchmark::State& state, Encode encode) {
    const auto& frames = sampleFrames();
    if (frames.empty()) {
        state.SkipWithError("floop.xm is not built");
        return;
    }
    size_t bytes = 0, encoded = 0;
    for (auto _ : state) {
        for (const auto& frame : frames) {
            const size_t size = encode(frame);
            if (size == 0) {
                state.SkipWithError("encoding failed");
                return;
            }
            bytes += size;
            ++encoded;
        }
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(encoded);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(encoded), benchmark::Counter::kIsRate);
}

void BM_PngLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::vector<uint8_t> png;
    encodeSample(state, [&](const std::vector<uint32_t>& frame) {
        return encodePng(frame.data(), SCREEN_WIDTH, SCREEN_HEIGHT, level, png) ? png.size() : 0;
    });
}
BENCHMARK(BM_PngLevel)
    ->Arg(PNG_FAST_LEVEL)
    ->Arg(6)
    ->Arg(PNG_SMALLEST_LEVEL)
    ->Unit(benchmark::kMillisecond);

void BM_PngSimplified(benchmark::State& state) {
    const int flags = state.range(0) != 0 ? PNG_IMAGE_FLAG_FAST : 0;
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(PIXEL_COUNT));
    std::vector<uint8_t> png(4 * static_cast<size_t>(PIXEL_COUNT));
    encodeSample(state, [&](const std::vector<uint32_t>& frame) {
        return encodeSimplified(frame, flags, rgb, png);
    });
}
// 0: the default compression (introcapture before); 1: PNG_IMAGE_FLAG_FAST.
BENCHMARK(BM_PngSimplified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MemcpyFrame);

}  // namespace
