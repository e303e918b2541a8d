// One timed pass of the driven run at 60 frames a second: every frame's
// renderFrame plus the conversion for the screen, and every block the audio
// output fills. The native benchmark (bench_frame_pass) and the web edition's
// measuring page both report these figures, so they are comparable.
#pragma once

#include <cstdint>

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

// What a frame may cost so that the intro keeps a fast display fed with room to spare.
constexpr double FRAME_BUDGET_MS = 4.0;

// Call after startDrivenRun at DRIVEN_FPS. nowMs: a millisecond clock with
// sub-millisecond resolution.
FramePassFigures measureFramePass(double (*nowMs)());
