// The screen: opens a 512 x 384 mode with a flip chain on the chosen video
// device, turns Esc and close requests into quitRequested, and presents the
// Framebuffer once per frame through the row converter picked at open.
#pragma once

#include <cstdint>

#include "display/row_convert.h"
#include "platform/video_device.h"

struct DisplayState {
    int32_t width;  // requested mode size in pixels, stored by openDisplay
    int32_t height;
    const VideoDevice* device;  // chosen with useVideoDevice before opening
    bool windowOpen;            // the device's window exists (closeDisplay removes it)
    bool primaryCreated;        // a primary surface exists (closeDisplay releases it)
    int32_t isActive;           // last activation state; 0 until the window is shown
    RowConverter rowConverter;  // chosen at open; nullptr: no usable format
    const char* failure;        // which step of openDisplay failed, for the message
};

extern DisplayState displayState;

// Set to 1 by the window procedure on Esc or a close request; the driver
// clears it before the frame loop and reads it after every frame.
extern int32_t quitRequested;

// Chooses the device openDisplay will use.
void useVideoDevice(const VideoDevice* device);

// 1 on success, 0 when any step fails (what is already created stays in place).
int32_t openDisplay(const char* title, int32_t width, int32_t height);

// Pumps the window events, then converts and flips the pixels unless the program
// is inactive. 1 when presented or skipped while inactive, 0 when the lock failed.
int32_t presentFrame(const uint32_t* pixels);

void closeDisplay();

// The window procedure: applies one window event to the display state.
void windowProc(const WindowEvent& event);

// What failed in the last openDisplay, with the device's reason where it gave one.
const char* displayFailure();
