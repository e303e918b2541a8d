// The program: start-up in its fixed order, the frame loop, the exit sequence.
// The platform pieces arrive as an IntroPlatform so the same driver runs on
// SDL2 in intro and on in-memory devices in tests.
#pragma once

#include <cstdint>

#include "platform/video_device.h"
#include "platform/wave_output.h"

constexpr const char* INTRO_TITLE = "Tarvex2001 invitation intro by Orlith";
constexpr const char* EXIT_LINE = "\nsaatanan ikkuna\n\n";

struct IntroPlatform {
    const VideoDevice* video;
    uint32_t (*readClock)();  // monotonic milliseconds, wrapping at 2^32
    const WaveOutput* audio;  // the sound device the music plays on
};

// Runs the whole program; returns the process exit status (0 after a normal
// exit, 1 after a start-up failure, which is also reported on standard error).
int runIntro(const IntroPlatform& platform);

// Elapsed time between two clock readings in units of 10 ms. The unsigned
// difference survives a wrap of the clock.
float computeFrameDelta(uint32_t previousFrameTime, uint32_t now);
