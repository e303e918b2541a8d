// The in-memory video device: a pretend screen for tests and offline tools.
// Which depths it offers, their pixel formats, the row pitch and the failure of
// each step are set in memoryVideo.config; it records every presented frame
// and delivers scripted window events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/video_device.h"

struct ScriptedEvent {
    int32_t afterFlips;  // delivered by the first poll after this many flips
    WindowEvent event;
};

struct MemoryVideoConfig {
    bool offersDepth32 = true;
    bool offersDepth24 = true;
    bool offersDepth16 = true;
    PixelFormat format32{true, 32, 0xFF0000, 0x00FF00, 0x0000FF};
    PixelFormat format24{true, 24, 0xFF0000, 0x00FF00, 0x0000FF};
    PixelFormat format16{true, 16, 0xF800, 0x07E0, 0x001F};
    int32_t pitchBytes = 0;      // 0: width x bytes per pixel
    int32_t maxBackBuffers = 2;  // flip chains with more back buffers are refused
    bool failOpenWindow = false;
    bool failAttachBackBuffer = false;
    bool failPixelFormat = false;
    bool failLock = false;
    size_t maxRecordedFrames = 16;  // frames kept in memoryVideo.presented
    // By default the window is shown (activated) at the first poll.
    std::vector<ScriptedEvent> events{{0, {WindowEventType::Activation, 1}}};
};

struct MemoryVideoState {
    MemoryVideoConfig config;
    // What the display asked for.
    bool windowOpen;
    int32_t width, height, bitsPerPixel;
    int32_t backBuffers;  // of the primary created last; -1 before
    // What happened since reset.
    int32_t locks, unlocks, flips, restores, polls;
    std::vector<uint8_t> surface;                 // the back buffer, pitch x height bytes
    std::vector<std::vector<uint8_t>> presented;  // surface copies taken at each flip
    size_t nextEvent;
};

extern MemoryVideoState memoryVideo;

// Back to the default configuration with nothing recorded.
void resetMemoryVideo();

const VideoDevice* memoryVideoDevice();
