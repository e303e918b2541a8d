// VideoDevice over SDL2. The "flip chain" is a streaming texture in the layout
// of the chosen depth; a flip copies it to the window through a renderer with
// vsync, letterboxed to keep 4:3. The only file that talks to SDL's video.
#include "platform/sdl_video_device.h"

#include <SDL.h>

#include "platform/sdl_display_loss.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct SdlVideo {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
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
    SDL_ShowCursor(SDL_DISABLE);
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) watchForDisplayLoss();
    return true;
}

// Any of the three depths is available: the texture does the conversion to
// the desktop's real format.
bool setMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) return false;
    if (sdl.renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (sdl.renderer == nullptr) {
            setError("renderer");
            return false;
        }
    }
    if (SDL_RenderSetLogicalSize(sdl.renderer, width, height) != 0) {
        setError("logical size");
        return false;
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

bool createPrimary(int backBufferCount) {
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    sdl.textureFormat = textureFormatFor(sdl.bitsPerPixel);
    sdl.texture = SDL_CreateTexture(sdl.renderer, sdl.textureFormat, SDL_TEXTUREACCESS_STREAMING,
                                    sdl.width, sdl.height);
    if (sdl.texture == nullptr) {
        setError("texture");
        return false;
    }
    sdl.hasFlipChain = backBufferCount > 0;
    return true;
}

bool attachBackBuffer() {
    return sdl.texture != nullptr && sdl.hasFlipChain;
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
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.texture, nullptr, &pixels, &pitch) != 0) return false;
    surface->pixels = static_cast<uint8_t*>(pixels);
    surface->pitch = pitch;
    return true;
}

void unlockBackBuffer() {
    SDL_UnlockTexture(sdl.texture);
}

void flip() {
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

bool translateWindowEvent(const SDL_WindowEvent& window, WindowEvent* event) {
    switch (window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            *event = {WindowEventType::Activation, 1};
            return true;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            *event = {WindowEventType::Activation, 0};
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
