// In-memory VideoDevice: every step succeeds or fails as configured, and the
// back buffer is a byte vector that tests read after each flip.
#include "platform/memory/memory_video_device.h"

// A device made of plain functions over one global state, where the config decides which calls
// succeed and the rest records what was asked. The calls build on one another: setMode stores the
// size and depth, createPrimary sizes the surface from them, lockBackBuffer hands that surface out
// and flip copies it. Scripted events wait for a flip count, not for time, so runs are repeatable.
MemoryVideoState memoryVideo;

namespace {

// Null means either an unknown depth or one switched off, which also covers the depth of 0 before
// any setMode.
const PixelFormat* offeredFormat(int bitsPerPixel) {
    const MemoryVideoConfig& c = memoryVideo.config;
    if (bitsPerPixel == 32 && c.offersDepth32) return &c.format32;
    if (bitsPerPixel == 24 && c.offersDepth24) return &c.format24;
    if (bitsPerPixel == 16 && c.offersDepth16) return &c.format16;
    return nullptr;
}

bool openWindow(const char*) {
    if (memoryVideo.config.failOpenWindow) return false;
    memoryVideo.windowOpen = true;
    return true;
}

bool setMode(int width, int height, int bitsPerPixel) {
    if (offeredFormat(bitsPerPixel) == nullptr) return false;
    memoryVideo.width = width;
    memoryVideo.height = height;
    memoryVideo.bitsPerPixel = bitsPerPixel;
    return true;
}

// A configured pitch above 0 replaces the packed one: 640 pixels at 24 bits give 1920 bytes per
// row, or 2048 if that is set.
int32_t pitchBytes() {
    const int32_t packed = memoryVideo.width * (memoryVideo.bitsPerPixel / 8);
    return memoryVideo.config.pitchBytes > 0 ? memoryVideo.config.pitchBytes : packed;
}

bool createPrimary(int backBufferCount) {
    if (backBufferCount > memoryVideo.config.maxBackBuffers) return false;
    memoryVideo.backBuffers = backBufferCount;
    // Sized from the current mode, so setMode has to come first. Reassigning may move the bytes,
    // which ends the use of pixels locked earlier.
    memoryVideo.surface.assign(static_cast<size_t>(pitchBytes()) * memoryVideo.height, 0);
    return true;
}

bool attachBackBuffer() {
    return memoryVideo.backBuffers > 0 && !memoryVideo.config.failAttachBackBuffer;
}

bool getPixelFormat(PixelFormat* format) {
    const PixelFormat* offered = offeredFormat(memoryVideo.bitsPerPixel);
    if (memoryVideo.config.failPixelFormat || offered == nullptr) return false;
    *format = *offered;
    return true;
}

void restore() {
    ++memoryVideo.restores;
}

bool lockBackBuffer(LockedSurface* surface) {
    if (memoryVideo.config.failLock) return false;
    ++memoryVideo.locks;
    surface->pixels = memoryVideo.surface.data();
    surface->pitch = pitchBytes();
    return true;
}

void unlockBackBuffer() {
    ++memoryVideo.unlocks;
}

void flip() {
    ++memoryVideo.flips;
    // Past the limit flips still count, but only the earliest frames are kept, so memory stays
    // bounded.
    if (memoryVideo.presented.size() < memoryVideo.config.maxRecordedFrames) {
        memoryVideo.presented.push_back(memoryVideo.surface);
    }
}

bool pollEvent(WindowEvent* event) {
    ++memoryVideo.polls;
    const std::vector<ScriptedEvent>& events = memoryVideo.config.events;
    if (memoryVideo.nextEvent >= events.size()) return false;
    const ScriptedEvent& next = events[memoryVideo.nextEvent];
    // Delivery follows list order: an event waiting for flip 5 holds back a later entry that asks
    // for 2.
    if (next.afterFlips > memoryVideo.flips) return false;
    *event = next.event;
    ++memoryVideo.nextEvent;
    return true;
}

void closeWindow() {
    memoryVideo.windowOpen = false;
}

const char* lastError() {
    return "in-memory device configured to fail";
}

const VideoDevice MEMORY_VIDEO_DEVICE = {
    openWindow,     setMode,          createPrimary, attachBackBuffer, getPixelFormat, restore,
    lockBackBuffer, unlockBackBuffer, flip,          pollEvent,        closeWindow,    lastError,
};

}  // namespace

void resetMemoryVideo() {
    memoryVideo = MemoryVideoState{};
    // Tells "no primary yet" from a primary created with 0 back buffers.
    memoryVideo.backBuffers = -1;
}

const VideoDevice* memoryVideoDevice() {
    return &MEMORY_VIDEO_DEVICE;
}
