// Shows one fixed 512 x 384 picture through the SDL video device until Esc,
// a close request or SIGTERM: scattered colours with sharp edges, so that
// every blend of the scaler shows. For comparing screenshots of the ways
// the device presents.
#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "platform/sdl/sdl_video_device.h"

namespace {

constexpr int WIDTH = 512, HEIGHT = 384;

uint32_t pictureAt(int x, int y) {
    const uint32_t cell = static_cast<uint32_t>((x / 3) * 7919 + (y / 2) * 104729);
    return (cell * 2654435761u) & 0x00FFFFFF;
}

bool drawPicture(const VideoDevice& device) {
    LockedSurface surface{};
    if (!device.lockBackBuffer(&surface)) return false;
    for (int y = 0; y < HEIGHT; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(surface.pixels + y * surface.pitch);
        for (int x = 0; x < WIDTH; ++x)
            row[x] = pictureAt(x, y);
    }
    device.unlockBackBuffer();
    device.flip();
    return true;
}

}  // namespace

int main() {
    const VideoDevice& device = *sdlVideoDevice();
    if (!device.openWindow("still picture") || !device.setMode(WIDTH, HEIGHT, 32) ||
        !device.createPrimary(2) || !device.attachBackBuffer()) {
        return 1;
    }
    for (;;) {
        WindowEvent event;
        while (device.pollEvent(&event)) {
            if (event.type == WindowEventType::CloseRequest ||
                (event.type == WindowEventType::KeyDown && event.value == KEY_ESCAPE)) {
                device.closeWindow();
                return 0;
            }
        }
        if (!drawPicture(device)) return 1;
    }
}
