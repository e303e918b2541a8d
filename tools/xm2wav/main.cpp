// xm2wav: renders an XM module to a 16-bit stereo WAV file through the intro's
// own replay and mixer, offline and as fast as the machine allows. It renders
// in the audio output's block length with the same render routine, so its
// samples are the ones the intro plays. Optionally writes the row map
// (frame,order,row for every row started) that visuals sync to.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "file_identity.h"
#include "intro_version.h"
#include "music/file_hooks.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "music/song_end.h"
#include "music/song_life.h"
#include "music/xm_loader.h"
#include "platform/file_names.h"
#include "tool_shell.h"
#include "tool_support.h"
#include "wav_file.h"

namespace {

constexpr int32_t DEFAULT_RATE = REFERENCE_RATE;  // the intro's own rate, 44100 Hz
constexpr int32_t MIN_RATE = 8000;
constexpr int32_t MAX_RATE = 192000;
constexpr int32_t PASS_LIMIT_SECONDS = 30 * 60;
constexpr double MAX_SECONDS = 24 * 3600.0;  // a day; the WAV's 32-bit sizes end sooner
constexpr const char* MODULE_NAME = "module.xm";

const char SYNOPSIS[] =
    "usage: xm2wav IN.xm OUT.wav [--seconds S] [--rate R] [--rows ROWS.csv]\n"
    "\n"
    "Renders an XM module to a 16-bit stereo WAV file with the intro's player.\n"
    "OUT.wav may be - for standard output, or a pipe or FIFO: the WAV is then\n"
    "streamed with its sizes marked unknown.\n"
    "\n";

struct Options {
    std::string input;
    std::string output;
    std::string rows;       // empty: no row map
    double seconds = -1.0;  // below 0: one pass
    int32_t rate = DEFAULT_RATE;
};

Options requested;  // what the command line asked for

const ToolOption OPTIONS[] = {
    {"--seconds", "S",
     "render S seconds (the song loops as it does in the intro);\n"
     "without it, one pass: until play comes back to an order\n"
     "and row it already played, as players end a song; a pass\n"
     "longer than 30 minutes is cut there",
     SecondsValue{&requested.seconds, 0, true, MAX_SECONDS}},
    {"--rate", "R", "output rate in Hz, 8000 to 192000 (default 44100)",
     WholeNumberValue{&requested.rate, MIN_RATE, MAX_RATE}},
    {"--rows", "FILE",
     "write the row map: a header line frame,order,row, then one\n"
     "line per row started, with the output frame of its first tick,\n"
     "and last FRAMES,end,song when the song ended or FRAMES,end,cut\n"
     "when the span was cut (--seconds, or the 30-minute cap)",
     FileNameValue{&requested.rows}},
};

std::string tooLarge(const std::string& path) {
    return "cannot load " + path + ": the file is larger than " +
           std::to_string(MAX_MODULE_MEGABYTES) + " MB";
}

// Reads the whole module file, at most MAX_MODULE_BYTES of it whatever it is
// (a FIFO or a device may never end); an error message on failure.
std::string readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = openNamedFile(path.c_str(), "rb");
    if (file == nullptr) return "cannot open " + path + ": " + std::strerror(errno);
    // Read in place, into room for the whole file when its size is known (a
    // module of megabytes read in small pieces would be copied as it grows).
    struct stat status;
    const bool sized = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    if (sized && status.st_size > MAX_MODULE_BYTES) {
        std::fclose(file);
        return tooLarge(path);
    }
    constexpr size_t LIMIT = static_cast<size_t>(MAX_MODULE_BYTES) + 1;  // + 1 sees a longer file
    size_t size = sized ? static_cast<size_t>(status.st_size) : 0;
    size_t count = 0;
    do {
        size = std::min(std::max(size + 1, count + (size_t{1} << 16)), LIMIT);  // + 1 sees the end
        bytes.resize(size);
        count += std::fread(bytes.data() + count, 1, size - count, file);
    } while (count == size && size < LIMIT);
    bytes.resize(count);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) return "cannot read " + path + ": " + std::strerror(error);
    if (count > static_cast<size_t>(MAX_MODULE_BYTES)) return tooLarge(path);
    return "";
}

// What one render keeps track of between the ticks the render reports.
struct RenderState {
    int64_t blockStart;  // output frame at which the current render call begins
    bool stopAtPassEnd;  // one pass: end where the song comes round
    PlayedRows played;   // rows played so far, and the orders reached for the progress bar
    int64_t endFrame;    // where the song came round in a pass, -1 while it goes on
    OutputFile rows;     // the row map; no file when none is asked for
    int rowsError;       // errno of the row map's first failed write, 0 while none
};

void onTick(void* context, int32_t frame, int32_t tickInRow, const Song* song) {
    auto& state = *static_cast<RenderState*>(context);
    if (tickInRow != 0 || state.endFrame >= 0) return;
    const int64_t at = state.blockStart + frame;
    if (markRowPlayed(&state.played, song) && state.stopAtPassEnd) {
        state.endFrame = at;
        return;
    }
    if (state.rows.file != nullptr && state.rowsError == 0 &&
        std::fprintf(state.rows.file, "%lld,%d,%d\n", static_cast<long long>(at),
                     song->orderPosition, song->row) < 0) {
        state.rowsError = errno;
    }
}

std::string timeText(int64_t frames, int32_t rate) {
    const int64_t seconds = frames / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Renders up to limit frames into the WAV (fewer when a pass ends first);
// false when the WAV cannot be written.
bool renderSong(Song* song, const Options& options, int64_t limit, WavWriter& wav,
                RenderState& state) {
    const int32_t blockFrames = blockFramesForRate(options.rate);
    std::vector<float> mix(2 * static_cast<size_t>(blockFrames));
    const TickObserver observer = {onTick, &state};
    ProgressBar progress = makeProgressBar();
    const int32_t songLength = std::max<int32_t>(song->songLength, 1);
    int64_t done = 0;
    while (done < limit && state.endFrame < 0 && stopSignal() == 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(blockFrames, limit - done));
        state.blockStart = done;
        // Converted straight into the WAV's buffer; frames past a pass's end
        // are left uncommitted.
        int16_t* output = wavFrameRoom(wav, static_cast<uint32_t>(n));
        if (output == nullptr) return false;
        renderSongFrames(song, mix.data(), output, n, &observer);
        const int64_t keep = state.endFrame >= 0 ? state.endFrame - done : n;
        if (!commitWavFrames(wav, static_cast<uint32_t>(keep))) return false;
        done += keep;
        if (!progressDue(progress)) continue;
        const double fraction = state.stopAtPassEnd
                                    ? static_cast<double>(state.played.ordersReached) / songLength
                                    : static_cast<double>(done) / limit;
        showProgress(progress, fraction, timeText(done, options.rate), false);
    }
    showProgress(progress, 1.0, timeText(done, options.rate), true);
    return true;
}

// Ends the row map with how the render ended, at the frames rendered, and
// closes it; false, with state.rowsError set, when any of it was not written.
bool closeRowMap(RenderState& state, uint64_t frames) {
    if (state.rows.file == nullptr) return true;
    const char* end = state.endFrame >= 0 ? "song" : "cut";
    if (state.rowsError == 0 && std::fprintf(state.rows.file, "%llu,end,%s\n",
                                             static_cast<unsigned long long>(frames), end) < 0) {
        state.rowsError = errno;
    }
    if (!closeOutputFile(state.rows) && state.rowsError == 0) state.rowsError = errno;
    return state.rowsError == 0;
}

// Puts the row map in place; false, with state.rowsError set, when it cannot be.
bool keepRowMap(RenderState& state) {
    if (keepOutputFile(state.rows)) return true;
    state.rowsError = errno;
    return false;
}

Song* loadModule(const Options& options, std::vector<uint8_t>& bytes, std::string& error) {
    error = readFile(options.input, bytes);
    if (!error.empty()) return nullptr;
    installMemoryFileHooks();
    if (!addMemoryFile(MODULE_NAME, bytes.data(), bytes.size())) {
        error = options.input + " is too large to be a module";
        return nullptr;
    }
    Song* song = loadSong(MODULE_NAME, nullptr);
    if (song == nullptr) {
        error = "cannot load " + options.input + ": " + loadFailure();
    }
    return song;
}

int64_t framesToRender(const Options& options, std::string& error) {
    if (options.seconds < 0) return int64_t{PASS_LIMIT_SECONDS} * options.rate;
    const double frames = std::round(options.seconds * options.rate);
    if (frames < 1) {
        error = "--seconds is shorter than one frame";
    } else if (frames > static_cast<double>(MAX_WAV_FRAMES)) {
        error = "--seconds is too long for a WAV file (its sizes are 32-bit)";
    }
    return static_cast<int64_t>(frames);
}

// Outputs that would write over the module or over each other are refused
// before any is opened.
std::string refuseClashes(const Options& options) {
    std::vector<NamedPath> paths{namePath("", options.input), namePath("OUT.wav", options.output)};
    if (!options.rows.empty()) paths.push_back(namePath("--rows", options.rows));
    return findSameFile(paths);
}

std::string cannotWrite(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// Opens the row map (when asked for) and the WAV; an error message on failure,
// with whatever was opened discarded again.
std::string openOutputs(const Options& options, RenderState& state, WavWriter& wav) {
    if (!options.rows.empty()) {
        if (!openOutputFile(state.rows, options.rows)) return cannotWrite(options.rows, errno);
        if (std::fputs("frame,order,row\n", state.rows.file) < 0) state.rowsError = errno;
    }
    if (!openWav(wav, options.output.c_str(), static_cast<uint32_t>(options.rate))) {
        const std::string error = cannotWrite(options.output, errno);
        discardOutputFile(state.rows);
        return error;
    }
    return "";
}

// The summary goes to standard error, so that standard output carries only
// data (the WAV or the row map, when either goes there).
void reportWritten(const OutputFile& output, uint64_t frames, int32_t rate) {
    std::fprintf(stderr, "%s: %.3f s, %llu frames at %d Hz\n", shownText(output.path).c_str(),
                 static_cast<double>(frames) / rate, static_cast<unsigned long long>(frames), rate);
}

int render(const Options& options) {
    std::string error;
    const int64_t limit = framesToRender(options, error);
    if (!error.empty()) return usageError(error);
    error = refuseClashes(options);
    if (!error.empty()) return usageError(error);
    std::vector<uint8_t> bytes;
    Song* song = loadModule(options, bytes, error);
    if (song == nullptr) return failure(error);

    RenderState state{};
    clearPlayedRows(&state.played);
    state.stopAtPassEnd = options.seconds < 0;
    state.endFrame = -1;
    WavWriter wav{};
    error = openOutputs(options, state, wav);
    if (!error.empty()) {
        freeSong(song);
        return failure(error);
    }
    OutputsUnlessKept outputs{[&wav, &state] {
        discardWav(wav);
        discardOutputFile(state.rows);
    }};

    prepareSongRender(song, options.rate);
    const bool rendered = renderSong(song, options, limit, wav, state);
    if (stopSignal() != 0) {
        freeSong(song);
        return stopped();
    }
    const uint64_t frames = wav.frames;
    const bool written = rendered && finishWav(wav) && keepWav(wav);
    const bool rowsWritten = written && closeRowMap(state, frames) && keepRowMap(state);
    freeSong(song);
    if (!written) return failure(cannotWrite(options.output, wav.error));
    if (!rowsWritten) {
        // The WAV is whole; only the row map is lost.
        discardOutputFile(state.rows);
        outputs.keep = true;
        return failure(cannotWrite(options.rows, state.rowsError));
    }
    outputs.keep = true;
    reportWritten(wav.output, frames, options.rate);
    return 0;
}

int run(const std::vector<std::string>& operands) {
    if (operands.size() != 2) return usageError("expected an input module and an output file");
    requested.input = operands[0];
    requested.output = operands[1];
    return render(requested);
}

}  // namespace

int main(int argc, char** argv) {
    return runTool({"xm2wav", SYNOPSIS, OPTIONS, std::size(OPTIONS), "", run}, argc, argv);
}
