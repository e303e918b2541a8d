// Puts the modules' state back to what a fresh program starts from, so that a
// fixture's test does not see what an earlier test left behind. Fixtures call
// it first in SetUp, then set up what their own tests need.
#pragma once

#include <algorithm>
#include <iterator>

#include "display/display.h"
#include "driver/timeline.h"
#include "effects2d/banner.h"
#include "effects2d/prepared_pictures.h"
#include "effects2d/soft_dots.h"
#include "music/file_hooks.h"
#include "music/memory_file_hooks.h"
#include "music/mixer.h"
#include "platform/memory/memory_video_device.h"
#include "platform/memory/virtual_wave_output.h"
#include "render3d/rasterizer.h"
#include "render3d/scenes.h"
#include "shared/framebuffer.h"

inline void resetModuleState() {
    // The devices and the display's use of them.
    resetMemoryVideo();
    resetVirtualWave();
    displayState = DisplayState{};
    quitRequested = 0;
    // The music's file access and voices.
    setFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    clearMemoryFiles();
    clearVoices();
    // The timeline and the effects' clocks.
    timelineClock = 0.0f;
    sceneAngle = 0.0f;
    beatPulse = 0.0f;
    dotZoomAngle = 0.0f;
    dotDriftAngle = 0.0f;
    std::fill(std::begin(dotMask), std::end(dotMask), uint8_t{0});
    std::fill(std::begin(bannerGrid), std::end(bannerGrid), uint8_t{0});
    bannerPhase = 0.0f;
    bannerLineIndex = 0;
    // The rasterizer's clip rows and depths.
    clipTop = 0;
    clipBottom = SCREEN_HEIGHT;
    clearDepthBuffer();
}
