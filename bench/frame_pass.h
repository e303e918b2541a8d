// One pass of the intro as introcapture renders it (60 frames a second, the
// virtual sound device moved on with every frame, playback refilled after
// it), timing every frame's renderFrame plus the conversion for the screen
// and every block the audio output fills. Shared by the native benchmark
// (bench_frame_pass) and the web edition's measuring page, so both report
// the same figures. Call it after startIntro on the virtual wave output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "music/audio_output.h"
#include "platform/virtual_wave_output.h"
#include "shared/framebuffer.h"

struct FramePassFigures {
    int32_t frames;
    double averageFrameMs;          // renderFrame plus conversion, over the pass
    double heaviestInvitationMs;    // the costliest frame of the invitation phase
    float heaviestInvitationClock;  // where it lies on the timeline
    double averageFillBlockMs;      // one 20 ms block of music
    int32_t blocksFilled;
};

// nowMs: a millisecond clock with sub-millisecond resolution.
inline FramePassFigures measureFramePass(double (*nowMs)()) {
    constexpr int32_t FPS = 60;
    constexpr int32_t RATE = 44100;
    const int32_t passFrames = static_cast<int32_t>(TIMELINE_LENGTH / TIMELINE_SPEED / 100.0 * FPS);
    std::vector<uint8_t> screen(static_cast<size_t>(PIXEL_COUNT) * 4);
    std::vector<int16_t> sound(2 * (RATE / FPS + 1));
    FramePassFigures figures{};
    double frameTotal = 0.0, fillTotal = 0.0;
    for (int32_t frame = 0; frame < passFrames; ++frame) {
        const float clock = timelineClock;
        const double began = nowMs();
        renderFrame(100.0f / FPS, currentRow(introSong()));
        for (int32_t row = 0; row < SCREEN_HEIGHT; ++row) {
            displayState.rowConverter(framebuffer + row * SCREEN_WIDTH,
                                      screen.data() + row * SCREEN_WIDTH * 4, SCREEN_WIDTH);
        }
        const double rendered = nowMs();
        const double frameMs = rendered - began;
        frameTotal += frameMs;
        if (clock >= TITLE_END && clock < INVITATION_END &&
            frameMs > figures.heaviestInvitationMs) {
            figures.heaviestInvitationMs = frameMs;
            figures.heaviestInvitationClock = clock;
        }
        const int64_t soundFrames = int64_t{frame + 1} * RATE / FPS - int64_t{frame} * RATE / FPS;
        consumeVirtualWave(sound.data(), static_cast<uint32_t>(soundFrames));
        const int32_t blockBefore = audioOutput.writeBlock;
        const double fillBegan = nowMs();
        refillPass();
        fillTotal += nowMs() - fillBegan;
        const int32_t blockAfter = audioOutput.writeBlock;
        figures.blocksFilled +=
            (blockAfter - blockBefore + audioOutput.blockCount) % audioOutput.blockCount;
    }
    figures.frames = passFrames;
    figures.averageFrameMs = frameTotal / passFrames;
    figures.averageFillBlockMs = figures.blocksFilled > 0 ? fillTotal / figures.blocksFilled : 0.0;
    return figures;
}
