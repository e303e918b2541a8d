/* Preloaded into intro by the end-to-end tests: counts the frames it presents
 * (calls of SDL_RenderPresent, or of the window surface's updates where it
 * draws without a renderer) and keeps the count in the file named by
 * PRESENT_COUNT_FILE, replaced whole on every frame so a reader never sees
 * half a number. The screen alone cannot tell a program that stopped
 * presenting from one presenting into a window nobody can see. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef void (*PresentFunction)(void* renderer);

static void writeCount(unsigned long count) {
    const char* path = getenv("PRESENT_COUNT_FILE");
    if (path == NULL) return;
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.new", path) >= (int)sizeof temporary) return;
    FILE* file = fopen(temporary, "w");
    if (file == NULL) return;
    fprintf(file, "%lu\n", count);
    fclose(file);
    rename(temporary, path);
}

static unsigned long presented;

void SDL_RenderPresent(void* renderer) {
    static PresentFunction present;
    if (present == NULL) present = (PresentFunction)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (present != NULL) present(renderer);
    writeCount(++presented);
}

typedef int (*UpdateFunction)(void* window);
typedef int (*UpdateRectsFunction)(void* window, const void* rects, int count);

int SDL_UpdateWindowSurface(void* window) {
    static UpdateFunction update;
    if (update == NULL) update = (UpdateFunction)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = update != NULL ? update(window) : -1;
    writeCount(++presented);
    return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static UpdateRectsFunction update;
    if (update == NULL) {
        update = (UpdateRectsFunction)dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    }
    const int result = update != NULL ? update(window, rects, count) : -1;
    writeCount(++presented);
    return result;
}
