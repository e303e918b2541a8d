// VideoDevice over a browser canvas. The "flip chain" is one back buffer in
// the module's memory, in the canvas's own byte order (R, G, B, then a byte
// the flip makes opaque); a flip copies it into the canvas and tells the page,
// which scales it to the window. Key, visibility and page-hide events wait in a queue
// on the JavaScript side until the display polls them. The only file that
// talks to the canvas and the page's input.
#include "platform/web/web_video_device.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The canvas takes 32-bit pixels only: red in the lowest byte.
constexpr PixelFormat CANVAS_FORMAT{true, 32, 0x0000FF, 0x00FF00, 0xFF0000};
constexpr int32_t CANVAS_BYTES_PER_PIXEL = 4;

struct WebVideo {
    int32_t width, height;  // the mode, set by setMode
    uint8_t* backBuffer;    // width x height pixels, made by createPrimary
    bool hasFlipChain;
    char error[256];
} web;

// clang-format off
EM_JS(int, webCanvasOpen, (const char* title, int activation, int close, int key, int escape), {
    const canvas = document.getElementById('screen');
    const context = canvas && canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    document.title = UTF8ToString(title);
    const queue = [];
    const push = (type, value) => queue.push({type: type, value: value});
    // Event types and the Esc code come from video_device.h.
    const listeners = {
        keydown: e => {
            if (e.repeat) return;
            if (e.key === 'Escape') { push(key, escape); return; }
            const code = e.keyCode >>> 0;
            push(key, (code & 0xFF) === escape ? 0 : code);
        },
        visibilitychange: () => push(activation, document.visibilityState === 'visible' ? 1 : 0),
        pagehide: () => push(close, 0),
    };
    window.addEventListener('keydown', listeners.keydown);
    document.addEventListener('visibilitychange', listeners.visibilitychange);
    window.addEventListener('pagehide', listeners.pagehide);
    Module.webVideo = {canvas: canvas, context: context, image: null, queue: queue,
                       listeners: listeners};
    push(activation, 1);  // the page is the window, shown from the start
    return 1;
});

EM_JS(void, webCanvasSize, (int width, int height), {
    const video = Module.webVideo;
    video.canvas.width = width;
    video.canvas.height = height;
    video.image = video.context.createImageData(width, height);
});

// The copy sets each pixel's fourth byte, which the canvas reads as opacity
// and the row converter leaves 0.
EM_JS(void, webCanvasShow, (const uint8_t* pixels, int count), {
    const video = Module.webVideo;
    const source = new Uint32Array(HEAPU8.buffer, pixels, count);
    const target = new Uint32Array(video.image.data.buffer);
    for (let i = 0; i < count; ++i) target[i] = source[i] | 0xFF000000;
    video.context.putImageData(video.image, 0, 0);
    if (Module.onFrameShown) Module.onFrameShown();
});

EM_JS(int, webNextEvent, (uint32_t* value), {
    const event = Module.webVideo.queue.shift();
    if (!event) return -1;
    HEAPU32[value >> 2] = event.value;
    return event.type;
});

EM_JS(void, webCanvasClose, (), {
    const video = Module.webVideo;
    if (!video) return;
    window.removeEventListener('keydown', video.listeners.keydown);
    document.removeEventListener('visibilitychange', video.listeners.visibilitychange);
    window.removeEventListener('pagehide', video.listeners.pagehide);
    Module.webVideo = null;
});
// clang-format on

bool openWindow(const char* title) {
    web.error[0] = '\0';
    if (webCanvasOpen(title, static_cast<int>(WindowEventType::Activation),
                      static_cast<int>(WindowEventType::CloseRequest),
                      static_cast<int>(WindowEventType::KeyDown),
                      static_cast<int>(KEY_ESCAPE)) == 0) {
        std::snprintf(web.error, sizeof web.error, "the page has no canvas 'screen' to draw on");
        return false;
    }
    return true;
}

bool setMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != static_cast<int>(CANVAS_FORMAT.bitCount)) return false;
    web.width = width;
    web.height = height;
    webCanvasSize(width, height);
    return true;
}

bool createPrimary(int backBufferCount) {
    std::free(web.backBuffer);
    const size_t bytes = static_cast<size_t>(web.width) * web.height * CANVAS_BYTES_PER_PIXEL;
    web.backBuffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (web.backBuffer == nullptr) {
        std::snprintf(web.error, sizeof web.error, "no memory for the back buffer");
        return false;
    }
    web.hasFlipChain = backBufferCount > 0;
    return true;
}

bool attachBackBuffer() {
    return web.backBuffer != nullptr && web.hasFlipChain;
}

bool getPixelFormat(PixelFormat* format) {
    *format = CANVAS_FORMAT;
    return true;
}

void restore() {}

bool lockBackBuffer(LockedSurface* surface) {
    if (web.backBuffer == nullptr) return false;
    surface->pixels = web.backBuffer;
    surface->pitch = web.width * CANVAS_BYTES_PER_PIXEL;
    return true;
}

void unlockBackBuffer() {}

void flip() {
    webCanvasShow(web.backBuffer, web.width * web.height);
}

bool pollEvent(WindowEvent* event) {
    uint32_t value = 0;
    const int type = webNextEvent(&value);
    if (type < 0) return false;
    *event = {static_cast<WindowEventType>(type), value};
    return true;
}

void closeWindow() {
    webCanvasClose();
    std::free(web.backBuffer);
    web = WebVideo{};
}

const char* lastError() {
    return web.error;
}

const VideoDevice WEB_VIDEO_DEVICE = {
    openWindow,     setMode,          createPrimary, attachBackBuffer, getPixelFormat, restore,
    lockBackBuffer, unlockBackBuffer, flip,          pollEvent,        closeWindow,    lastError,
};

}  // namespace

const VideoDevice* webVideoDevice() {
    return &WEB_VIDEO_DEVICE;
}
