// Presentation logic over a VideoDevice: the only file that knows the open
// sequence of mode, flip chain and pixel format, and the per-frame pump,
// convert and flip.
#include "display/display.h"

#include <cstddef>
#include <cstdio>

#include "platform/clock.h"

DisplayState displayState;
int32_t quitRequested;

namespace {

constexpr int MODE_DEPTHS[] = {32, 24, 16};
// Two back buffers, then one, then a lone primary (which has no back buffer to
// attach, so opening then fails: a flip chain is required).
constexpr int BACK_BUFFER_TRIES[] = {2, 1, 0};

// Static storage, since displayState.failure keeps pointing here after fail returns. The next
// failure overwrites it, and snprintf cuts longer text to 511 characters.
char failureText[512];

// Gives 0 so that openDisplay can return the call directly. Call it straight after the failed
// step, so that lastError still speaks of that step.
int32_t fail(const char* step) {
    const char* reason = displayState.device->lastError();
    if (reason != nullptr && reason[0] != '\0') {
        std::snprintf(failureText, sizeof failureText, "%s (%s)", step, reason);
    } else {
        std::snprintf(failureText, sizeof failureText, "%s", step);
    }
    displayState.failure = failureText;
    return 0;
}

// The depth that succeeded is not passed on: openDisplay reads the pixel format back from the
// device instead.
bool setFirstOfferedMode(const VideoDevice& device, int width, int height) {
    for (int depth : MODE_DEPTHS) {
        if (device.setMode(width, height, depth)) return true;
    }
    return false;
}

bool createFlipChain(const VideoDevice& device) {
    for (int backBuffers : BACK_BUFFER_TRIES) {
        if (device.createPrimary(backBuffers)) {
            displayState.primaryCreated = true;
            return true;
        }
    }
    return false;
}

// Drains the whole queue, so of several activation changes in one frame the last one wins.
void pumpWindowEvents(const VideoDevice& device) {
    WindowEvent event;
    while (device.pollEvent(&event))
        windowProc(event);
}

}  // namespace

// Keeps only the pointer, so the device must outlive its use here. Close an open display before
// switching, because closeDisplay works through the current device.
void useVideoDevice(const VideoDevice* device) {
    displayState.device = device;
}

int32_t openDisplay(const char* title, int32_t width, int32_t height) {
    displayState.width = width;
    displayState.height = height;
    displayState.failure = nullptr;
    // Set directly, because fail would dereference the null device.
    if (displayState.device == nullptr) {
        displayState.failure = "no video device chosen";
        return 0;
    }
    const VideoDevice& device = *displayState.device;
    if (!device.openWindow(title)) return fail("no display could be opened");
    // Recorded at once, so that closeDisplay also removes the window when a later step fails.
    displayState.windowOpen = true;
    if (!setFirstOfferedMode(device, width, height)) {
        return fail("no video mode of 512 x 384 at 32, 24 or 16 bits");
    }
    if (!createFlipChain(device)) return fail("no primary surface could be created");
    if (!device.attachBackBuffer()) return fail("the display offers no flip chain");
    PixelFormat format{};
    if (!device.getPixelFormat(&format)) return fail("the pixel format could not be read");
    if (!format.isRgb) return fail("the video mode is not an RGB mode");
    // Depth alone does not settle the layout: at 16 bits, a green mask of 0x07E0 means 565 and
    // 0x03E0 means 555.
    displayState.rowConverter =
        selectRowConverter(format.bitCount, format.redMask, format.greenMask, format.blueMask);
    if (displayState.rowConverter == nullptr)
        return fail("the video mode's pixel layout is not supported");
    return 1;
}

void windowProc(const WindowEvent& event) {
    switch (event.type) {
        case WindowEventType::CloseRequest:
            quitRequested = 1;
            break;
        case WindowEventType::Activation:
            displayState.isActive = event.value != 0 ? 1 : 0;
            break;
        case WindowEventType::KeyDown:
            // Esc quits; every other key is swallowed.
            if ((event.value & 0xFF) == KEY_ESCAPE) quitRequested = 1;
            break;
    }
}

int32_t presentFrame(const uint32_t* pixels) {
    const VideoDevice& device = *displayState.device;
    // Events come first, so a loss of activation already skips this frame. A quit request does
    // not: the frame is still presented.
    pumpWindowEvents(device);
    if (displayState.isActive == 0) {
        sleepMilliseconds(1);
        return 1;
    }
    device.restore();
    LockedSurface surface{};
    // Returning here skips the unlock and the flip, which run only after a successful lock.
    if (!device.lockBackBuffer(&surface)) return 0;
    const int32_t width = displayState.width;
    for (int32_t row = 0; row < displayState.height; ++row) {
        // Source rows lie width pixels apart, destination rows pitch bytes apart. At width 512,
        // row 2 starts at source pixel 1024 but at destination byte 2 * pitch.
        displayState.rowConverter(pixels + static_cast<size_t>(row) * width,
                                  surface.pixels + static_cast<ptrdiff_t>(row) * surface.pitch,
                                  static_cast<uint32_t>(width));
    }
    device.unlockBackBuffer();
    device.flip();
    sleepMilliseconds(0);
    return 1;
}

// Clearing the flags makes a repeated call leave the device alone. The failure text stays, so
// displayFailure still works afterwards.
void closeDisplay() {
    if (displayState.device != nullptr &&
        (displayState.windowOpen || displayState.primaryCreated)) {
        displayState.device->closeWindow();
    }
    displayState.windowOpen = false;
    displayState.primaryCreated = false;
    displayState.rowConverter = nullptr;
}

const char* displayFailure() {
    return displayState.failure != nullptr ? displayState.failure : "unknown failure";
}
