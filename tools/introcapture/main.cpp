// introcapture: renders the intro offline at a fixed frame rate, frame-exact
// and deterministic. It is the driven run (driver/driven_run.h) on the
// in-memory video device: each frame's pixels and the frames of sound it was
// shown for go to the outputs asked for. The random generator is seeded with
// a fixed value, so two runs give identical files.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "driver/driven_run.h"
#include "file_identity.h"
#include "frame_output.h"
#include "hash_log.h"
#include "intro_version.h"
#include "output_file.h"
#include "platform/memory/memory_video_device.h"
#include "platform/program_path.h"
#include "png_file.h"
#include "shared/framebuffer.h"
#include "shared/program_name.h"
#include "tool_shell.h"
#include "tool_support.h"
#include "wav_file.h"

namespace {

constexpr double MAX_SECONDS = 24 * 3600.0;

const char SYNOPSIS[] =
    "usage: introcapture [--fps N] [--from SEC] [--to SEC]\n"
    "                    [--png DIR [--png-level N] | --y4m FILE|- | --rgb FILE|-]\n"
    "                    [--wav FILE|-] [--hashes FILE|-] [--module FILE]\n"
    "\n"
    "Renders the intro offline, frame by frame, as it looks and sounds at N frames\n"
    "per second. Frames before --from are drawn but not written.\n"
    "\n";

const char EPILOGUE[] =
    "\n"
    "To make a video: introcapture --y4m - --wav music.wav | ffmpeg -i - -i music.wav out.mp4\n"
    "or, letting ffmpeg convert the colours: introcapture --rgb - --wav music.wav |\n"
    "  ffmpeg -f rawvideo -pixel_format rgb24 -video_size 512x384 -framerate 60 -i -\n"
    "  -i music.wav out.mp4\n";

struct Options {
    int32_t fps = DRIVEN_FPS;
    int32_t pngLevel = PNG_FAST_LEVEL;
    double from = 0.0;
    double to = TIMELINE_PASS_SECONDS;
    std::string png, y4m, rgb, wav, hashes;
    std::string module;  // empty: floop.xm here, else the installed copy
};

Options requested;  // what the command line asked for

const ToolOption OPTIONS[] = {
    {"--fps", "N", "frames per second, 1 to 1000 (default 60)",
     WholeNumberValue{&requested.fps, 1, MAX_DRIVEN_FPS}},
    {"--from", "SEC", "first second written (default 0)",
     SecondsValue{&requested.from, 0, false, MAX_SECONDS}},
    {"--to", "SEC", "end of the span written (default 166.667, one pass)",
     SecondsValue{&requested.to, 0, false, MAX_SECONDS}},
    {"--png", "DIR", "write frame_000000.png, ... into DIR (numbered from --from)",
     FileNameValue{&requested.png}},
    {"--png-level", "N",
     "PNG compression, 1 (fastest, the default) to 9 (files about\n"
     "a fifth smaller, encoded some 40 times slower); the pixels\n"
     "are the same at every level",
     WholeNumberValue{&requested.pngLevel, PNG_FAST_LEVEL, PNG_SMALLEST_LEVEL}},
    {"--y4m", "FILE", "write a Y4M video stream to FILE, or to standard output for -",
     FileNameValue{&requested.y4m}},
    {"--rgb", "FILE",
     "write raw frames to FILE (- for standard output): 512x384\n"
     "pixels of 3 bytes R, G, B, top row first, no header; for\n"
     "ffmpeg -f rawvideo -pixel_format rgb24 -video_size 512x384\n"
     "-framerate N -i FILE",
     FileNameValue{&requested.rgb}},
    {"--wav", "FILE",
     "also write the music heard over the same span (- for\n"
     "standard output)",
     FileNameValue{&requested.wav}},
    {"--hashes", "FILE",
     "write a line per frame: frame, seconds, timeline clock, music\n"
     "row, a hash of its pixels and of all the sound so far (- for\n"
     "standard output); at least one of --png, --y4m, --rgb,\n"
     "--hashes; at most one output can be -",
     FileNameValue{&requested.hashes}},
    {"--module", "FILE",
     "the music (default floop.xm in the working folder, else the\n"
     "installed copy)",
     FileNameValue{&requested.module}},
};

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

int64_t firstWrittenFrame(const Options& options) {
    return std::llround(options.from * options.fps);
}

int64_t endFrame(const Options& options) {
    return std::llround(options.to * options.fps);
}

// The frames of sound the span written holds.
uint64_t spanSoundFrames(const Options& options) {
    return static_cast<uint64_t>(soundFramesBefore(endFrame(options), options.fps) -
                                 soundFramesBefore(firstWrittenFrame(options), options.fps));
}

// The whole span is checked before anything is rendered or written: it must
// hold a frame, and its sound must fit a WAV file's 32-bit sizes.
std::string checkSpan(const Options& options) {
    const int64_t first = firstWrittenFrame(options), end = endFrame(options);
    if (end <= first) {
        return "--from " + formatSeconds(options.from) + " to --to " + formatSeconds(options.to) +
               " holds no whole frame at " + std::to_string(options.fps) + " frames per second";
    }
    if (!options.wav.empty() && spanSoundFrames(options) > MAX_WAV_FRAMES) {
        return "--from to --to is too long for a WAV file: at most " +
               std::to_string(MAX_WAV_FRAMES / INTRO_OUTPUT_RATE) + " s at " +
               std::to_string(INTRO_OUTPUT_RATE) + " Hz";
    }
    return "";
}

// The options together, once each has landed; an error message, or "".
std::string checkOptions(const std::vector<std::string>& operands, const Options& options) {
    if (!operands.empty()) return "unexpected argument " + operands.front();
    const int frameOutputs = !options.png.empty() + !options.y4m.empty() + !options.rgb.empty();
    if (frameOutputs > 1) return "give only one of --png, --y4m and --rgb";
    if (frameOutputs == 0 && options.hashes.empty()) return "give --png, --y4m, --rgb or --hashes";
    const int toStdout = (options.y4m == "-") + (options.rgb == "-") + (options.hashes == "-") +
                         (options.wav == "-");
    if (toStdout > 1) return "only one output can be -";
    if (options.to <= options.from) return "--to must come after --from";
    return checkSpan(options);
}

struct Capture {
    FrameOutput frames;
    WavWriter wav;
    bool writesWav;
    bool writesFrames;
    HashLog hashes;
    std::string failedPath;  // the output whose write failed first, and why
    int error;
};

// Outputs that would write over the module or over each other (each PNG
// frame included) are refused before any is opened.
std::string refuseClashes(const Options& options, const std::string& module) {
    std::vector<NamedPath> paths{namePath("", module)};
    // Every file option but the module is an output, named by its option.
    for (const ToolOption& option : OPTIONS) {
        const auto* file = std::get_if<FileNameValue>(&option.value);
        if (file == nullptr || file->field == &requested.module || file->field->empty()) continue;
        paths.push_back(namePath(option.name, *file->field));
    }
    std::string clash = findSameFile(paths);
    if (clash.empty() && !options.png.empty()) {
        clash = findFrameClash(options.png, endFrame(options) - firstWrittenFrame(options), paths);
    }
    return clash;
}

// The one frame output asked for (PNG folder, Y4M or RGB stream); empty when none.
const std::string& framePath(const Options& options) {
    if (!options.y4m.empty()) return options.y4m;
    if (!options.rgb.empty()) return options.rgb;
    return options.png;
}

std::string openFrameOutput(const Options& options, Capture& capture) {
    capture.writesFrames = !framePath(options).empty();
    if (!capture.writesFrames) return "";
    bool opened = false;
    if (!options.y4m.empty()) {
        opened = openY4m(capture.frames, options.y4m, options.fps);
    } else if (!options.rgb.empty()) {
        opened = openRgb(capture.frames, options.rgb);
    } else {
        opened = openPngDirectory(capture.frames, options.png, options.pngLevel);
    }
    if (opened) return "";
    return "cannot write " + framePath(options) + ": " + std::strerror(errno);
}

std::string openOutputs(const Options& options, Capture& capture) {
    std::string error = openFrameOutput(options, capture);
    if (!error.empty()) return error;
    capture.writesWav = !options.wav.empty();
    // Beside a streamed picture the WAV is live: the reader of the stream
    // reads it by its name while it grows (the video recipe), and its header
    // says how long it will be.
    const bool live = capture.frames.stream.stream;
    if (capture.writesWav && !openWav(capture.wav, options.wav.c_str(), INTRO_OUTPUT_RATE, live,
                                      spanSoundFrames(options))) {
        return "cannot write " + options.wav + ": " + std::strerror(errno);
    }
    if (capture.writesWav && !capture.wav.output.stream && capture.frames.stream.stream) {
        capture.frames.lagFrames = std::min(
            MAX_LAG_FRAMES, static_cast<int32_t>(std::lround(SOUND_LEAD_SECONDS * options.fps)));
    }
    if (!options.hashes.empty() && !openHashLog(capture.hashes, options.hashes)) {
        return "cannot write " + options.hashes + ": " + std::strerror(errno);
    }
    return "";
}

bool noteFailure(Capture& capture, const std::string& path, int error) {
    if (capture.failedPath.empty()) {
        capture.failedPath = path;
        capture.error = error;
    }
    return false;
}

// Writes a captured frame (index within the span written; frame counted from
// the start) and its sound to every output asked for.
bool writeCaptured(Capture& capture, const Options& options, int64_t index, int64_t frame,
                   int32_t row, const int16_t* sound, uint32_t soundFrames) {
    if (capture.writesFrames && !writeFrame(capture.frames, framebuffer, index)) {
        return noteFailure(capture, framePath(options), errno);
    }
    // The WAV goes out frame by frame: a reader may be following it as it grows.
    if (capture.writesWav &&
        (!writeWavFrames(capture.wav, sound, soundFrames) || !flushWav(capture.wav))) {
        return noteFailure(capture, options.wav, capture.wav.error);
    }
    if (capture.hashes.output.file != nullptr &&
        !writeHashLine(capture.hashes, frame, options.fps, timelineClock, row, framebuffer, sound,
                       soundFrames)) {
        return noteFailure(capture, options.hashes, errno);
    }
    return true;
}

// One driven frame, written once the span asked for has begun.
bool captureFrame(Capture& capture, const Options& options, int64_t firstWritten) {
    const int64_t frame = driveFrame();
    if (frame < firstWritten) return true;
    return writeCaptured(capture, options, frame - firstWritten, frame, drivenRun.row,
                         drivenRun.share, drivenRun.shareFrames);
}

bool renderFrames(Capture& capture, const Options& options) {
    const int64_t firstWritten = firstWrittenFrame(options);
    const int64_t end = endFrame(options);
    ProgressBar progress = makeProgressBar();
    bool written = true;
    for (int64_t frame = 0; frame < end && written && stopSignal() == 0; ++frame) {
        written = captureFrame(capture, options, firstWritten);
        char detail[32];
        std::snprintf(detail, sizeof detail, "%.1f s", static_cast<double>(frame) / options.fps);
        showProgress(progress, static_cast<double>(frame + 1) / end, detail, false);
    }
    showProgress(progress, 1.0, "done", true);
    return written;
}

bool closeOutputs(Capture& capture, const Options& options) {
    bool closed = true;
    if (!closeFrameOutput(capture.frames)) closed = noteFailure(capture, framePath(options), errno);
    if (!closeHashLog(capture.hashes)) closed = noteFailure(capture, options.hashes, errno);
    if (capture.writesWav && !finishWav(capture.wav)) {
        closed = noteFailure(capture, options.wav, capture.wav.error);
    }
    return closed;
}

// Every output in place, once all of them are complete.
bool keepOutputs(Capture& capture, const Options& options) {
    if (!keepOutputFile(capture.frames.stream)) {
        return noteFailure(capture, framePath(options), errno);
    }
    if (!keepOutputFile(capture.hashes.output)) return noteFailure(capture, options.hashes, errno);
    if (capture.writesWav && !keepWav(capture.wav)) {
        return noteFailure(capture, options.wav, capture.wav.error);
    }
    return true;
}

// The module is loaded (by the intro's own start-up) before any output is
// opened, so a capture that cannot start leaves nothing behind.
int capture(const Options& options) {
    DrivenSetup setup{memoryVideoDevice(), options.fps};
    const std::string module = options.module.empty() ? MODULE_FILE_NAME : options.module;
    setup.moduleFile = module.c_str();
    char installedModule[PATH_MAX];
    if (options.module.empty() && installedModulePathOfThisProgram(
                                      MODULE_FILE_NAME, installedModule, sizeof installedModule)) {
        setup.installedModuleFile = installedModule;  // as the installed intro finds it
    }
    // The module start-up will read: the installed copy when there is none here.
    const bool installedUsed =
        setup.installedModuleFile != nullptr && identifyFile(module).missing.size() > 0;
    std::string error = refuseClashes(options, installedUsed ? installedModule : module);
    if (!error.empty()) return usageError(error);
    resetMemoryVideo();
    setup.programName = programName();
    if (startDrivenRun(setup) != 0) return EXIT_FAILED;  // the reason is on stderr already

    Capture capture{};
    OutputsUnlessKept outputs{[&capture] {
        discardFrameOutput(capture.frames);
        discardWav(capture.wav);
        discardHashLog(capture.hashes);
    }};
    error = openOutputs(options, capture);
    if (!error.empty()) {
        finishDrivenRun();
        return failure(error);
    }
    const bool rendered = renderFrames(capture, options);
    finishDrivenRun();
    if (stopSignal() != 0) return stopped();
    const bool closed = rendered && closeOutputs(capture, options) && keepOutputs(capture, options);
    if (!closed) {
        return failure("cannot write " + capture.failedPath + ": " + std::strerror(capture.error));
    }
    outputs.keep = true;
    return 0;
}

int run(const std::vector<std::string>& operands) {
    const std::string error = checkOptions(operands, requested);
    if (!error.empty()) return usageError(error);
    return capture(requested);
}

}  // namespace

int main(int argc, char** argv) {
    return runTool({"introcapture", SYNOPSIS, OPTIONS, std::size(OPTIONS), EPILOGUE, run}, argc,
                   argv);
}
