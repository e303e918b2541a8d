// Placeholder frame until the phases are connected: a slowly moving test card,
// so that presentation can be seen working end to end.
#include "driver/timeline.h"

#include "shared/framebuffer.h"

namespace {
float cardClock;  // units of 10 ms since the first frame
}

void renderFrame(float frameDelta, int32_t) {
    cardClock += frameDelta;
    const uint32_t shift = static_cast<uint32_t>(cardClock) & 0xFF;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const uint32_t red = static_cast<uint32_t>(x / 2);
            const uint32_t green = static_cast<uint32_t>(y * 255 / (SCREEN_HEIGHT - 1));
            const uint32_t blue = (shift + static_cast<uint32_t>(x ^ y)) & 0xFF;
            framebuffer[y * SCREEN_WIDTH + x] = (red << 16) | (green << 8) | blue;
        }
    }
}
