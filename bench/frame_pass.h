// One pass of the intro as introcapture renders it (60 frames a second, the
// virtual sound device moved on with every frame, playback refilled after
// it), timing every frame's renderFrame plus the conversion for the screen
// and every block the audio output fills. Shared by the native benchmark
// (bench_frame_pass) and the web edition's measuring page, so both report
// the same figures. Call it after startIntro on the virtual wave output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/display.h"
#include "driver/intro.h"
#include "driver/timeline.h"
#include "music/audio_output.h"
#include "platform/memory/virtual_wave_output.h"
#include "shared/framebuffer.h"

struct FramePassFigures {
    int32_t frames;
    double averageFrameMs;          // renderFrame plus conversion, over the pass
    double slowestFrameMs;          // the single slowest frame of the pass, as it happened
    int32_t framesOverBudget;       // frames of the pass that took longer than FRAME_BUDGET_MS
    double heaviestInvitationMs;    // the costliest frame of the invitation phase, re-timed
    float heaviestInvitationClock;  // where it lies on the timeline
    double averageFillBlockMs;      // one 20 ms block of music
    int32_t blocksFilled;
};

constexpr int32_t FRAME_PASS_FPS = 60;
// What a frame may cost so that the intro keeps a fast display fed with room to spare.
constexpr double FRAME_BUDGET_MS = 4.0;

// renderFrame plus the conversion for the screen, the platform's own.
inline double timeFrame(double (*nowMs)(), std::vector<uint8_t>& screen, int32_t row) {
    const double began = nowMs();
    renderFrame(100.0f / FRAME_PASS_FPS, row);
    for (int32_t line = 0; line < SCREEN_HEIGHT; ++line) {
        displayState.rowConverter(framebuffer + line * SCREEN_WIDTH,
                                  screen.data() + line * SCREEN_WIDTH * 4, SCREEN_WIDTH);
    }
    return nowMs() - began;
}

// A single frame's time is at the mercy of the scheduler (other work on the
// machine, a coarse browser clock), so the costliest invitation frames of the
// pass are drawn again at their clock several times each, and the heaviest
// median is the figure.
inline double retimeFrame(double (*nowMs)(), std::vector<uint8_t>& screen, float clock) {
    constexpr int REPEATS = 15;
    double times[REPEATS];
    for (double& time : times) {
        timelineClock = clock - static_cast<float>(TIMELINE_SPEED * 100.0 / FRAME_PASS_FPS);
        time = timeFrame(nowMs, screen, 0);
    }
    std::nth_element(times, times + REPEATS / 2, times + REPEATS);
    return times[REPEATS / 2];
}

// nowMs: a millisecond clock with sub-millisecond resolution.
inline FramePassFigures measureFramePass(double (*nowMs)()) {
    constexpr int32_t FPS = FRAME_PASS_FPS;
    constexpr int32_t RATE = INTRO_OUTPUT_RATE;
    constexpr size_t CANDIDATES = 8;
    const int32_t passFrames = static_cast<int32_t>(TIMELINE_LENGTH / TIMELINE_SPEED / 100.0 * FPS);
    std::vector<uint8_t> screen(static_cast<size_t>(PIXEL_COUNT) * 4);
    std::vector<int16_t> sound(2 * (RATE / FPS + 1));
    FramePassFigures figures{};
    std::vector<std::pair<double, float>> invitationFrames;  // time, clock after the frame
    double frameTotal = 0.0, fillTotal = 0.0;
    for (int32_t frame = 0; frame < passFrames; ++frame) {
        const float clock = timelineClock;
        const double frameMs = timeFrame(nowMs, screen, currentRow(introSong()));
        frameTotal += frameMs;
        figures.slowestFrameMs = std::max(figures.slowestFrameMs, frameMs);
        figures.framesOverBudget += frameMs > FRAME_BUDGET_MS ? 1 : 0;
        if (clock >= TITLE_END && clock < INVITATION_END) {
            invitationFrames.emplace_back(frameMs, timelineClock);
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
    const size_t candidates = std::min(CANDIDATES, invitationFrames.size());
    std::partial_sort(invitationFrames.begin(), invitationFrames.begin() + candidates,
                      invitationFrames.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < candidates; ++i) {
        const double median = retimeFrame(nowMs, screen, invitationFrames[i].second);
        if (median > figures.heaviestInvitationMs) {
            figures.heaviestInvitationMs = median;
            figures.heaviestInvitationClock = invitationFrames[i].second;
        }
    }
    figures.frames = passFrames;
    figures.averageFrameMs = frameTotal / passFrames;
    figures.averageFillBlockMs = figures.blocksFilled > 0 ? fillTotal / figures.blocksFilled : 0.0;
    return figures;
}
