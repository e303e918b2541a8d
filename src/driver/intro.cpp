// The driver: brings the subsystems up in order, runs frames until the user
// quits, and tears down. Owns the frame timing and nothing else.
#include "driver/intro.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "driver/module_path.h"
#include "driver/stdio_file_hooks.h"
#include "driver/timeline.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "music/audio_output.h"
#include "music/file_hooks.h"
#include "music/song_life.h"
#include "music/xm_loader.h"
#include "platform/file_names.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"
#include "shared/random.h"
#include "shared/shown_name.h"

namespace {

// The clock reading of the previous frame (or when the music is first heard).
uint32_t previousFrameTime;
Song* song;                               // the music, owned from loadSong to freeSong
const char* programName;                  // what start-up messages begin with
void (*reportFailure)(const char* line);  // where they go; null: standard error

// What start-up has opened so far, so that a failure closes exactly that (the
// music is open while song is set).
struct Opened {
    bool display, audio;
} opened;  // shared by the two halves of start-up

// The whole program (runIntro) reads the window's events between the steps
// of start-up, so that Esc or a close request ends it while it loads.
bool startupReadsEvents;
bool quitDuringStartup;  // and one did: start-up stopped, nothing is left open

// The line a failed start-up prints once it has closed what it opened: room
// for the prefix and both parts, which callers keep within 1024 bytes each.
char startupFailure[2 * 1024 + 32];

bool reportStartupFailure(const char* what, const char* why) {
    std::snprintf(startupFailure, sizeof startupFailure, "%s: %s: %s\n", programName, what, why);
    return false;
}

bool openScreen(const IntroPlatform& platform) {
    if (openDisplay(INTRO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT) != 0) return true;
    if (platform.fallbackVideo != nullptr) {
        closeDisplay();
        useVideoDevice(platform.fallbackVideo);
        if (openDisplay(INTRO_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT) != 0) return true;
    }
    return reportStartupFailure("cannot open the display", displayFailure());
}

// A device that is not there yet does not stop the show: the music keeps
// time silently and is heard once the device comes.
bool openSound(const IntroPlatform& platform) {
    useWaveOutput(platform.audio);
    if (!openAudio(INTRO_OUTPUT_RATE)) {
        return reportStartupFailure("cannot open the audio device", audioFailure());
    }
    if (const char* why = audioDeviceMissing()) {
        std::fprintf(stderr, "%s: no sound for now: cannot open the audio device: %s\n",
                     programName, why);
    }
    return true;
}

// The loader says why it refused a file; why a file did not open, the system
// says better.
const char* whyModuleFailed(const char* name) {
    static char tooLarge[48];
    std::FILE* file = openNamedFile(name, "rb");
    if (file == nullptr) return errno == ENOENT ? "the file is missing" : std::strerror(errno);
    const bool large = isLargerThanAnyModule(file);
    std::fclose(file);
    if (!large) return loadFailure();
    std::snprintf(tooLarge, sizeof tooLarge, "the file is larger than %d MB", MAX_MODULE_MEGABYTES);
    return tooLarge;
}

bool reportLoadFailure(const char* fileName, const char* why) {
    char shown[900];  // the name with its control characters escaped
    showName(fileName, shown, sizeof shown);
    char what[1024];
    std::snprintf(what, sizeof what, "cannot load %s", shown);
    return reportStartupFailure(what, why);
}

bool reportBothMissing(const char* fileName, const char* installed) {
    char shown[900];
    showName(installed, shown, sizeof shown);
    char why[1024];
    std::snprintf(why, sizeof why, "the file is missing (looked in the working folder and at %s)",
                  shown);
    return reportLoadFailure(fileName, why);
}

// A FIFO, a device or a folder would block the loader or make no sense to
// it; stat tells without opening.
bool isIrregularFile(const char* name) {
    struct stat status;
    return statNamedFile(name, &status) == 0 && !S_ISREG(status.st_mode);
}

bool refuseIrregularFile(const char* fileName) {
    return reportLoadFailure(fileName, "it is not a regular file");
}

// The working folder's copy, else the installed one when there is none; null
// (with the failure reported) when neither can be loaded.
const char* findMusic(const char* fileName, const char* installed) {
    if (isIrregularFile(fileName)) {
        refuseIrregularFile(fileName);
        return nullptr;
    }
    if (!moduleFileMissing(fileName)) return fileName;
    if (installed == nullptr) {
        reportLoadFailure(fileName, "the file is missing");
        return nullptr;
    }
    if (isIrregularFile(installed)) {
        refuseIrregularFile(installed);
        return nullptr;
    }
    if (!moduleFileMissing(installed)) return installed;
    reportBothMissing(fileName, installed);
    return nullptr;
}

bool loadMusic(const char* fileName, const char* installed) {
    fileName = findMusic(fileName, installed);
    if (fileName == nullptr) return false;
    song = loadSong(fileName, nullptr);
    if (song != nullptr) return true;
    return reportLoadFailure(fileName, whyModuleFailed(fileName));
}

// Renders the first two seconds of music, then the device and the playback
// thread take over. The timeline starts when the music's first frame is
// heard, so that the picture shows what is heard: the frames before show its
// start.
bool startMusic(const IntroPlatform& platform) {
    if (!(platform.drivenPlayback ? startSongDriven(song) : startSong(song))) {
        return reportStartupFailure("cannot start the music", "no memory for the audio buffers");
    }
    previousFrameTime = platform.readClock() + audioStartDelayMilliseconds();
    return true;
}

// Between two steps of start-up: whether the user has asked to quit by now.
bool quitAskedWhileStarting() {
    if (!startupReadsEvents) return false;
    WindowEvent event;
    while (displayState.device->pollEvent(&event))
        windowProc(event);
    quitDuringStartup = quitRequested != 0;
    return quitDuringStartup;
}

void runFrameLoop(const IntroPlatform& platform) {
    quitRequested = 0;
    do {
        runIntroFrame(platform);
    } while (quitRequested == 0);
}

// The start-up steps in their fixed order, up to the loading frame and from
// there on; false at the first that fails, with opened saying what is up by then.
bool bringUpScreen(const IntroPlatform& platform) {
    useVideoDevice(platform.video);
    opened.display = openScreen(platform);
    if (!opened.display) return false;
    initLineOffsets();
    prepareFont();  // before the loading frame, which is drawn with it
    showLoadingFrame(nullptr);
    return !quitAskedWhileStarting();
}

bool bringUpRest(const IntroPlatform& platform) {
    buildSoftDisc();
    previousFrameTime = platform.readClock();
    preparePictures();  // the slow part, behind the loading frame
    if (quitAskedWhileStarting()) return false;
    initScenes();  // draws its random numbers from the generator's start-up state
    seedRandom(previousFrameTime);
    installStdioFileHooks();  // before the audio device, which refuses to open without them
    opened.audio = openSound(platform);
    if (!opened.audio || quitAskedWhileStarting()) return false;
    if (!loadMusic(platform.moduleFile, platform.installedModuleFile)) return false;
    if (quitAskedWhileStarting()) return false;
    return startMusic(platform) && !quitAskedWhileStarting();
}

void closeInReverse() {
    if (song != nullptr) {
        freeSong(song);
        song = nullptr;
    }
    if (opened.audio) closeAudio();
    if (opened.display) closeDisplay();
}

// A quit asked for during start-up is no failure: everything is closed
// again, quietly, and the caller sees quitDuringStartup.
int failStartup() {
    closeInReverse();
    if (quitDuringStartup) return 0;
    if (reportFailure != nullptr) {
        reportFailure(startupFailure);
    } else {
        std::fputs(startupFailure, stderr);
    }
    return 1;
}

}  // namespace

// At time 6 a line is whole, white and unsheared, centred on column 256.
void showLoadingFrame(const char* lineBelow) {
    constexpr float STEADY_TIME = 6.0f;
    constexpr int32_t CENTRE_X = 256, LOADING_Y = 187;
    constexpr int32_t BELOW_Y = LOADING_Y + 4 * GLYPH_SIZE;  // two lines lower (rows drawn twice)
    std::memset(framebuffer, 0, sizeof framebuffer);
    drawTextLine(framebuffer, "loading.", CENTRE_X, LOADING_Y, STEADY_TIME);
    if (lineBelow != nullptr) drawTextLine(framebuffer, lineBelow, CENTRE_X, BELOW_Y, STEADY_TIME);
    presentFrame(framebuffer);
}

float computeFrameDelta(uint32_t previousFrameTime, uint32_t now) {
    const uint32_t elapsedMilliseconds = now - previousFrameTime;
    return static_cast<float>(static_cast<double>(elapsedMilliseconds) * 0.1);
}

int startIntro(const IntroPlatform& platform) {
    const int status = showIntroLoadingFrame(platform);
    return status != 0 ? status : prepareIntro(platform);
}

int showIntroLoadingFrame(const IntroPlatform& platform) {
    programName = platform.programName;
    reportFailure = platform.reportFailure;
    opened = Opened{};
    quitDuringStartup = false;
    if (platform.findMusicFirst &&
        findMusic(platform.moduleFile, platform.installedModuleFile) == nullptr) {
        return failStartup();
    }
    return bringUpScreen(platform) ? 0 : failStartup();
}

int prepareIntro(const IntroPlatform& platform) {
    return bringUpRest(platform) ? 0 : failStartup();
}

void runIntroFrame(const IntroPlatform& platform) {
    const uint32_t now = platform.readClock();
    // Until the music is heard the timeline waits at its start.
    const bool beforeMusic = static_cast<int32_t>(now - previousFrameTime) < 0;
    const float frameDelta = beforeMusic ? 0.0f : computeFrameDelta(previousFrameTime, now);
    if (!beforeMusic) previousFrameTime = now;
    renderFrame(frameDelta, currentRow(song));
    presentFrame(framebuffer);
}

void finishIntro(std::FILE* console) {
    freeSong(song);  // stops the playback thread first
    song = nullptr;
    closeAudio();
    if (console != nullptr) {
        std::fputs(EXIT_LINE, console);
        std::fflush(console);
    }
    closeDisplay();
}

const Song* introSong() {
    return song;
}

int runIntro(const IntroPlatform& platform) {
    quitRequested = 0;
    startupReadsEvents = true;
    const int status = startIntro(platform);
    startupReadsEvents = false;
    if (status != 0 || quitDuringStartup) return status;
    runFrameLoop(platform);
    finishIntro(stdout);
    return 0;
}
