// VideoDevice over DirectDraw: the library, the object, the window, the
// cooperative level, the mode, the flip chain and its lock, call for call as
// the display module asks for them. A failing open releases what it made, so
// the GDI fallback starts from a clean desktop.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <ddraw.h>

#include <cstdio>

#include "platform/win32/win32_video_device.h"
#include "platform/win32/win32_window.h"

namespace {

using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

// DirectDraw builds a primary with attached back buffers only when FLIP and COMPLEX are asked for
// together, so these flags go with a back buffer count above zero.
constexpr DWORD FLIP_CHAIN_CAPS =
    DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;

// The one instance is static and so starts zeroed. A null pointer means "not made", which
// closeWindow relies on to undo an opening that stopped halfway.
struct DirectDrawState {
    HMODULE library;
    LPDIRECTDRAW directDraw;
    LPDIRECTDRAWSURFACE primarySurface;
    LPDIRECTDRAWSURFACE backBuffer;  // goes with the primary, never released alone
    HWND window;
    void* lockedPixels;  // lpSurface of the lock, handed back to Unlock
    int bitsPerPixel;
    char error[256];
} dd;

// Always returns false, so a caller can record the message and fail in one statement. GetLastError
// codes come through here too and are printed in hex: 126, module not found, reads 0x0000007E.
bool failWith(const char* call, HRESULT result) {
    std::snprintf(dd.error, sizeof dd.error, "%s failed with 0x%08lX", call,
                  static_cast<unsigned long>(result));
    return false;
}

// Undoes the opening in reverse. The mode and cooperative level are given back while the object
// and its window still exist, and the library goes last because the object's code lives in it.
// dd.error is left alone, so lastError still tells why an opening failed.
void closeWindow() {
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
    dd.library = LoadLibraryA("ddraw.dll");
    if (dd.library == nullptr) return failWith("LoadLibraryA(ddraw.dll)", GetLastError());
    const auto create = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(dd.library, "DirectDrawCreate")));
    if (create == nullptr) return failWith("GetProcAddress(DirectDrawCreate)", GetLastError());
    const HRESULT created = create(nullptr, &dd.directDraw, nullptr);
    if (FAILED(created)) {
        // Keeps closeWindow from calling through a pointer that a failed create may have left
        // behind.
        dd.directDraw = nullptr;
        return failWith("DirectDrawCreate", created);
    }
    return true;
}

bool openWindow(const char* title) {
    dd.error[0] = '\0';
    if (!openDirectDraw()) {
        closeWindow();
        return false;
    }
    registerIntroWindowClass(title);
    // A size of zero is enough: the picture reaches the screen through the primary surface, and
    // the window serves for the cooperative level and for messages.
    dd.window = CreateWindowExA(0, title, title, WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr);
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
    // Kept only once the mode is set, for the path report in lockBackBuffer.
    dd.bitsPerPixel = bitsPerPixel;
    return true;
}

// Needs the object from openWindow. A count of 2 asks for a primary with two back buffers behind
// it; 0 asks for a lone primary that cannot flip.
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

// Reads the masks from the primary itself, so they are those of the mode in force: a 16-bit 5-6-5
// mode gives 0xF800, 0x07E0 and 0x001F.
bool getPixelFormat(PixelFormat* format) {
    DDPIXELFORMAT pixelFormat{};
    pixelFormat.dwSize = sizeof pixelFormat;  // 32
    const HRESULT result = dd.primarySurface->GetPixelFormat(&pixelFormat);
    if (FAILED(result)) return failWith("GetPixelFormat", result);
    *format = {(pixelFormat.dwFlags & DDPF_RGB) != 0, pixelFormat.dwRGBBitCount,
               pixelFormat.dwRBitMask, pixelFormat.dwGBitMask, pixelFormat.dwBBitMask};
    return true;
}

// Takes back the video memory of a lost surface, and of the back buffers attached to it; the
// pixels that were in it do not come back.
void restore() {
    dd.primarySurface->Restore();
}

bool lockBackBuffer(LockedSurface* surface) {
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    // DDLOCK_WAIT retries while the surface is busy drawing instead of failing at once. The pitch
    // returned is the driver's and can exceed the width in bytes, so rows must be stepped by it.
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

// Pairs with a successful lockBackBuffer and must come before flip, since a locked surface cannot
// be flipped.
void unlockBackBuffer() {
    dd.backBuffer->Unlock(dd.lockedPixels);
}

void flip() {
    // With no target named, the next buffer in the chain is shown. The surfaces swap memory, not
    // identity, so dd.backBuffer stays valid and then stands for the next buffer to draw.
    dd.primarySurface->Flip(nullptr, DDFLIP_WAIT);
}

bool pollEvent(WindowEvent* event) {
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
