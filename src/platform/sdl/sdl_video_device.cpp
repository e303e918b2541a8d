// VideoDevice over SDL2. The "flip chain" is a streaming texture in the layout
// of the chosen depth; a flip copies it to the window through a renderer with
// vsync, letterboxed to keep 4:3. The only file that talks to SDL's video.
//
// Scaling takes one of three ways, chosen with the renderer: a renderer on a
// graphics card smooths a texture the processor has blown up by the whole
// multiple; with SDL's software renderer the processor does both steps into
// a texture of the letterbox's size, which the renderer only copies; where
// neither can, the renderer scales by nearest neighbour.
#include "platform/sdl/sdl_video_device.h"

#include <SDL.h>

#include "platform/sdl/sdl_display_loss.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/scale_steps.h"

namespace {

enum class Scaling { Nearest, WholeThenRenderer, Processor };

struct SdlVideo {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;  // the back buffer, width x height in the mode's layout
    // Two-step scaling: while the screen needs it, the back buffer is this
    // staging copy, scaled into scaledTexture on unlock: by the whole
    // multiple for the renderer to smooth, or all the way by the processor.
    Scaling scaling;
    std::vector<uint8_t> staging;
    SDL_Texture* scaledTexture;  // null until a screen needs it
    int scaledWidth, scaledHeight;
    bool scaledTextureFailed;             // the renderer refused it: nearest neighbour from then on
    std::vector<ScaleTap> columns, rows;  // the processor's taps for scaledTexture's size
    std::vector<uint32_t> rowCache;
    ScaleSteps steps;  // this frame's, planned when the back buffer is locked
    bool usesStaging;  // this frame's back buffer is the staging copy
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

// Mesa's software rasterizers draw OpenGL on the processor, running a
// compiled shader for every pixel of every textured rectangle.
bool drawsThroughSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name =
        getString != nullptr ? reinterpret_cast<const char*>(getString(GL_RENDERER_NAME)) : nullptr;
    return name != nullptr &&
           (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
            std::strstr(name, "Software Rasterizer") != nullptr);
}

// The accelerated renderer with vsync, unless it is OpenGL drawn on the
// processor and the user has not picked a renderer: then SDL's software
// renderer, writing straight into the window's shared memory, does the same
// work as plain copies. Its window surface must not go through OpenGL again.
SDL_Renderer* createRenderer() {
    SDL_Renderer* renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr || SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
        !drawsThroughSoftwareGl(renderer)) {
        return renderer;
    }
    SDL_DestroyRenderer(renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    return renderer != nullptr ? renderer
                               : SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
}

// How this renderer and layout scale: SDL's software renderer smooths only
// 32-bit pixels, so the processor does it for those and nearest neighbour is
// left for the rest.
Scaling scalingFor(SDL_Renderer* renderer, int bitsPerPixel) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return Scaling::Nearest;
    if ((info.flags & SDL_RENDERER_SOFTWARE) == 0) return Scaling::WholeThenRenderer;
    return bitsPerPixel == 32 ? Scaling::Processor : Scaling::Nearest;
}

// SDL's software renderer reports vsync but presents as soon as it is asked
// (into X11's shared memory, say), so it is paced to the display's refresh.
void planPacing() {
    SDL_RendererInfo info;
    sdl.pacesItself = SDL_GetRendererInfo(sdl.renderer, &info) == 0 &&
                      ((info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                       (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0);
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
    if (sdl.renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        sdl.renderer = createRenderer();
        if (sdl.renderer == nullptr) {
            setError("renderer");
            return false;
        }
        planPacing();
    }
    sdl.scaling = scalingFor(sdl.renderer, bitsPerPixel);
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
    // The scaled texture shares the layout, so a new mode makes it again.
    if (sdl.scaledTexture != nullptr) SDL_DestroyTexture(sdl.scaledTexture);
    sdl.scaledTexture = nullptr;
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

// The processor's taps for a scaled texture of width x height. Planned only
// when the screen's size changes.
void planTaps(int width, int height) {
    sdl.columns.resize(static_cast<size_t>(width));
    sdl.rows.resize(static_cast<size_t>(height));
    sdl.rowCache.resize(2 * static_cast<size_t>(width));
    planScaleTaps(sdl.width, sdl.steps.multiple, width, sdl.columns.data());
    planScaleTaps(sdl.height, sdl.steps.multiple, height, sdl.rows.data());
}

// The texture the staging copy is scaled into, made again when its size
// changes: the whole multiple's, smoothed by the renderer, or the target's,
// copied 1:1. False when the renderer refuses it (a screen beyond its
// largest texture, say): scaling then falls back to one nearest-neighbour
// step.
bool useScaledTexture(int width, int height, SDL_ScaleMode scaleMode) {
    if (sdl.scaledTexture != nullptr && sdl.scaledWidth == width && sdl.scaledHeight == height) {
        return true;
    }
    if (sdl.scaledTexture != nullptr) SDL_DestroyTexture(sdl.scaledTexture);
    sdl.scaledTexture = SDL_CreateTexture(sdl.renderer, sdl.textureFormat,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
    if (sdl.scaledTexture == nullptr ||
        SDL_SetTextureScaleMode(sdl.scaledTexture, scaleMode) != 0) {
        if (sdl.scaledTexture != nullptr) SDL_DestroyTexture(sdl.scaledTexture);
        sdl.scaledTexture = nullptr;
        sdl.scaledTextureFailed = true;
        return false;
    }
    sdl.scaledWidth = width;
    sdl.scaledHeight = height;
    if (sdl.scaling == Scaling::Processor) planTaps(width, height);
    return true;
}

// Whether this frame goes through the staging copy. For the renderer both
// steps are needed when the whole multiple is at least 2 and still short of
// the screen (with a multiple of 1 it does the smooth step alone); the
// processor scales whenever the picture is not shown at its own size.
bool needsStaging() {
    if (sdl.scaledTextureFailed) return false;
    const ScaleRect& target = sdl.steps.target;
    switch (sdl.scaling) {
        case Scaling::WholeThenRenderer:
            return sdl.steps.multiple > 1 && !wholeMultipleIsEnough(sdl.steps);
        case Scaling::Processor:
            return target.width > 0 && (target.width != sdl.width || target.height != sdl.height);
        default:
            return false;
    }
}

// Plans this frame's scaling for the screen as it is now.
void planFrame() {
    int screenWidth = 0, screenHeight = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &screenWidth, &screenHeight);
    sdl.steps = planScaleSteps(screenWidth, screenHeight, sdl.width, sdl.height);
    sdl.usesStaging = needsStaging();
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

// Both steps on the processor, into the target-sized texture.
void scaleStaging() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.scaledTexture, nullptr, &pixels, &pitch) != 0) return;
    scaleBothSteps(reinterpret_cast<const uint32_t*>(sdl.staging.data()), sdl.width * 4,
                   sdl.columns.data(), sdl.scaledWidth, sdl.rows.data(), sdl.scaledHeight,
                   static_cast<uint32_t*>(pixels), pitch, sdl.rowCache.data());
    SDL_UnlockTexture(sdl.scaledTexture);
}

// The first scaling step (or both) happens here, on the processor: a copy
// that blows each pixel up into an even block costs less than having the
// renderer draw into a texture and then read it back for the second step.
void unlockBackBuffer() {
    if (!sdl.usesStaging) {
        SDL_UnlockTexture(sdl.texture);
        return;
    }
    const ScaleSteps& steps = sdl.steps;
    if (sdl.scaling == Scaling::Processor &&
        useScaledTexture(steps.target.width, steps.target.height, SDL_ScaleModeNearest)) {
        scaleStaging();
    } else if (sdl.scaling == Scaling::WholeThenRenderer &&
               useScaledTexture(steps.wholeWidth, steps.wholeHeight, SDL_ScaleModeLinear)) {
        copyStaging(sdl.scaledTexture, steps.multiple);
    } else {
        sdl.usesStaging = false;
        copyStaging(sdl.texture, 1);
    }
}

// The black bars around the picture. Only the bars: clearing the whole
// screen first would write every pixel twice, which SDL's software renderer
// pays for in full.
void drawBars(const SDL_Rect& target) {
    int screenWidth = 0, screenHeight = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &screenWidth, &screenHeight);
    const SDL_Rect bars[] = {
        {0, 0, screenWidth, target.y},                                                 // above
        {0, target.y + target.h, screenWidth, screenHeight - target.y - target.h},     // below
        {0, target.y, target.x, target.h},                                             // left
        {target.x + target.w, target.y, screenWidth - target.x - target.w, target.h},  // right
    };
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(sdl.renderer, &bar);
    }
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

// Draws the frame letterboxed on black. The second scaling step is smooth;
// where the processor did both steps it is a 1:1 copy; where the first step
// already fills the target, or the scaled texture was refused, one
// nearest-neighbour copy does it all.
void flip() {
    SDL_Texture* source = sdl.usesStaging ? sdl.scaledTexture : sdl.texture;
    if (!sdl.usesStaging) {
        const bool smooth = sdl.scaling == Scaling::WholeThenRenderer && sdl.steps.multiple == 1 &&
                            !wholeMultipleIsEnough(sdl.steps);
        SDL_SetTextureScaleMode(sdl.texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    const SDL_Rect target = {sdl.steps.target.x, sdl.steps.target.y, sdl.steps.target.width,
                             sdl.steps.target.height};
    drawBars(target);
    SDL_RenderCopy(sdl.renderer, source, nullptr, &target);
    SDL_RenderPresent(sdl.renderer);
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
    if (sdl.scaledTexture != nullptr) SDL_DestroyTexture(sdl.scaledTexture);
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
