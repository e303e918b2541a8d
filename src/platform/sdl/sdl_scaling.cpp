// Scaling of the SDL wing. Four ways, chosen with the renderer and layout:
// - into the window: with no renderer, the processor does both steps
//   straight into the window's surface (the X server's shared memory), and
//   only the picture's rectangle is sent on each frame;
// - a renderer on a graphics card smooths a texture the processor has blown
//   up by the whole multiple;
// - with SDL's software renderer the processor does both steps into a
//   texture of the letterbox's size, which the renderer only copies;
// - where neither can, the renderer scales by nearest neighbour.
#include "platform/sdl/sdl_scaling.h"

#include <cstddef>
#include <vector>

#include "display/scale_steps.h"

namespace {

enum class Scaling { Nearest, WholeThenRenderer, Processor, IntoWindow };

struct SdlScaling {
    SDL_Window* window;
    SDL_Renderer* renderer;  // null when scaling into the window
    SDL_Texture* texture;    // the back buffer when it is not the staging copy
    int width, height;
    Uint32 format;
    Scaling scaling;
    // Two-step scaling: while the screen needs it, the back buffer is this
    // staging copy, scaled on unlock: by the whole multiple for the renderer
    // to smooth, or all the way by the processor.
    std::vector<uint8_t> staging;
    SDL_Texture* scaledTexture;  // null until a screen needs it
    int scaledWidth, scaledHeight;
    bool scaledTextureFailed;  // the renderer refused it: nearest neighbour from then on
    // The processor's taps, planned for tapsWidth x tapsHeight.
    std::vector<ScaleTap> columns, rows;
    int tapsWidth, tapsHeight, tapsMultiple;
    std::vector<uint32_t> rowCache;
    ScaleSteps steps;  // this frame's, planned when the back buffer is locked
    bool usesStaging;  // this frame's back buffer is the staging copy
    // Into the window: the surface whose bars are black already.
    const void* barredPixels;
    int barredWidth, barredHeight;
} scaling;

// How this renderer and layout scale: SDL's software renderer smooths only
// 32-bit pixels, so the processor does it for those and nearest neighbour is
// left for the rest.
Scaling scalingFor(SDL_Renderer* renderer, int bitsPerPixel) {
    if (renderer == nullptr) return Scaling::IntoWindow;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return Scaling::Nearest;
    if ((info.flags & SDL_RENDERER_SOFTWARE) == 0) return Scaling::WholeThenRenderer;
    return bitsPerPixel == 32 ? Scaling::Processor : Scaling::Nearest;
}

int bytesPerPixel() {
    return SDL_BYTESPERPIXEL(scaling.format);
}

// The processor's taps for a target of width x height, planned again only
// when the screen's size changes.
void planTaps(int width, int height) {
    const int multiple = scaling.steps.multiple;
    if (scaling.tapsWidth == width && scaling.tapsHeight == height &&
        scaling.tapsMultiple == multiple) {
        return;
    }
    scaling.columns.resize(static_cast<size_t>(width));
    scaling.rows.resize(static_cast<size_t>(height));
    scaling.rowCache.resize(2 * static_cast<size_t>(width));
    planScaleTaps(scaling.width, scaling.steps.multiple, width, scaling.columns.data());
    planScaleTaps(scaling.height, scaling.steps.multiple, height, scaling.rows.data());
    scaling.tapsWidth = width;
    scaling.tapsHeight = height;
    scaling.tapsMultiple = multiple;
}

// The staging copy scaled by the processor into pixels (the target's top
// left corner): the whole multiple alone where it fills the target exactly,
// else both steps.
void scaleOnProcessor(uint8_t* pixels, int pitch) {
    const ScaleSteps& steps = scaling.steps;
    if (wholeMultipleIsEnough(steps)) {
        expandByWholeMultiple(scaling.staging.data(), scaling.width * 4, pixels, pitch,
                              scaling.width, scaling.height, 4, steps.multiple);
        return;
    }
    planTaps(steps.target.width, steps.target.height);
    scaleBothSteps(reinterpret_cast<const uint32_t*>(scaling.staging.data()), scaling.width * 4,
                   scaling.columns.data(), steps.target.width, scaling.rows.data(),
                   steps.target.height, reinterpret_cast<uint32_t*>(pixels), pitch,
                   scaling.rowCache.data());
}

// The texture the staging copy is scaled into, made again when its size
// changes: the whole multiple's, smoothed by the renderer, or the target's,
// copied 1:1. False when the renderer refuses it (a screen beyond its
// largest texture, say): scaling then falls back to one nearest-neighbour
// step.
bool useScaledTexture(int width, int height, SDL_ScaleMode scaleMode) {
    if (scaling.scaledTexture != nullptr && scaling.scaledWidth == width &&
        scaling.scaledHeight == height) {
        return true;
    }
    if (scaling.scaledTexture != nullptr) SDL_DestroyTexture(scaling.scaledTexture);
    scaling.scaledTexture = SDL_CreateTexture(scaling.renderer, scaling.format,
                                              SDL_TEXTUREACCESS_STREAMING, width, height);
    if (scaling.scaledTexture == nullptr ||
        SDL_SetTextureScaleMode(scaling.scaledTexture, scaleMode) != 0) {
        if (scaling.scaledTexture != nullptr) SDL_DestroyTexture(scaling.scaledTexture);
        scaling.scaledTexture = nullptr;
        scaling.scaledTextureFailed = true;
        return false;
    }
    scaling.scaledWidth = width;
    scaling.scaledHeight = height;
    return true;
}

// Whether this frame goes through the staging copy. For the renderer both
// steps are needed when the whole multiple is at least 2 and still short of
// the screen (with a multiple of 1 it does the smooth step alone); the
// processor scales whenever the picture is not shown at its own size, and
// always into the window.
bool needsStaging() {
    if (scaling.scaledTextureFailed) return false;
    const ScaleRect& target = scaling.steps.target;
    switch (scaling.scaling) {
        case Scaling::IntoWindow:
            return true;
        case Scaling::WholeThenRenderer:
            return scaling.steps.multiple > 1 && !wholeMultipleIsEnough(scaling.steps);
        case Scaling::Processor:
            return target.width > 0 &&
                   (target.width != scaling.width || target.height != scaling.height);
        default:
            return false;
    }
}

// In pixels. Without a renderer the frame goes into the window's surface,
// which has the window's size in pixels on every SDL 2 (asking the window
// itself for that needs SDL 2.26, newer than some desktops have).
void screenSize(int* width, int* height) {
    *width = *height = 0;
    if (scaling.renderer != nullptr) {
        SDL_GetRendererOutputSize(scaling.renderer, width, height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(scaling.window)) {
        *width = surface->w;
        *height = surface->h;
    }
}

// Copies the staging back buffer into a locked texture: blown up by the
// whole multiple, or 1:1 when the whole texture cannot be had.
void copyStaging(SDL_Texture* texture, int multiple) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    expandByWholeMultiple(scaling.staging.data(), scaling.width * bytesPerPixel(),
                          static_cast<uint8_t*>(pixels), pitch, scaling.width, scaling.height,
                          bytesPerPixel(), multiple);
    SDL_UnlockTexture(texture);
}

// Both steps on the processor, into the target-sized texture.
void scaleIntoTexture() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(scaling.scaledTexture, nullptr, &pixels, &pitch) != 0) return;
    scaleOnProcessor(static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(scaling.scaledTexture);
}

// The four black bars around target on a screen of width x height.
struct Bars {
    SDL_Rect rects[4];
};

Bars barsAround(const SDL_Rect& target, int width, int height) {
    return {{
        {0, 0, width, target.y},                                                 // above
        {0, target.y + target.h, width, height - target.y - target.h},           // below
        {0, target.y, target.x, target.h},                                       // left
        {target.x + target.w, target.y, width - target.x - target.w, target.h},  // right
    }};
}

SDL_Rect targetRect() {
    const ScaleRect& t = scaling.steps.target;
    return {t.x, t.y, t.width, t.height};
}

// Only the bars: clearing the whole screen first would write every pixel
// twice, which SDL's software renderer pays for in full.
void drawBars(const SDL_Rect& target) {
    int width = 0, height = 0;
    screenSize(&width, &height);
    SDL_SetRenderDrawColor(scaling.renderer, 0, 0, 0, 255);
    for (const SDL_Rect& bar : barsAround(target, width, height).rects) {
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(scaling.renderer, &bar);
    }
}

// Draws the frame letterboxed on black. The second scaling step is smooth;
// where the processor did both steps it is a 1:1 copy; where the first step
// already fills the target, or the scaled texture was refused, one
// nearest-neighbour copy does it all.
void presentThroughRenderer() {
    SDL_Texture* source = scaling.usesStaging ? scaling.scaledTexture : scaling.texture;
    if (!scaling.usesStaging) {
        const bool smooth = scaling.scaling == Scaling::WholeThenRenderer &&
                            scaling.steps.multiple == 1 && !wholeMultipleIsEnough(scaling.steps);
        SDL_SetTextureScaleMode(scaling.texture,
                                smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    const SDL_Rect target = targetRect();
    drawBars(target);
    SDL_RenderCopy(scaling.renderer, source, nullptr, &target);
    SDL_RenderPresent(scaling.renderer);
}

// The window's surface keeps its pixels between frames, so its bars are
// painted once per surface; after that only the picture is sent.
bool paintBarsOnce(SDL_Surface* surface, const SDL_Rect& target) {
    if (scaling.barredPixels == surface->pixels && scaling.barredWidth == surface->w &&
        scaling.barredHeight == surface->h) {
        return false;
    }
    for (const SDL_Rect& bar : barsAround(target, surface->w, surface->h).rects) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, 0);
    }
    scaling.barredPixels = surface->pixels;
    scaling.barredWidth = surface->w;
    scaling.barredHeight = surface->h;
    return true;
}

void presentIntoWindow() {
    SDL_Surface* surface = SDL_GetWindowSurface(scaling.window);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
    // The frame was planned for the size the window had when it was locked.
    scaling.steps = planScaleSteps(surface->w, surface->h, scaling.width, scaling.height);
    const SDL_Rect target = targetRect();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const bool wholeWindow = paintBarsOnce(surface, target);
    uint8_t* corner = static_cast<uint8_t*>(surface->pixels) +
                      static_cast<ptrdiff_t>(target.y) * surface->pitch +
                      static_cast<ptrdiff_t>(target.x) * 4;
    scaleOnProcessor(corner, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (wholeWindow) {
        SDL_UpdateWindowSurface(scaling.window);
    } else {
        SDL_UpdateWindowSurfaceRects(scaling.window, &target, 1);
    }
}

}  // namespace

bool startScaling(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* backBuffer, int width,
                  int height, Uint32 format) {
    stopScaling();
    scaling.window = window;
    scaling.renderer = renderer;
    scaling.texture = backBuffer;
    scaling.width = width;
    scaling.height = height;
    scaling.format = format;
    scaling.scaling = scalingFor(renderer, SDL_BYTESPERPIXEL(format) * 8);
    if (scaling.scaling == Scaling::IntoWindow) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || surface->format->format != format) return false;
    }
    scaling.staging.assign(static_cast<size_t>(width) * height * bytesPerPixel(), 0);
    return true;
}

bool lockScaledBackBuffer(LockedSurface* surface) {
    int screenWidth = 0, screenHeight = 0;
    screenSize(&screenWidth, &screenHeight);
    scaling.steps = planScaleSteps(screenWidth, screenHeight, scaling.width, scaling.height);
    scaling.usesStaging = needsStaging();
    if (scaling.usesStaging) {
        surface->pixels = scaling.staging.data();
        surface->pitch = scaling.width * bytesPerPixel();
        return true;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(scaling.texture, nullptr, &pixels, &pitch) != 0) return false;
    surface->pixels = static_cast<uint8_t*>(pixels);
    surface->pitch = pitch;
    return true;
}

// For the renderer, the first scaling step (or both) happens here, on the
// processor: a copy that blows each pixel up into an even block costs less
// than having the renderer draw into a texture and then read it back for the
// second step. Into the window, everything waits for the present.
void unlockScaledBackBuffer() {
    if (scaling.scaling == Scaling::IntoWindow) return;
    if (!scaling.usesStaging) {
        SDL_UnlockTexture(scaling.texture);
        return;
    }
    const ScaleSteps& steps = scaling.steps;
    if (scaling.scaling == Scaling::Processor &&
        useScaledTexture(steps.target.width, steps.target.height, SDL_ScaleModeNearest)) {
        scaleIntoTexture();
    } else if (scaling.scaling == Scaling::WholeThenRenderer &&
               useScaledTexture(steps.wholeWidth, steps.wholeHeight, SDL_ScaleModeLinear)) {
        copyStaging(scaling.scaledTexture, steps.multiple);
    } else {
        scaling.usesStaging = false;
        copyStaging(scaling.texture, 1);
    }
}

void presentScaledFrame() {
    if (scaling.scaling == Scaling::IntoWindow) {
        presentIntoWindow();
    } else {
        presentThroughRenderer();
    }
}

void stopScaling() {
    if (scaling.scaledTexture != nullptr) SDL_DestroyTexture(scaling.scaledTexture);
    scaling = SdlScaling{};  // also frees the staging copy and the taps
}
