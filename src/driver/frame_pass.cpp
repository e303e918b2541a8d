// The frame-pass timing: the driven run's frames in their steps, with a clock
// read around the drawing and around the refill.
#include "driver/frame_pass.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "display/display.h"
#include "driver/driven_run.h"
#include "driver/timeline.h"
#include "music/audio_output.h"
#include "shared/framebuffer.h"

namespace {

// The conversion for the screen, the platform's own.
void convertForScreen(std::vector<uint8_t>& screen) {
    for (int32_t line = 0; line < SCREEN_HEIGHT; ++line) {
        displayState.rowConverter(framebuffer + line * SCREEN_WIDTH,
                                  screen.data() + line * SCREEN_WIDTH * 4, SCREEN_WIDTH);
    }
}

double timeFrame(double (*nowMs)(), std::vector<uint8_t>& screen) {
    const double began = nowMs();
    renderDrivenFrame();
    convertForScreen(screen);
    return nowMs() - began;
}

// A single frame's time is at the mercy of the scheduler (other work on the
// machine, a coarse browser clock), so the costliest invitation frames of the
// pass are drawn again at their clock several times each, and the heaviest
// median is the figure.
double retimeFrame(double (*nowMs)(), std::vector<uint8_t>& screen, float clock) {
    constexpr int REPEATS = 15;
    const int32_t fps = drivenRun.fps;
    double times[REPEATS];
    for (double& time : times) {
        timelineClock = clock - static_cast<float>(TIMELINE_SPEED * 100.0 / fps);
        const double began = nowMs();
        renderFrame(drivenFrameDelta(fps), 0);
        convertForScreen(screen);
        time = nowMs() - began;
    }
    std::nth_element(times, times + REPEATS / 2, times + REPEATS);
    return times[REPEATS / 2];
}

int32_t blocksSince(int32_t blockBefore) {
    return (audioOutput.writeBlock - blockBefore + audioOutput.blockCount) % audioOutput.blockCount;
}

}  // namespace

FramePassFigures measureFramePass(double (*nowMs)()) {
    constexpr size_t CANDIDATES = 8;
    const int32_t passFrames = static_cast<int32_t>(TIMELINE_PASS_SECONDS * drivenRun.fps);
    std::vector<uint8_t> screen(static_cast<size_t>(PIXEL_COUNT) * 4);
    FramePassFigures figures{};
    std::vector<std::pair<double, float>> invitationFrames;  // time, clock after the frame
    double frameTotal = 0.0, fillTotal = 0.0;
    for (int32_t frame = 0; frame < passFrames; ++frame) {
        const float clock = timelineClock;
        const double frameMs = timeFrame(nowMs, screen);
        frameTotal += frameMs;
        figures.slowestFrameMs = std::max(figures.slowestFrameMs, frameMs);
        figures.framesOverBudget += frameMs > FRAME_BUDGET_MS ? 1 : 0;
        if (clock >= TITLE_END && clock < INVITATION_END) {
            invitationFrames.emplace_back(frameMs, timelineClock);
        }
        playFrameShare();
        const int32_t blockBefore = audioOutput.writeBlock;
        const double fillBegan = nowMs();
        refillDrivenFrame();
        fillTotal += nowMs() - fillBegan;
        figures.blocksFilled += blocksSince(blockBefore);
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
