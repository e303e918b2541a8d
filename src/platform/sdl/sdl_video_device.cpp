// VideoDevice over SDL2: the window, the choice of renderer, the back buffer,
// lock and flip with pacing, and the window's events. The "flip chain" is a
// streaming texture in the layout of the chosen depth, or, where OpenGL would
// be drawn on the processor anyway, no renderer at all: the picture is then
// scaled straight into the window's surface (sdl_scaling does the scaling
// either way). The only file that talks to SDL's video besides that one.
#include "platform/sdl/sdl_video_device.h"

#include <SDL.h>

#include "assets/window_icon.h"
#include "platform/sdl/sdl_bare_x11.h"
#include "platform/sdl/sdl_display_loss.h"
#include "platform/sdl/sdl_scaling.h"
#include "platform/sdl/sdl_software_gl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct SdlVideo {
    SDL_Window* window;
    SDL_Renderer* renderer;  // null while the picture goes straight into the window
    bool rendererChosen;     // the first setMode has decided how to draw
    bool processorOnly;      // OpenGL would be drawn on the processor: no OpenGL renderer
    SDL_Texture* texture;    // the back buffer, width x height in the mode's layout
    bool primaryCreated;
    // A renderer that does not wait for vsync is paced to the refresh instead.
    bool pacesItself;
    Uint64 nextRefresh;
    int refreshRate;
    int width, height, bitsPerPixel;
    bool hasFlipChain;
    Uint32 textureFormat;
    char error[256];
} sdl;

void setError(const char* what) {
    std::snprintf(sdl.error, sizeof sdl.error, "%s: %s", what, SDL_GetError());
}

// SDL silently falls back to an invisible off-screen driver when there is no
// display; that is no display for us unless the user picked it on purpose.
bool isInvisibleDriver(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

// The window's own icon, from the desktop icon's artwork; a window manager
// that takes none just shows its own.
void setWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(WINDOW_ICON_RGB), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 24,
        WINDOW_ICON_SIZE * 3, SDL_PIXELFORMAT_RGB24);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);  // keeps a copy
    SDL_FreeSurface(icon);
}

bool openWindow(const char* title) {
    sdl.error[0] = '\0';
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError("SDL video");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && isInvisibleDriver(driver)) {
        std::snprintf(sdl.error, sizeof sdl.error,
                      "only SDL's invisible '%s' video driver is available; is DISPLAY set?",
                      driver != nullptr ? driver : "?");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                  SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (sdl.window == nullptr) {
        setError("window");
        return false;
    }
    setWindowIcon(sdl.window);
    SDL_ShowCursor(SDL_DISABLE);
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        coverScreenWithoutWindowManager(sdl.window);
        watchForDisplayLoss();
    }
    return true;
}

// The accelerated renderer with vsync, unless OpenGL is drawn on the
// processor and the user has not picked a renderer: then no OpenGL at all
// (its window surface must not go through OpenGL again), and the processor
// scales into the window's surface or SDL's software renderer, doing the
// same work as plain copies.
void chooseRenderer() {
    sdl.rendererChosen = true;
    const bool userPicked = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!userPicked && openGlCanOnlyDrawOnProcessor()) {
        sdl.processorOnly = true;
    } else {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (sdl.renderer == nullptr || userPicked || !drawsThroughSoftwareGl(sdl.renderer)) return;
        SDL_DestroyRenderer(sdl.renderer);
        sdl.renderer = nullptr;
        sdl.processorOnly = true;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Where the window's surface cannot take the picture (another depth, say):
// SDL's software renderer, or whatever renderer SDL can give.
bool useSoftwareRenderer() {
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer == nullptr) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (sdl.renderer == nullptr) setError("renderer");
    return sdl.renderer != nullptr;
}

// SDL's software renderer reports vsync but presents as soon as it is asked
// (into X11's shared memory, say), as does the window's surface, so both are
// paced to the display's refresh.
void planPacing() {
    SDL_RendererInfo info;
    sdl.pacesItself = sdl.renderer == nullptr || (SDL_GetRendererInfo(sdl.renderer, &info) == 0 &&
                                                  ((info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                                                   (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0));
    SDL_DisplayMode mode;
    sdl.refreshRate = SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 && mode.refresh_rate > 0
                          ? mode.refresh_rate
                          : 60;
    sdl.nextRefresh = 0;
}

// Any of the three depths is available: the texture does the conversion to
// the desktop's real format.
bool setMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) return false;
    if (!sdl.rendererChosen) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        chooseRenderer();
        if (!sdl.processorOnly && sdl.renderer == nullptr) {
            setError("renderer");
            return false;
        }
    }
    sdl.width = width;
    sdl.height = height;
    sdl.bitsPerPixel = bitsPerPixel;
    return true;
}

Uint32 textureFormatFor(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 32:
            return SDL_PIXELFORMAT_RGB888;  // 0x00RRGGBB words
        case 24:
            return SDL_PIXELFORMAT_BGR24;  // bytes B, G, R: masks 0xFF0000, 0xFF00, 0xFF
        default:
            return SDL_PIXELFORMAT_RGB565;
    }
}

// The back buffer: the window's own surface where nothing renders, else a
// streaming texture (the scaled texture shares its layout, so a new mode
// makes that again too).
bool createPrimary(int backBufferCount) {
    stopScaling();
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    sdl.texture = nullptr;
    sdl.primaryCreated = false;
    sdl.textureFormat = textureFormatFor(sdl.bitsPerPixel);
    sdl.hasFlipChain = backBufferCount > 0;
    const bool intoWindow =
        sdl.renderer == nullptr &&
        startScaling(sdl.window, nullptr, nullptr, sdl.width, sdl.height, sdl.textureFormat);
    if (!intoWindow) {
        if (sdl.renderer == nullptr && !useSoftwareRenderer()) return false;
        sdl.texture = SDL_CreateTexture(sdl.renderer, sdl.textureFormat,
                                        SDL_TEXTUREACCESS_STREAMING, sdl.width, sdl.height);
        if (sdl.texture == nullptr) {
            setError("texture");
            return false;
        }
        startScaling(sdl.window, sdl.renderer, sdl.texture, sdl.width, sdl.height,
                     sdl.textureFormat);
    }
    planPacing();
    sdl.primaryCreated = true;
    return true;
}

bool attachBackBuffer() {
    return sdl.primaryCreated && sdl.hasFlipChain;
}

bool getPixelFormat(PixelFormat* format) {
    int bits = 0;
    Uint32 red = 0, green = 0, blue = 0, alpha = 0;
    if (!SDL_PixelFormatEnumToMasks(sdl.textureFormat, &bits, &red, &green, &blue, &alpha)) {
        setError("pixel format");
        return false;
    }
    // Report the storage size, as a 5-5-5 or 0RGB layout is counted by its bytes.
    *format = {true, static_cast<uint32_t>(SDL_BYTESPERPIXEL(sdl.textureFormat) * 8), red, green,
               blue};
    return true;
}

void restore() {}

bool lockBackBuffer(LockedSurface* surface) {
    return lockScaledBackBuffer(surface);
}

void unlockBackBuffer() {
    unlockScaledBackBuffer();
}

// A renderer without vsync would let the intro draw frames no screen shows,
// as fast as the processor goes; wait for the next refresh instead. A frame
// that came late starts the count again rather than rushing to catch up.
void waitForRefresh() {
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 interval = frequency / static_cast<Uint64>(sdl.refreshRate);
    const Uint64 now = SDL_GetPerformanceCounter();
    if (sdl.nextRefresh == 0 || now > sdl.nextRefresh + interval) sdl.nextRefresh = now;
    if (now < sdl.nextRefresh) {
        SDL_Delay(static_cast<Uint32>((sdl.nextRefresh - now) * 1000 / frequency));
    }
    sdl.nextRefresh += interval;
}

void flip() {
    presentScaledFrame();
    if (sdl.pacesItself) waitForRefresh();
}

// Whether the window can be seen at all. Only then is the program active:
// a window that merely lost the keyboard focus (to a notification, or on
// another monitor) goes on showing the intro.
uint32_t windowIsVisible() {
    const Uint32 flags = SDL_GetWindowFlags(sdl.window);
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0 ? 1 : 0;
}

// Every change of the window's state reports whether it is visible now. The
// flags are read when the event is taken, so a burst of events (minimised,
// then restored) ends on the state the window is really in.
bool translateWindowEvent(const SDL_WindowEvent& window, WindowEvent* event) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            *event = {WindowEventType::Activation, windowIsVisible()};
            return true;
        default:
            return false;
    }
}

uint32_t keyCode(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return KEY_ESCAPE;
    const uint32_t code = static_cast<uint32_t>(key);
    // A key that is not Esc must never read as Esc in the low byte.
    return (code & 0xFF) == KEY_ESCAPE ? 0 : code;
}

bool pollEvent(WindowEvent* event) {
    SDL_Event sdlEvent;
    while (SDL_PollEvent(&sdlEvent)) {
        switch (sdlEvent.type) {
            case SDL_QUIT:
                *event = {WindowEventType::CloseRequest, 0};
                return true;
            case SDL_KEYDOWN:
                *event = {WindowEventType::KeyDown, keyCode(sdlEvent.key.keysym.sym)};
                return true;
            case SDL_WINDOWEVENT:
                if (translateWindowEvent(sdlEvent.window, event)) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

void closeWindow() {
    stopScaling();
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl = SdlVideo{};
}

const char* lastError() {
    return sdl.error;
}

const VideoDevice SDL_VIDEO_DEVICE = {
    openWindow,     setMode,          createPrimary, attachBackBuffer, getPixelFormat, restore,
    lockBackBuffer, unlockBackBuffer, flip,          pollEvent,        closeWindow,    lastError,
};

}  // namespace

const VideoDevice* sdlVideoDevice() {
    return &SDL_VIDEO_DEVICE;
}
