// VideoDevice over SDL2. The "flip chain" is a streaming texture in the layout
// of the chosen depth; a flip copies it to the window through a renderer with
// vsync, letterboxed to keep 4:3. The only file that talks to SDL's video.
#include "platform/sdl_video_device.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/scale_steps.h"

namespace {

struct SdlVideo {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;  // the back buffer, width x height in the mode's layout
    // Two-step scaling: while the screen needs it, the back buffer is this
    // staging copy, blown up by the whole multiple into wholeTexture on
    // unlock; the renderer then only smooths wholeTexture to the screen.
    std::vector<uint8_t> staging;
    SDL_Texture* wholeTexture;  // null until a screen needs it
    int wholeWidth, wholeHeight;
    bool wholeTextureFailed;  // the renderer refused it: nearest neighbour from then on
    ScaleSteps steps;         // this frame's, planned when the back buffer is locked
    bool usesStaging;         // this frame's back buffer is the staging copy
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
    sdl.staging.assign(
        static_cast<size_t>(sdl.width) * sdl.height * SDL_BYTESPERPIXEL(sdl.textureFormat), 0);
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

// The texture of the first scaling step, made again when the whole multiple
// changes. False when the renderer refuses it (a screen beyond its largest
// texture, say): scaling then falls back to one nearest-neighbour step.
bool useWholeTexture(int width, int height) {
    if (sdl.wholeTexture != nullptr && sdl.wholeWidth == width && sdl.wholeHeight == height) {
        return true;
    }
    if (sdl.wholeTexture != nullptr) SDL_DestroyTexture(sdl.wholeTexture);
    sdl.wholeTexture = SDL_CreateTexture(sdl.renderer, sdl.textureFormat,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
    if (sdl.wholeTexture == nullptr ||
        SDL_SetTextureScaleMode(sdl.wholeTexture, SDL_ScaleModeLinear) != 0) {
        if (sdl.wholeTexture != nullptr) SDL_DestroyTexture(sdl.wholeTexture);
        sdl.wholeTexture = nullptr;
        sdl.wholeTextureFailed = true;
        return false;
    }
    sdl.wholeWidth = width;
    sdl.wholeHeight = height;
    return true;
}

// Plans this frame's scaling for the screen as it is now. Both steps are
// needed when the whole multiple is at least 2 and still short of the
// screen; with a multiple of 1 the renderer does the smooth step alone.
void planFrame() {
    int screenWidth = 0, screenHeight = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &screenWidth, &screenHeight);
    sdl.steps = planScaleSteps(screenWidth, screenHeight, sdl.width, sdl.height);
    sdl.usesStaging =
        sdl.steps.multiple > 1 && !wholeMultipleIsEnough(sdl.steps) && !sdl.wholeTextureFailed;
}

bool lockBackBuffer(LockedSurface* surface) {
    planFrame();
    if (sdl.usesStaging) {
        surface->pixels = sdl.staging.data();
        surface->pitch = sdl.width * SDL_BYTESPERPIXEL(sdl.textureFormat);
        return true;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.texture, nullptr, &pixels, &pitch) != 0) return false;
    surface->pixels = static_cast<uint8_t*>(pixels);
    surface->pitch = pitch;
    return true;
}

// Copies the staging back buffer into a locked texture: blown up by the
// whole multiple, or 1:1 when the whole texture cannot be had.
void copyStaging(SDL_Texture* texture, int multiple) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    const int bytesPerPixel = SDL_BYTESPERPIXEL(sdl.textureFormat);
    expandByWholeMultiple(sdl.staging.data(), sdl.width * bytesPerPixel,
                          static_cast<uint8_t*>(pixels), pitch, sdl.width, sdl.height,
                          bytesPerPixel, multiple);
    SDL_UnlockTexture(texture);
}

// The first scaling step happens here, on the processor: a copy that blows
// each pixel up into an even block costs less than having the renderer draw
// into a texture and then read it back for the second step.
void unlockBackBuffer() {
    if (!sdl.usesStaging) {
        SDL_UnlockTexture(sdl.texture);
        return;
    }
    if (useWholeTexture(sdl.steps.wholeWidth, sdl.steps.wholeHeight)) {
        copyStaging(sdl.wholeTexture, sdl.steps.multiple);
    } else {
        sdl.usesStaging = false;
        copyStaging(sdl.texture, 1);
    }
}

// Draws the frame letterboxed on black. The second scaling step is smooth;
// where the first step already fills the target, or the whole texture was
// refused, one nearest-neighbour copy does it all.
void flip() {
    SDL_Texture* source = sdl.usesStaging ? sdl.wholeTexture : sdl.texture;
    if (!sdl.usesStaging) {
        const bool smooth = sdl.steps.multiple == 1 && !wholeMultipleIsEnough(sdl.steps);
        SDL_SetTextureScaleMode(sdl.texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    const SDL_Rect target = {sdl.steps.target.x, sdl.steps.target.y, sdl.steps.target.width,
                             sdl.steps.target.height};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, source, nullptr, &target);
    SDL_RenderPresent(sdl.renderer);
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
    if (sdl.wholeTexture != nullptr) SDL_DestroyTexture(sdl.wholeTexture);
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window != nullptr) SDL_DestroyWindow(sdl.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl = SdlVideo{};  // also frees the staging copy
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
