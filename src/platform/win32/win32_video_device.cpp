// VideoDevice over DirectDraw: the library, the object, the window, the
// cooperative level, the mode, the flip chain and its lock, call for call as
// the display module asks for them. A failing open releases what it made, so
// the GDI fallback starts from a clean desktop. While it runs it paces by the
// clock where Flip does not wait, and brings lost surfaces back: restored,
// else the chain made anew, else the rest of the run through the GDI window.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <ddraw.h>

#include <cstdio>

#include "display/frame_pacer.h"
#include "platform/win32/win32_video_device.h"
#include "platform/win32/win32_window.h"

namespace {

// DirectDraw builds a primary with attached back buffers only when FLIP and COMPLEX are asked for
// together, so these flags go with a back buffer count above zero.
constexpr DWORD FLIP_CHAIN_CAPS =
    DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;

struct DirectDrawState {
    HMODULE library;
    LPDIRECTDRAW directDraw;
    LPDIRECTDRAWSURFACE primarySurface;
    LPDIRECTDRAWSURFACE backBuffer;  // goes with the primary, never released alone
    HWND window;
    void* lockedPixels;  // lpSurface of the lock, handed back to Unlock
    // What was opened, to make the chain anew after a loss.
    int width, height, bitsPerPixel, backBufferCount;
    PixelFormat format;
    FramePacer pacer;
    DWORD lostSince;  // timeGetTime when restoring began to fail; 0 while all is well
    bool throughGdi;  // the chain could not be made again: the GDI window shows the rest
    char title[128];
    char error[256];
} dd;

DirectDrawCreateFunction createForTests;

// How long restoring may keep failing before the chain is made anew, and the
// wait between tries (a lost surface makes every frame fail at once).
constexpr DWORD RESTORE_PATIENCE_MS = 2000;
constexpr DWORD RESTORE_RETRY_MS = 10;

// The display's refresh rate as the system reports it (0 or 1 for the
// hardware's default, which the pacer takes as 60).
uint32_t refreshRateOf(HWND window) {
    const HDC screen = GetDC(window);
    const int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(window, screen);
    return rate > 0 ? static_cast<uint32_t>(rate) : 0;
}

// Always returns false, so a caller can record the message and fail in one statement. GetLastError
// codes come through here too and are printed in hex: 126, module not found, reads 0x0000007E.
bool failWith(const char* call, HRESULT result) {
    std::snprintf(dd.error, sizeof dd.error, "%s failed with 0x%08lX", call,
                  static_cast<unsigned long>(result));
    return false;
}

void closeWindow() {
    if (dd.throughGdi) win32GdiDevice()->closeWindow();
    dd.throughGdi = false;
    dd.lostSince = 0;
    if (dd.primarySurface != nullptr) {
        dd.primarySurface->Release();
        dd.primarySurface = nullptr;
        dd.backBuffer = nullptr;
    }
    if (dd.directDraw != nullptr) {
        dd.directDraw->RestoreDisplayMode();
        dd.directDraw->SetCooperativeLevel(dd.window, DDSCL_NORMAL);
        dd.directDraw->Release();
        dd.directDraw = nullptr;
    }
    if (dd.window != nullptr) DestroyWindow(dd.window);
    dd.window = nullptr;
    if (dd.library != nullptr) FreeLibrary(dd.library);
    dd.library = nullptr;
    clearWin32Events();
}

bool openDirectDraw() {
    if (createForTests != nullptr) {
        const HRESULT created = createForTests(nullptr, &dd.directDraw, nullptr);
        if (FAILED(created)) dd.directDraw = nullptr;
        return SUCCEEDED(created) || failWith("DirectDrawCreate", created);
    }
    dd.library = LoadLibraryA("ddraw.dll");
    if (dd.library == nullptr) return failWith("LoadLibraryA(ddraw.dll)", GetLastError());
    const auto create = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(dd.library, "DirectDrawCreate")));
    if (create == nullptr) return failWith("GetProcAddress(DirectDrawCreate)", GetLastError());
    const HRESULT created = create(nullptr, &dd.directDraw, nullptr);
    if (FAILED(created)) {
        dd.directDraw = nullptr;
        return failWith("DirectDrawCreate", created);
    }
    return true;
}

bool openWindow(const char* title) {
    dd.error[0] = '\0';
    std::snprintf(dd.title, sizeof dd.title, "%s", title);
    if (!openDirectDraw()) {
        closeWindow();
        return false;
    }
    registerIntroWindowClass(title);
    dd.window = CreateWindowExA(0, title, title, WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
    // Shown and in front, so the keys come here and not to a console beside it.
    ShowWindow(dd.window, SW_SHOW);
    SetForegroundWindow(dd.window);
    const HRESULT level =
        dd.directDraw->SetCooperativeLevel(dd.window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (FAILED(level)) {
        failWith("SetCooperativeLevel", level);
        closeWindow();
        return false;
    }
    return true;
}

// The later steps fail without closing: the display module calls closeWindow
// once it has given up, and the mode tries must keep what came before.
bool setMode(int width, int height, int bitsPerPixel) {
    const HRESULT result = dd.directDraw->SetDisplayMode(width, height, bitsPerPixel);
    if (FAILED(result)) return failWith("SetDisplayMode", result);
    dd.width = width;
    dd.height = height;
    dd.bitsPerPixel = bitsPerPixel;
    return true;
}

bool createPrimary(int backBufferCount) {
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;  // 120 in a 64-bit build
    if (backBufferCount > 0) {
        description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        description.dwBackBufferCount = static_cast<DWORD>(backBufferCount);
        description.ddsCaps.dwCaps = FLIP_CHAIN_CAPS;
    } else {
        description.dwFlags = DDSD_CAPS;
        description.dwBackBufferCount = 1;  // not flagged, so ignored
        description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    }
    const HRESULT result = dd.directDraw->CreateSurface(&description, &dd.primarySurface, nullptr);
    if (FAILED(result)) {
        dd.primarySurface = nullptr;
        return failWith("CreateSurface", result);
    }
    dd.backBufferCount = backBufferCount;
    return true;
}

// Asks the primary for the surface next in its flip chain, so createPrimary must have succeeded
// first.
bool attachBackBuffer() {
    DDSCAPS caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    const HRESULT result = dd.primarySurface->GetAttachedSurface(&caps, &dd.backBuffer);
    if (FAILED(result)) {
        dd.backBuffer = nullptr;
        return failWith("GetAttachedSurface", result);
    }
    return true;
}

bool getPixelFormat(PixelFormat* format) {
    DDPIXELFORMAT pixelFormat{};
    pixelFormat.dwSize = sizeof pixelFormat;  // 32
    const HRESULT result = dd.primarySurface->GetPixelFormat(&pixelFormat);
    if (FAILED(result)) return failWith("GetPixelFormat", result);
    *format = {(pixelFormat.dwFlags & DDPF_RGB) != 0, pixelFormat.dwRGBBitCount,
               pixelFormat.dwRBitMask, pixelFormat.dwGBitMask, pixelFormat.dwBBitMask};
    dd.format = *format;
    dd.pacer = makeFramePacer(refreshRateOf(dd.window), false);
    return true;
}

bool sameFormat(const PixelFormat& a, const PixelFormat& b) {
    return a.isRgb == b.isRgb && a.bitCount == b.bitCount && a.redMask == b.redMask &&
           a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// The mode and the chain as they were opened; the frames are converted for
// the old pixel format, so a chain in another one will not do.
bool remakeChain() {
    if (dd.primarySurface != nullptr) dd.primarySurface->Release();
    dd.primarySurface = nullptr;
    dd.backBuffer = nullptr;
    const PixelFormat opened = dd.format;
    PixelFormat format{};
    const bool made = setMode(dd.width, dd.height, dd.bitsPerPixel) &&
                      createPrimary(dd.backBufferCount) && attachBackBuffer() &&
                      getPixelFormat(&format) && sameFormat(format, opened);
    dd.format = opened;
    return made;
}

// The GDI window draws 32-bit pixels laid out as 0x00RRGGBB: only frames
// converted for that layout can go there.
bool switchToGdi() {
    const VideoDevice& gdi = *win32GdiDevice();
    if (!sameFormat(dd.format, PixelFormat{true, 32, 0xFF0000, 0x00FF00, 0x0000FF})) return false;
    closeWindow();
    dd.throughGdi = gdi.openWindow(dd.title) && gdi.setMode(dd.width, dd.height, 32) &&
                    gdi.createPrimary(0) && gdi.attachBackBuffer();
    reportPresentationPath("GDI, after the DirectDraw surfaces were lost");
    return dd.throughGdi;
}

// Called before every lock: a lost chain is restored; when restoring keeps
// failing it is made anew, and when that fails too the GDI window takes over.
void restore() {
    if (dd.throughGdi || dd.primarySurface == nullptr) return;
    if (dd.primarySurface->IsLost() != DDERR_SURFACELOST ||
        SUCCEEDED(dd.primarySurface->Restore())) {
        dd.lostSince = 0;
        return;
    }
    const DWORD now = timeGetTime();
    if (dd.lostSince == 0) dd.lostSince = now;
    if (now - dd.lostSince < RESTORE_PATIENCE_MS) {
        Sleep(RESTORE_RETRY_MS);
        return;
    }
    dd.lostSince = 0;
    if (!remakeChain()) switchToGdi();
}

bool lockBackBuffer(LockedSurface* surface) {
    if (dd.throughGdi) return win32GdiDevice()->lockBackBuffer(surface);
    if (dd.backBuffer == nullptr) return false;
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    const HRESULT result = dd.backBuffer->Lock(nullptr, &description, DDLOCK_WAIT, nullptr);
    if (FAILED(result)) return failWith("Lock", result);
    dd.lockedPixels = description.lpSurface;
    *surface = {static_cast<uint8_t*>(description.lpSurface),
                static_cast<int32_t>(description.lPitch)};
    char path[64];
    std::snprintf(path, sizeof path, "DirectDraw at %d bits", dd.bitsPerPixel);
    reportPresentationPath(path);
    return true;
}

void unlockBackBuffer() {
    if (dd.throughGdi) return win32GdiDevice()->unlockBackBuffer();
    dd.backBuffer->Unlock(dd.lockedPixels);
}

// Flip waits for the vertical blank where the display has one; where it comes
// back at once, the clock paces the pictures at the display's rate.
void flip() {
    if (dd.throughGdi) return win32GdiDevice()->flip();
    Sleep(waitBeforeFlip(dd.pacer, timeGetTime()));
    dd.primarySurface->Flip(nullptr, DDFLIP_WAIT);
    noteFlipReturned(dd.pacer, timeGetTime());
}

bool pollEvent(WindowEvent* event) {
    if (dd.throughGdi) return win32GdiDevice()->pollEvent(event);
    return pollWin32Event(dd.window, event);
}

const char* lastError() {
    return dd.error;
}

// Filled by position, so the order here must follow the members of VideoDevice.
const VideoDevice DIRECT_DRAW_DEVICE = {openWindow,     setMode,   createPrimary,  attachBackBuffer,
                                        getPixelFormat, restore,   lockBackBuffer, unlockBackBuffer,
                                        flip,           pollEvent, closeWindow,    lastError};

}  // namespace

const VideoDevice* win32DirectDrawDevice() {
    return &DIRECT_DRAW_DEVICE;
}

void useDirectDrawCreateForTests(DirectDrawCreateFunction create) {
    createForTests = create;
}

bool presentsThroughGdiAfterLoss() {
    return dd.throughGdi;
}
