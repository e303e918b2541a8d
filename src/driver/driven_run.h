// The driven run: the intro frame by frame at a fixed frame rate, on a given
// video device and the virtual sound device, with a fixed clock and no
// playback thread. Every video frame moves the sound device on by its share
// of rate / fps frames of sound (the remainder carried), so the row the
// timeline follows is the one a viewer would hear. introcapture, the web
// capture, the frame-pass timing and the golden run are all this one run.
#pragma once

#include <cstdint>

#include "driver/intro.h"
#include "driver/timeline.h"
#include "platform/video_device.h"

constexpr int32_t DRIVEN_FPS = 60;  // the captures' default frame rate
constexpr int32_t MAX_DRIVEN_FPS = 1000;
// One pass of the timeline: 100 units of 1/0.006 frameDelta units of 10 ms.
constexpr double TIMELINE_PASS_SECONDS = TIMELINE_LENGTH / TIMELINE_SPEED / 100.0;
// The largest share of sound one frame can have (at one frame a second).
constexpr int32_t MAX_SHARE_FRAMES = INTRO_OUTPUT_RATE;

// What a driven run starts on; the sound device is always the virtual one.
struct DrivenSetup {
    const VideoDevice* video;
    int32_t fps = DRIVEN_FPS;  // 1 to MAX_DRIVEN_FPS
    const char* moduleFile = MODULE_FILE_NAME;
    const char* installedModuleFile = nullptr;  // as in IntroPlatform
    const char* programName = "intro";          // what start-up failures begin with
};

struct DrivenRun {
    int32_t fps;           // video frames per second, 1 to MAX_DRIVEN_FPS
    int64_t frames;        // video frames driven since start-up
    int32_t row;           // the music row the last frame followed
    uint32_t shareFrames;  // frames of sound the last frame was shown for
    // That share as the device played it, interleaved stereo.
    int16_t share[2 * MAX_SHARE_FRAMES];
};

extern DrivenRun drivenRun;

// Output frames of sound the device has played by the start of video frame f.
int64_t soundFramesBefore(int64_t videoFrame, int32_t fps);
// The frameDelta of one frame at fps, in units of 10 ms.
float drivenFrameDelta(int32_t fps);

// Start-up (the intro's own, in its order) on setup's devices; 0, or the exit
// status after a failure that is reported on standard error.
int startDrivenRun(const DrivenSetup& setup);
// One driven frame: the timeline drawn at the row now heard, the frame's
// share of sound played into drivenRun.share, the refill of what was played.
// Gives the frame's index, counted from 0 at start-up.
int64_t driveFrame();
// The same frame in its three steps, for a caller that times them apart.
void renderDrivenFrame();
void playFrameShare();
void refillDrivenFrame();
// The exit steps, without the console line.
void finishDrivenRun();
