// The video device: what the presentation logic asks of the screen. A mode of
// exactly width x height, a flip chain whose back buffer can be locked (address
// and row pitch), a pixel format given as bit count and three masks, a flip that
// waits, and the window's events. One implementation in each edition (sdl/,
// web/, and in win32/ two: DirectDraw and the GDI window it falls back to)
// and one in memory (memory/) for tests and the driven run.
#pragma once

#include <cstdint>

struct PixelFormat {
    bool isRgb;         // false for palette or other non-RGB layouts
    uint32_t bitCount;  // 16, 24 or 32
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

struct LockedSurface {
    uint8_t* pixels;  // address of row 0
    int32_t pitch;    // bytes from one row to the next
};

enum class WindowEventType : uint8_t {
    Activation,    // value: 1 when the program became active, 0 when it went to the background
    CloseRequest,  // the user asked to close the window
    KeyDown,       // value: the key code; KEY_ESCAPE for Esc
};

struct WindowEvent {
    WindowEventType type;
    uint32_t value;
};

// Key code of Esc as delivered in a KeyDown event.
constexpr uint32_t KEY_ESCAPE = 0x1B;

// Each member is called by the display module only, on the main thread.
struct VideoDevice {
    // Creates the window with its title; false when no display can be had.
    bool (*openWindow)(const char* title);
    // Sets a mode of width x height at bitsPerPixel (32, 24 or 16).
    bool (*setMode)(int width, int height, int bitsPerPixel);
    // Creates the primary surface with backBufferCount back buffers; 0 asks for
    // a lone primary without a flip chain.
    bool (*createPrimary)(int backBufferCount);
    // Finds the back buffer attached to the primary; fails without a flip chain.
    bool (*attachBackBuffer)();
    bool (*getPixelFormat)(PixelFormat* format);
    // Brings back surfaces lost while the program was in the background.
    void (*restore)();
    bool (*lockBackBuffer)(LockedSurface* surface);
    void (*unlockBackBuffer)();
    // Shows the back buffer; waits for the vertical blank where the device has one.
    void (*flip)();
    // Takes the next pending window event; false when there is none.
    bool (*pollEvent)(WindowEvent* event);
    // Releases the surfaces, restores the desktop mode and removes the window.
    void (*closeWindow)();
    // Why the last failing call failed, for the start-up message.
    const char* (*lastError)();
};
