// The program: start-up in its fixed order, the frame loop, the exit sequence.
// The platform pieces arrive as an IntroPlatform so the same driver runs on
// every edition, on in-memory devices in tests, and frame by frame in
// the driven run (driven_run.h: startIntro, its own frames, finishIntro).
#pragma once

#include <cstdint>
#include <cstdio>

#include "music/mixer.h"
#include "music/song.h"
#include "platform/video_device.h"
#include "platform/wave_output.h"

constexpr const char* INTRO_TITLE = "Tarvex2001 invitation intro by Orlith";
constexpr const char* EXIT_LINE = "\nsaatanan ikkuna\n\n";

constexpr const char* MODULE_FILE_NAME = "floop.xm";
// The music plays at the rate the mixer's timing is defined for, 44100 Hz.
constexpr int32_t INTRO_OUTPUT_RATE = REFERENCE_RATE;

struct IntroPlatform {
    const VideoDevice* video;
    uint32_t (*readClock)();  // monotonic milliseconds, wrapping at 2^32
    const WaveOutput* audio;  // the sound device the music plays on
    // The music; the program plays floop.xm from its working folder.
    const char* moduleFile = MODULE_FILE_NAME;
    // Where the installed copy is (platform/program_path.h), used when
    // moduleFile does not exist; null for none.
    const char* installedModuleFile = nullptr;
    // No playback thread: the owner runs the refill passes itself (the driven
    // run, which also moves its virtual device, and the web edition, which
    // has no threads).
    bool drivenPlayback = false;
    // The name start-up failure messages begin with.
    const char* programName = "intro";
    // Where the display cannot be opened on video, what it opened is closed
    // and this is tried instead; null for none.
    const VideoDevice* fallbackVideo = nullptr;
    // Looks for the music before the display opens, so that a missing file
    // never changes the screen's mode first.
    bool findMusicFirst = false;
    // Shows a start-up failure's line (ending in a newline) where the user
    // sees it; null writes it on standard error.
    void (*reportFailure)(const char* line) = nullptr;
};

// Runs the whole program; returns the process exit status (0 after a normal
// exit, 1 after a start-up failure, which is also reported on standard error).
// Esc or a close request during start-up ends it there: everything is closed
// again and the status is 0, with nothing printed.
int runIntro(const IntroPlatform& platform);

// The start-up steps alone: 0 when everything is up, else the exit status
// after the failure was reported.
int startIntro(const IntroPlatform& platform);
// startIntro in two halves, for a platform that shows the loading frame and
// then waits before going on (the browser waits there for a click, as it
// starts no sound without one): the display and the loading frame, then the
// rest from the clock reading on.
int showIntroLoadingFrame(const IntroPlatform& platform);
int prepareIntro(const IntroPlatform& platform);
// One pass of the frame loop: clock, frameDelta, music row, renderFrame,
// presentFrame. For a platform that runs the loop itself, one frame per call
// until quitRequested.
void runIntroFrame(const IntroPlatform& platform);
// The exit steps: stops and frees the music, closes the audio device, writes
// the console line to console (none when null) and closes the display.
void finishIntro(std::FILE* console);
// Draws and presents the loading frame: "loading." and, unless null, a line
// below it (the browser asks for a click there).
void showLoadingFrame(const char* lineBelow);
// The song playing between startIntro and finishIntro.
const Song* introSong();

// Elapsed time between two clock readings in units of 10 ms. The unsigned
// difference survives a wrap of the clock.
float computeFrameDelta(uint32_t previousFrameTime, uint32_t now);
