// The driven run's frame: the only place that knows the order of a driven
// frame and how the sound is shared out among the frames.
#include "driver/driven_run.h"

#include "music/audio_output.h"
#include "platform/memory/virtual_wave_output.h"

DrivenRun drivenRun;

namespace {

uint32_t fixedClock() {
    return 0;
}  // seeds the generator with 0 on every run

}  // namespace

int64_t soundFramesBefore(int64_t videoFrame, int32_t fps) {
    return videoFrame * INTRO_OUTPUT_RATE / fps;
}

float drivenFrameDelta(int32_t fps) {
    return 100.0f / static_cast<float>(fps);
}

int startDrivenRun(const DrivenSetup& setup) {
    drivenRun.fps = setup.fps;
    drivenRun.frames = 0;
    drivenRun.row = 0;
    drivenRun.shareFrames = 0;
    resetVirtualWave();
    IntroPlatform platform{setup.video, fixedClock, virtualWaveOutput()};
    platform.moduleFile = setup.moduleFile;
    platform.installedModuleFile = setup.installedModuleFile;
    platform.drivenPlayback = true;
    platform.programName = setup.programName;
    return startIntro(platform);
}

void renderDrivenFrame() {
    drivenRun.row = currentRow(introSong());
    renderFrame(drivenFrameDelta(drivenRun.fps), drivenRun.row);
}

void playFrameShare() {
    const int64_t frame = drivenRun.frames;
    drivenRun.shareFrames = static_cast<uint32_t>(soundFramesBefore(frame + 1, drivenRun.fps) -
                                                  soundFramesBefore(frame, drivenRun.fps));
    consumeVirtualWave(drivenRun.share, drivenRun.shareFrames);
}

void refillDrivenFrame() {
    refillPass();
    ++drivenRun.frames;
}

int64_t driveFrame() {
    renderDrivenFrame();
    playFrameShare();
    refillDrivenFrame();
    return drivenRun.frames - 1;
}

void finishDrivenRun() {
    finishIntro(nullptr);
}
