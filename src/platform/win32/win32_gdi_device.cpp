// VideoDevice over GDI, for machines whose display has no 512 x 384 mode: a
// borderless top-most window covering the monitor, a top-down 32-bit DIB as
// the back buffer, and a flip that scales it as the Linux edition does (the
// whole multiple, then smoothly to the largest 4:3 box) into a second DIB of
// the box's size, blitted between black bars.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "display/frame_pacer.h"
#include "display/scale_steps.h"
#include "platform/win32/win32_video_device.h"
#include "platform/win32/win32_window.h"

namespace {

// Pictures are drawn into a back DIB, scaled into a second DIB and blitted to the window, with all
// state held in one static record. The order of calls matters: openWindow makes the window and
// pacer, setMode records the size, createPrimary allocates from it, and then each picture is a
// lock, drawing and a flip. The scaling plan is made on the first flip and kept until the client
// size changes or the window closes.
struct Dib {
    HBITMAP bitmap;
    uint32_t* pixels;
    int width, height;
};

struct GdiState {
    HWND window;
    int width, height;  // the picture's
    Dib back;           // what the display module draws into
    Dib scaled;         // the box, remade when the window's size changes
    ScaleSteps steps;
    std::vector<ScaleTap> columns, rows;
    std::vector<uint32_t> rowCache;
    int clientWidth, clientHeight;
    FramePacer pacer;  // GDI has no vertical blank to wait for: one picture per refresh
    char error[256];
} gdi;

// Reads GetLastError, so it must directly follow the failing call. It returns false so that
// callers can report and leave in one statement.
bool fail(const char* what) {
    std::snprintf(gdi.error, sizeof gdi.error, "%s failed (error %lu)", what,
                  static_cast<unsigned long>(GetLastError()));
    return false;
}

void freeDib(Dib& dib) {
    if (dib.bitmap != nullptr) DeleteObject(dib.bitmap);
    // Clearing the handle makes a second free do nothing; the pixel pointer goes too, because its
    // memory belonged to the bitmap.
    dib = Dib{};
}

bool makeDib(Dib& dib, int width, int height) {
    // Freeing first means a failed creation leaves the DIB empty, which the null tests in
    // attachBackBuffer and flip rely on.
    freeDib(dib);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib.bitmap == nullptr) return fail("CreateDIBSection");
    dib = {dib.bitmap, static_cast<uint32_t*>(bits), width, height};
    return true;
}

// Also serves a partial open or a repeated close, since each handle is tested and then nulled.
void closeWindow() {
    freeDib(gdi.back);
    freeDib(gdi.scaled);
    if (gdi.window != nullptr) DestroyWindow(gdi.window);
    gdi.window = nullptr;
    // Zero sizes force the next open to plan again, as the scaled DIB is gone.
    gdi.clientWidth = gdi.clientHeight = 0;
    clearWin32Events();
}

bool openWindow(const char* title) {
    gdi.error[0] = '\0';
    registerIntroWindowClass(title);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return fail("GetMonitorInfoA");
    }
    // The whole monitor rather than its work area, so the window covers the taskbar too.
    const RECT area = monitor.rcMonitor;
    gdi.window = CreateWindowExA(WS_EX_TOPMOST, title, title, WS_POPUP | WS_SYSMENU, area.left,
                                 area.top, area.right - area.left, area.bottom - area.top, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    if (gdi.window == nullptr) return fail("CreateWindowExA");
    ShowWindow(gdi.window, SW_SHOW);
    SetForegroundWindow(gdi.window);
    const HDC screen = GetDC(gdi.window);
    gdi.pacer = makeFramePacer(static_cast<uint32_t>(GetDeviceCaps(screen, VREFRESH)), true);
    ReleaseDC(gdi.window, screen);
    return true;
}

// The window takes whatever picture size is asked; its back buffer is 32 bits.
bool setMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 32) {
        std::snprintf(gdi.error, sizeof gdi.error, "the window is drawn at 32 bits only");
        return false;
    }
    gdi.width = width;
    gdi.height = height;
    return true;
}

// The requested buffer count is ignored: there is one DIB, sized by the preceding setMode.
bool createPrimary(int) {
    return makeDib(gdi.back, gdi.width, gdi.height);
}

bool attachBackBuffer() {
    return gdi.back.bitmap != nullptr;
}

// These masks are the fixed layout of a 32-bit BI_RGB DIB, 0x00RRGGBB in each pixel.
bool getPixelFormat(PixelFormat* format) {
    *format = {true, 32, 0xFF0000, 0x00FF00, 0x0000FF};
    return true;
}

// A DIB lives in ordinary memory and is not lost as a DirectDraw surface can be.
void restore() {}

// The pitch is exactly four bytes a pixel, 2048 for a width of 512, because 32-bit rows need no
// padding.
bool lockBackBuffer(LockedSurface* surface) {
    *surface = {reinterpret_cast<uint8_t*>(gdi.back.pixels), gdi.width * 4};
    reportPresentationPath("GDI");
    return true;
}

void unlockBackBuffer() {}

// The plan and the box's DIB for the window's present size.
bool planForClient(int clientWidth, int clientHeight) {
    if (clientWidth == gdi.clientWidth && clientHeight == gdi.clientHeight) return true;
    gdi.clientWidth = clientWidth;
    gdi.clientHeight = clientHeight;
    gdi.steps = planScaleSteps(clientWidth, clientHeight, gdi.width, gdi.height);
    const ScaleRect& box = gdi.steps.target;
    if (box.width <= 0 || box.height <= 0) return false;
    gdi.columns.resize(box.width);
    gdi.rows.resize(box.height);
    planScaleTaps(gdi.width, gdi.steps.multiple, box.width, gdi.columns.data());
    planScaleTaps(gdi.height, gdi.steps.multiple, box.height, gdi.rows.data());
    // Holds two box widths of pixels: a box 1440 wide gets 2880.
    gdi.rowCache.resize(static_cast<size_t>(box.width) * 2);
    return makeDib(gdi.scaled, box.width, box.height);
}

// The four bars and the box tile the client area without overlap. For a 1440 x 1080 box at x 240
// in a 1920 x 1080 client, the top and bottom bars have no height and each side bar is 240 wide.
void paintBars(HDC dc, const ScaleRect& box) {
    PatBlt(dc, 0, 0, gdi.clientWidth, box.y, BLACKNESS);
    PatBlt(dc, 0, box.y + box.height, gdi.clientWidth, gdi.clientHeight - box.y - box.height,
           BLACKNESS);
    PatBlt(dc, 0, box.y, box.x, box.height, BLACKNESS);
    PatBlt(dc, box.x + box.width, box.y, gdi.clientWidth - box.x - box.width, box.height,
           BLACKNESS);
}

void flip() {
    RECT client;
    if (!GetClientRect(gdi.window, &client)) return;
    // After a failed makeDib the size is already recorded, so the next call returns true; the null
    // test still stops the flip.
    if (!planForClient(client.right, client.bottom) || gdi.scaled.bitmap == nullptr) return;
    const ScaleRect& box = gdi.steps.target;
    scaleBothSteps(gdi.back.pixels, gdi.width * 4, gdi.columns.data(), box.width, gdi.rows.data(),
                   box.height, gdi.scaled.pixels, box.width * 4, gdi.rowCache.data());
    // Waiting after the scaling lets that work use up part of the interval, leaving only the blit
    // to follow.
    Sleep(waitBeforeFlip(gdi.pacer, timeGetTime()));
    const HDC dc = GetDC(gdi.window);
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ previous = SelectObject(source, gdi.scaled.bitmap);
    BitBlt(dc, box.x, box.y, box.width, box.height, source, 0, 0, SRCCOPY);
    // A bitmap still selected into a DC cannot be deleted, so it comes out before freeDib may need
    // to.
    SelectObject(source, previous);
    DeleteDC(source);
    paintBars(dc, box);
    ReleaseDC(gdi.window, dc);
}

bool pollEvent(WindowEvent* event) {
    return pollWin32Event(gdi.window, event);
}

const char* lastError() {
    return gdi.error;
}

const VideoDevice GDI_DEVICE = {openWindow,     setMode,   createPrimary,  attachBackBuffer,
                                getPixelFormat, restore,   lockBackBuffer, unlockBackBuffer,
                                flip,           pollEvent, closeWindow,    lastError};

}  // namespace

const VideoDevice* win32GdiDevice() {
    return &GDI_DEVICE;
}
