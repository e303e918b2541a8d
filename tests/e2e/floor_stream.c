/* The floor the intro's presenting is measured against on a machine without
 * a GPU: a minimal SDL2 program that streams one 512 x 384 texture every
 * frame and lets SDL's software renderer scale it (nearest, its default) to the same
 * letterbox, 60 frames a second (that renderer does not wait for vsync).
 * Esc, a close request or SIGTERM ends it. */
#include <SDL.h>
#include <stdint.h>

enum { WIDTH = 512, HEIGHT = 384 };

static SDL_Rect letterbox(SDL_Renderer* renderer) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Rect target = {0, 0, width, height};
    if ((int64_t)width * HEIGHT > (int64_t)height * WIDTH) {
        target.w = (int)(((int64_t)height * WIDTH * 2 + HEIGHT) / (HEIGHT * 2));
    } else {
        target.h = (int)(((int64_t)width * HEIGHT * 2 + WIDTH) / (WIDTH * 2));
    }
    target.x = (width - target.w) / 2;
    target.y = (height - target.h) / 2;
    return target;
}

static void fill(SDL_Texture* texture, uint32_t frame) {
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture, NULL, &pixels, &pitch) != 0) return;
    for (int y = 0; y < HEIGHT; ++y) {
        uint32_t* row = (uint32_t*)((uint8_t*)pixels + y * pitch);
        for (int x = 0; x < WIDTH; ++x)
            row[x] = ((x + frame) * 0x010203u + y * 0x030201u) | 0x404040u;
    }
    SDL_UnlockTexture(texture);
}

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); /* the window surface without OpenGL */
    SDL_Window* window =
        SDL_CreateWindow("floor stream", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                         SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Renderer* renderer =
        window != NULL ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
    SDL_Texture* texture = renderer != NULL
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                   SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                               : NULL;
    if (texture == NULL) return 1;
    const Uint64 interval = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    for (uint32_t frame = 0;; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                SDL_Quit();
                return 0;
            }
        }
        fill(texture, frame);
        const SDL_Rect target = letterbox(renderer);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, NULL, &target);
        SDL_RenderPresent(renderer);
        next += interval;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < next) SDL_Delay((Uint32)((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    }
}
