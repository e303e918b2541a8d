// introcapture: renders the intro offline at a fixed frame rate, frame-exact
// and deterministic. It is the driven run (driver/driven_run.h) on the
// in-memory video device: each frame's pixels and the frames of sound it was
// shown for go to the outputs asked for. The random generator is seeded with
// a fixed value, so two runs give identical files.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "driver/driven_run.h"
#include "driver/module_path.h"
#include "frame_output.h"
#include "hash_log.h"
#include "intro_version.h"
#include "output_file.h"
#include "platform/memory/memory_video_device.h"
#include "shared/framebuffer.h"
#include "tool_support.h"
#include "wav_file.h"

namespace {

constexpr double MAX_SECONDS = 24 * 3600.0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: introcapture [--fps N] [--from SEC] [--to SEC] [--png DIR | --y4m FILE|-]\n"
    "                    [--wav FILE] [--hashes FILE|-] [--module FILE]\n"
    "\n"
    "Renders the intro offline, frame by frame, as it looks and sounds at N frames\n"
    "per second. Frames before --from are drawn but not written.\n"
    "\n"
    "  --fps N         frames per second, 1 to 1000 (default 60)\n"
    "  --from SEC      first second written (default 0)\n"
    "  --to SEC        end of the span written (default 166.667, one pass)\n"
    "  --png DIR       write frame_000000.png, ... into DIR (numbered from --from)\n"
    "  --y4m FILE      write a Y4M video stream to FILE, or to standard output for -\n"
    "  --wav FILE      also write the music heard over the same span (- for\n"
    "                  standard output)\n"
    "  --hashes FILE   write a line per frame: frame, seconds, timeline clock, music\n"
    "                  row, a hash of its pixels and of all the sound so far (- for\n"
    "                  standard output); at least one of --png, --y4m, --hashes;\n"
    "                  at most one output can be -\n"
    "  --module FILE   the music (default floop.xm in the working folder, else the\n"
    "                  installed copy)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "To make a video: introcapture --y4m - --wav music.wav | ffmpeg -i - -i music.wav out.mp4\n";

struct Options {
    int32_t fps = DRIVEN_FPS;
    double from = 0.0;
    double to = TIMELINE_PASS_SECONDS;
    std::string png, y4m, wav, hashes;
    std::string module = MODULE_FILE_NAME;
    bool moduleGiven = false;
    bool help = false;
    bool version = false;
};

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "introcapture: %s\n(introcapture --help shows the usage)\n",
                 message.c_str());
    return EXIT_USAGE;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "introcapture: %s\n", message.c_str());
    return EXIT_FAILED;
}

int64_t firstWrittenFrame(const Options& options) {
    return std::llround(options.from * options.fps);
}

int64_t endFrame(const Options& options) {
    return std::llround(options.to * options.fps);
}

// The whole span is checked before anything is rendered or written: it must
// hold a frame, and its sound must fit a WAV file's 32-bit sizes.
std::string checkSpan(const Options& options) {
    const int64_t first = firstWrittenFrame(options), end = endFrame(options);
    if (end <= first) {
        return "--from " + formatSeconds(options.from) + " to --to " + formatSeconds(options.to) +
               " holds no whole frame at " + std::to_string(options.fps) + " frames per second";
    }
    const int64_t soundFrames =
        soundFramesBefore(end, options.fps) - soundFramesBefore(first, options.fps);
    if (!options.wav.empty() && static_cast<uint64_t>(soundFrames) > MAX_WAV_FRAMES) {
        return "--from to --to is too long for a WAV file: at most " +
               std::to_string(MAX_WAV_FRAMES / INTRO_OUTPUT_RATE) + " s at " +
               std::to_string(INTRO_OUTPUT_RATE) + " Hz";
    }
    return "";
}

std::string parseSeconds(const std::string& name, const std::string& value, double& seconds) {
    if (!parseNumber(value, seconds) || seconds < 0 || seconds > MAX_SECONDS) {
        return name + " needs a number of seconds from 0 to 86400, not '" + value + "'";
    }
    return "";
}

// Applies one option and its value; an error message, or an empty string.
std::string applyOption(const std::string& name, const std::string& value, Options& options) {
    double number = 0;
    if (name == "--fps") {
        if (!parseNumber(value, number) || number != std::floor(number) || number < 1 ||
            number > MAX_DRIVEN_FPS) {
            return "--fps needs a whole number from 1 to 1000, not '" + value + "'";
        }
        options.fps = static_cast<int32_t>(number);
        return "";
    }
    if (name == "--from") return parseSeconds(name, value, options.from);
    if (name == "--to") return parseSeconds(name, value, options.to);
    if (value.empty()) return name + " needs a file name";
    if (name == "--png") options.png = value;
    if (name == "--y4m") options.y4m = value;
    if (name == "--wav") options.wav = value;
    if (name == "--hashes") options.hashes = value;
    if (name == "--module") {
        options.module = value;
        options.moduleGiven = true;
    }
    return "";
}

bool takesValue(const std::string& name) {
    return name == "--fps" || name == "--from" || name == "--to" || name == "--png" ||
           name == "--y4m" || name == "--wav" || name == "--hashes" || name == "--module";
}

std::string parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        const size_t equals = name.find('=');
        const bool inlineValue = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--version") {
            options.version = true;
            continue;
        }
        if (!takesValue(name)) return "unknown argument " + name;
        if (!inlineValue) {
            if (i + 1 >= argc) return name + " needs a value";
            value = argv[++i];
        }
        const std::string error = applyOption(name, value, options);
        if (!error.empty()) return error;
    }
    if (options.help || options.version) return "";
    if (!options.png.empty() && !options.y4m.empty()) return "give exactly one of --png and --y4m";
    if (options.png.empty() && options.y4m.empty() && options.hashes.empty()) {
        return "give --png, --y4m or --hashes";
    }
    const int toStdout = (options.y4m == "-") + (options.hashes == "-") + (options.wav == "-");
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

// Outputs that would write over the module are refused before any is opened.
std::string refuseOverwritingModule(const Options& options) {
    for (const std::string* output : {&options.y4m, &options.wav, &options.hashes}) {
        if (!output->empty() && isSameFile(*output, options.module)) {
            return "will not write " + *output + ": it is the module " + options.module;
        }
    }
    return "";
}

std::string openFrameOutput(const Options& options, Capture& capture) {
    capture.writesFrames = !options.png.empty() || !options.y4m.empty();
    if (!capture.writesFrames) return "";
    const bool opened = options.y4m.empty() ? openPngDirectory(capture.frames, options.png)
                                            : openY4m(capture.frames, options.y4m, options.fps);
    if (opened) return "";
    return "cannot write " + (options.y4m.empty() ? options.png : options.y4m) + ": " +
           std::strerror(errno);
}

std::string openOutputs(const Options& options, Capture& capture) {
    std::string error = openFrameOutput(options, capture);
    if (!error.empty()) return error;
    capture.writesWav = !options.wav.empty();
    if (capture.writesWav && !openWav(capture.wav, options.wav.c_str(), INTRO_OUTPUT_RATE)) {
        return "cannot write " + options.wav + ": " + std::strerror(errno);
    }
    if (!options.hashes.empty() && !openHashLog(capture.hashes, options.hashes)) {
        return "cannot write " + options.hashes + ": " + std::strerror(errno);
    }
    return "";
}

// Removes what a capture that does not get to the end created (after a
// failure, or running out of memory on the way); nothing once it has.
struct OutputsGuard {
    Capture& capture;
    bool keep;
    ~OutputsGuard() {
        if (keep) return;
        discardFrameOutput(capture.frames);
        discardWav(capture.wav);
        discardHashLog(capture.hashes);
    }
};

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
        return noteFailure(capture, options.y4m.empty() ? options.png : options.y4m, errno);
    }
    if (capture.writesWav && !writeWavFrames(capture.wav, sound, soundFrames)) {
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
    for (int64_t frame = 0; frame < end && written; ++frame) {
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
    if (!closeFrameOutput(capture.frames)) closed = noteFailure(capture, options.y4m, errno);
    if (!closeHashLog(capture.hashes)) closed = noteFailure(capture, options.hashes, errno);
    if (capture.writesWav && !finishWav(capture.wav)) {
        closed = noteFailure(capture, options.wav, capture.wav.error);
    }
    return closed;
}

// The module is loaded (by the intro's own start-up) before any output is
// opened, so a capture that cannot start leaves nothing behind.
int run(const Options& options) {
    std::string error = refuseOverwritingModule(options);
    if (!error.empty()) return failure(error);
    resetMemoryVideo();
    DrivenSetup setup{memoryVideoDevice(), options.fps};
    setup.moduleFile = options.module.c_str();
    char installedModule[PATH_MAX];
    if (!options.moduleGiven && installedModulePathOfThisProgram(MODULE_FILE_NAME, installedModule,
                                                                 sizeof installedModule)) {
        setup.installedModuleFile = installedModule;  // as the installed intro finds it
    }
    setup.programName = "introcapture";
    if (startDrivenRun(setup) != 0) return EXIT_FAILED;  // the reason is on stderr already

    Capture capture{};
    OutputsGuard guard{capture, false};
    error = openOutputs(options, capture);
    if (!error.empty()) {
        finishDrivenRun();
        return failure(error);
    }
    const bool rendered = renderFrames(capture, options);
    finishDrivenRun();
    const bool closed = closeOutputs(capture, options);
    if (!rendered || !closed) {
        return failure("cannot write " + capture.failedPath + ": " + std::strerror(capture.error));
    }
    guard.keep = true;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string error = parseOptions(argc, argv, options);
    if (!error.empty()) return usageError(error);
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("introcapture %s\n", INTRO_VERSION);
        return 0;
    }
    // Running out of memory is a message, not an abort; the outputs are
    // discarded on the way out.
    try {
        return run(options);
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    }
}
